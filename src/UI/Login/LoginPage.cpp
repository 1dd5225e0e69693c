/*
 * Logs the user in by password or by a scanned WeChat code; both ways end in enterMainWindow. The
 * constructor builds the form once, and each real showing refills it from Settings and drops any
 * earlier QR login. For a scan, showWeChatCode starts a timer and requests a code, requestQRCode
 * fetches its picture, showQrCode displays it, and setting sceneId afterwards lets pollQrLogin
 * send its questions until confirmedScan stores the account. m_codeRequest numbers the code
 * requests, so answers to a replaced or closed one are ignored. Callbacks check a QPointer because
 * they can outlast the page.
 */
#include "UI/Login/LoginPage.h"

#include "Client/AccountClient.h"
#include "Client/PictureClient.h"
#include "Client/ServicePages.h"
#include "Discovery/ServiceDiscovery.h"
#include "Network/LoginReply.h"
#include "Network/LoginSession.h"
#include "Network/WeChatLoginCodeReply.h"
#include "Network/WebAddressesReply.h"
#include "Platform/QSNotification.h"
#include "Storage/AccountPassword.h"
#include "Storage/Settings.h"
#include "UI/Connection/ConnectionPage.h"
#include "UI/Login/AccountNotices.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/BrowserOpener.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/PictureReader.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The same grey is written out again in the style sheet of rememberButton; change both together.
const QColor kGrey(121, 126, 135);

// Turns a JSON value of varying type into text: the string "7" and the number 7 both give "7", and
// true gives "true". Null, missing, array and object values give an empty string, which
// confirmedScan treats as no version.
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QLineEdit *makeField(QWidget *parent, const char *name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setMinimumHeight(42);
    return field;
}
} // namespace

LoginPage::LoginPage(QWidget *parent) : QWidget(parent)
{
    // A plain QWidget subclass paints a style sheet background only with this attribute; the
    // gradient set in build depends on it and on the object name below.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("LoginPage"));
    build();
}

LoginPage::~LoginPage() = default;

void LoginPage::build()
{
    // The page starts out as a password login; confirmedScan turns the flag on after a successful
    // scan.
    LoginSession::share().setIsWeChatLogin(false);
    setStyleSheet(QStringLiteral("#LoginPage{background:qlineargradient(x1:0,y1:0,"
                                 "x2:0,y2:1,stop:0 #1d2436,stop:1 #141822);}"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 44, 36, 26);
    layout->setSpacing(0);
    auto *logo = new QLabel(this);
    logo->setPixmap(Assets::image(QStringLiteral("登录logo"), QSize(64, 64)));
    logo->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("OrvaneIP"), this);
    title->setProperty("role", QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    layout->addSpacing(10);
    layout->addWidget(title);
    layout->addSpacing(30);

    userNameTextField = makeField(this, "userNameTextField");
    ControlStyle::setPlaceholder(userNameTextField, tr("您的用户名"));
    passwordTextField = makeField(this, "passwordTextField");
    passwordTextField->setEchoMode(QLineEdit::Password);
    ControlStyle::setPlaceholder(passwordTextField, tr("请输入6-30位字符"));
    layout->addWidget(userNameTextField);
    layout->addSpacing(8);
    layout->addWidget(passwordTextField);
    layout->addSpacing(14);

    auto *options = new QHBoxLayout;
    rememberButton = new QCheckBox(tr("记住密码"), this);
    rememberButton->setObjectName(QStringLiteral("rememberButton"));
    forgotPasswordButton = new QPushButton(tr("忘记密码？"), this);
    forgotPasswordButton->setObjectName(QStringLiteral("forgotPasswordButton"));
    forgotPasswordButton->setProperty("role", QStringLiteral("link"));
    forgotPasswordButton->setCursor(Qt::PointingHandCursor);
    options->addWidget(rememberButton);
    options->addStretch();
    options->addWidget(forgotPasswordButton);
    layout->addLayout(options);
    layout->addSpacing(22);

    loginButton = new QPushButton(tr("登录"), this);
    loginButton->setObjectName(QStringLiteral("loginButton"));
    loginButton->setProperty("role", QStringLiteral("primary"));
    loginButton->setMinimumHeight(42);
    loginButton->setDefault(true);
    registerButton = new QPushButton(tr("注册账号"), this);
    registerButton->setObjectName(QStringLiteral("registerButton"));
    registerButton->setMinimumHeight(42);
    layout->addWidget(loginButton);
    layout->addSpacing(10);
    layout->addWidget(registerButton);
    layout->addStretch();

    wechatLoginButton = new QPushButton(tr(" 微信扫码登录"), this);
    wechatLoginButton->setObjectName(QStringLiteral("wechatLoginButton"));
    wechatLoginButton->setIcon(Assets::icon(QStringLiteral("微信")));
    wechatLoginButton->setIconSize(QSize(18, 18));
    wechatLoginButton->setMinimumHeight(30);
    wechatLoginButton->setCursor(Qt::PointingHandCursor);
    auto *wechatRow = new QHBoxLayout;
    wechatRow->addStretch();
    wechatRow->addWidget(wechatLoginButton);
    wechatRow->addStretch();
    layout->addLayout(wechatRow);

    // The styling the page asks for, after the controls exist.
    ControlStyle::setTitleTextColor(forgotPasswordButton, kGrey);
    rememberButton->setStyleSheet(QStringLiteral("QCheckBox{color:rgb(121,126,135);}"));
    ControlStyle::setTitleTextColor(loginButton, Qt::white);
    ControlStyle::setTitleTextColor(registerButton, Qt::white);
    ControlStyle::setCaretColor(passwordTextField, Qt::white);
    ControlStyle::setCornerRadius(wechatLoginButton, 14);
    ControlStyle::setTitleTextColor(wechatLoginButton, Qt::white);
    ControlStyle::setBackgroundColor(wechatLoginButton, QColor(255, 255, 255, 25));
    // setStyleSheet replaces the whole sheet, so the padding rule is appended to what the button
    // already has instead of being set alone.
    wechatLoginButton->setStyleSheet(wechatLoginButton->styleSheet() +
                                     QStringLiteral("#wechatLoginButton{padding:4px 16px;}"));

    connect(loginButton, &QPushButton::clicked, this, &LoginPage::login);
    connect(passwordTextField, &QLineEdit::returnPressed, this, &LoginPage::login);
    // Return in the name field moves on to the password, where Return submits. The empty overload
    // picks setFocus() without a focus reason.
    connect(userNameTextField, &QLineEdit::returnPressed, passwordTextField,
            qOverload<>(&QWidget::setFocus));
    // clicked rather than toggled: the setChecked calls in showEvent do not emit it, so restoring
    // the box does not write the setting again.
    connect(rememberButton, &QCheckBox::clicked, this, &LoginPage::storeRememberChoice);
    connect(forgotPasswordButton, &QPushButton::clicked, this, &LoginPage::openPasswordReset);
    connect(registerButton, &QPushButton::clicked, this, &LoginPage::requestRegistration);
    connect(wechatLoginButton, &QPushButton::clicked, this, &LoginPage::wechatLogin);

    ServiceDiscovery &discovery = ServiceDiscovery::share();
    // Discovery is shared and can call back after this page is gone, hence the QPointer. The
    // exhausted signal below needs none, since Qt drops the connection with the page.
    discovery.discover([self = QPointer<LoginPage>(this)] {
        if (self)
            self->fetchWebAddresses();
    });
    // With every beacon gone the default service address stays; its web addresses are
    // still worth asking for.
    connect(&discovery, &ServiceDiscovery::exhausted, this, &LoginPage::fetchWebAddresses,
            Qt::UniqueConnection);
}

void LoginPage::fetchWebAddresses()
{
    AccountClient::shared().fetchWebAddresses();
}

void LoginPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new showing.
    if (event->spontaneous())
        return;
    ControlStyle::setCaretColor(passwordTextField, Qt::white);
    // A code of an earlier QR login can no longer complete; the page starts without it.
    closeQrPanel();
    // The name a password login takes; a WeChat name is none (it cannot log in by password).
    userNameTextField->setText(Settings::text(Settings::UserName));
    // The box is ticked at once, while the password appears only when the read calls back, so the
    // field may briefly show its earlier content.
    if (Settings::isOn(Settings::RememberPassword)) {
        AccountPassword::read(
            [self = QPointer<LoginPage>(this)](const QString &password, const QString &) {
                if (self)
                    self->passwordTextField->setText(password);
            });
        rememberButton->setChecked(true);
    } else {
        // Without the remembered choice, a password left from an earlier showing must not stay in
        // the field.
        passwordTextField->clear();
        rememberButton->setChecked(false);
    }
}

// Only the choice is written here; the stored password itself is not touched. showEvent reads the
// choice back on the next showing.
void LoginPage::storeRememberChoice()
{
    Settings::setValue(Settings::RememberPassword, rememberButton->checkState() != Qt::Unchecked);
}

void LoginPage::login()
{
    ConnectionPage::setPhoneBindingChecked(false);
    ControlStyle::setCaretColor(passwordTextField, Qt::white);
    // The texts go on as typed, without trimming or a length check here. The callback carries the
    // rest of the login, so nothing after this call may assume that the user is in.
    AccountNotices::login(userNameTextField->text(), passwordTextField->text(),
                          [self = QPointer<LoginPage>(this)] {
                              if (!self)
                                  return;
                              // Emptied before the main window opens, so that code reading the
                              // setting there does not find the line of an earlier login.
                              Settings::setValue(Settings::ChosenLineName, QString());
                              // A QR poll may be running beside the password login; it has to end
                              // before the page is left.
                              self->stopQrTimer();
                              self->enterMainWindow();
                          });
}

void LoginPage::enterMainWindow()
{
    WindowManager::instance().enterMainWindow();
}

void LoginPage::openPasswordReset()
{
    BrowserOpener::openUrl(ServicePages::forgottenPassword());
}

void LoginPage::requestRegistration()
{
    // The page does not switch screens itself; whoever is connected to the signal does.
    Q_EMIT registrationRequested();
}

// --- QR login ---

void LoginPage::wechatLogin()
{
    showWeChatCode();
}

void LoginPage::showWeChatCode()
{
    // The timer is made once per QR login. Asking again while it runs keeps it and only requests a
    // fresh code; after stopQrTimer has cleared the pointer, a new one is created.
    if (!qrPollTimer) {
        qrPollTimer = new QTimer(this);
        qrPollTimer->setObjectName(QStringLiteral("qrPollTimer"));
        qrPollTimer->setInterval(QrPollIntervalMs);
        connect(qrPollTimer, &QTimer::timeout, this, &LoginPage::pollQrLogin);
        // It may start before any code has arrived, because pollQrLogin sends nothing while
        // sceneId is empty.
        qrPollTimer->start();
    }
    requestQRCode();
}

void LoginPage::requestQRCode()
{
    // Each request takes the next number and its callbacks compare it with the current one. If two
    // presses take 5 and 6, the answer to 5 finds 6 and is dropped, whichever arrives first.
    const quint64 request = ++m_codeRequest;
    // Captures nothing of the page, so it can be copied into both callbacks below.
    auto failed = [] {
        QSNotification::post(NotificationNames::LoginShowHubMsg, tr("获取二维码失败"));
    };
    AccountClient::shared().qrCode(
        {[self = QPointer<LoginPage>(this), request, failed](const WeChatLoginCodeReply &answer) {
             if (!self || request != self->m_codeRequest)
                 return;
             const QString imageUrl =
                 answer.ret_data ? answer.ret_data->image_url.value_or(QString()) : QString();
             const QString sence =
                 answer.ret_data ? answer.ret_data->sence_id.value_or(QString()) : QString();
             const QUrl url(imageUrl, QUrl::StrictMode);
             // A usable answer needs all three: code "1", an accepted picture address and a scene
             // id. If one is lacking, the notice is posted and a code already on show stays with
             // its scene id.
             if (answer.code.value_or(QString()) != QLatin1String("1") ||
                 !PictureClient::isPictureAddress(url) || sence.isEmpty()) {
                 failed();
                 return;
             }
             // The picture is fetched before the panel shows, without holding up the window.
             PictureClient::picture(
                 url, [self, request, imageUrl, sence, failed](bool ok, const QByteArray &bytes) {
                     // Checked a second time because the panel may have been closed, or a newer
                     // code requested, while the picture was loading.
                     if (!self || request != self->m_codeRequest)
                         return;
                     // The bytes are decoded here only as a test. showQrCode does not check the
                     // result of its own load, so unreadable pictures have to be stopped at this
                     // point.
                     if (!ok || PictureReader::decode(bytes).isNull()) {
                         failed();
                         return;
                     }
                     self->showQrCode(imageUrl, bytes);
                     // Set after the picture is shown, so polling begins only for a code the user
                     // can see. When a code is replaced, the old scene id is polled until this
                     // line.
                     self->sceneId = sence;
                 });
         },
         {},
         {}});
}

void LoginPage::showQrCode(const QString &url, const QByteArray &picture)
{
    QPixmap pixmap;
    PictureReader::load(picture, &pixmap);
    // A further code only swaps the picture; building again would stack a second veil and panel
    // over the first.
    if (qrPanel && qrImage) {
        qrImage->setPixmap(
            pixmap.scaled(qrImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        qrImage->setToolTip(QUrl(url).host());
        return;
    }
    // A veil keeps the form from showing through around the panel.
    m_qrVeil = new QWidget(this);
    m_qrVeil->setObjectName(QStringLiteral("qrVeil"));
    m_qrVeil->setAttribute(Qt::WA_StyledBackground);
    m_qrVeil->setStyleSheet(QStringLiteral("#qrVeil{background:rgba(14,17,24,235);}"));
    m_qrVeil->setGeometry(rect());
    m_qrVeil->show();

    qrPanel = new QWidget(this);
    qrPanel->setObjectName(QStringLiteral("qrPanel"));
    ControlStyle::setBackgroundColor(qrPanel, Qt::transparent);
    // The parts of the panel are placed by fixed coordinates within its 200 x 280 area. The card
    // is created first, so the later siblings lie on top of it.
    auto *card = new QWidget(qrPanel);
    card->setObjectName(QStringLiteral("qrCard"));
    card->setGeometry(0, 0, 200, 280);
    ControlStyle::setBackgroundColor(card, QColor(0x25, 0x2b, 0x3b));
    ControlStyle::setCornerRadius(card, 12);
    auto *caption = new QLabel(tr("微信扫码登录"), qrPanel);
    caption->setGeometry(0, 12, 200, 22);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("color:white;font-size:14px;"));
    qrImage = new QLabel(qrPanel);
    qrImage->setObjectName(QStringLiteral("qrImage"));
    // Centred across the panel: (200 - 160) / 2 = 20. The close button follows the same sum, (200
    // - 44) / 2 = 78.
    qrImage->setGeometry(20, 42, 160, 160);
    qrImage->setAlignment(Qt::AlignCenter);
    qrImage->setStyleSheet(QStringLiteral("background:white;border-radius:6px;"));
    qrImage->setPixmap(
        pixmap.scaled(qrImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *close = new QPushButton(qrPanel);
    close->setObjectName(QStringLiteral("qrCloseButton"));
    close->setToolTip(tr("关闭"));
    close->setGeometry(78, 228, 44, 32);
    close->setIcon(Assets::icon(QStringLiteral("wechat_close")));
    close->setIconSize(QSize(44, 32));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    ControlStyle::setBackgroundColor(close, Qt::transparent);
    ControlStyle::setCornerRadius(close, 8);
    connect(close, &QPushButton::clicked, this, &LoginPage::closeQrPanel);
    auto *hint = new QLabel(tr("打开微信扫一扫"), qrPanel);
    hint->setGeometry(0, 206, 200, 18);
    hint->setAlignment(Qt::AlignCenter);
    hint->setProperty("role", QStringLiteral("muted"));
    placeQrPanel();
    // A child added to a page already on screen stays hidden until it is shown explicitly. Raising
    // it keeps the panel above the veil.
    qrPanel->show();
    qrPanel->raise();
}

// Qt counts y from the top, so the bottom offset is converted: at a page height of 600 the panel
// starts at 600 - 200 - 280 = 120 and ends at 400, leaving 200 below. Under a height of 480 the
// start becomes negative.
void LoginPage::placeQrPanel()
{
    // (70, 200) from the bottom left of the page, 200 x 280.
    if (qrPanel)
        qrPanel->setGeometry(70, height() - 200 - 280, 200, 280);
    if (m_qrVeil)
        m_qrVeil->setGeometry(rect());
}

void LoginPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The panel and veil belong to no layout, so they have to be moved by hand on each resize;
    // without them the call does nothing.
    placeQrPanel();
}

void LoginPage::pollQrLogin()
{
    // The timer can tick before the first code is ready. An answer other than "1" changes nothing,
    // and the next tick asks again.
    if (sceneId.isEmpty())
        return;
    AccountClient::shared().qrScan(
        sceneId, {[self = QPointer<LoginPage>(this)](const LoginReply &answer) {
                      // A late confirmation still logs in, even after the panel was closed.
                      if (self && answer.code.value_or(QString()) == QLatin1String("1"))
                          self->confirmedScan(answer.ret_data.value_or(QJsonValue()));
                  },
                  {},
                  {}});
}

void LoginPage::confirmedScan(const QJsonValue &retData)
{
    // toObject turns anything that is not an object, including the null passed for a missing
    // ret_data, into an empty one, so the check below catches those cases too.
    const QJsonObject data = retData.toObject();
    const QJsonValue session = data.value(QStringLiteral("session_id"));
    const QJsonValue infoValue = data.value(QStringLiteral("info"));
    if (!session.isString() || session.toString().isEmpty() || !infoValue.isObject()) {
        // Asking again would bring the same answer every three seconds.
        stopQrTimer();
        QSNotification::post(NotificationNames::LoginShowHubMsg, tr("登录信息不完整，请重试"));
        return;
    }
    const QJsonObject info = infoValue.toObject();
    LoginSession &source = LoginSession::share();
    source.setSession(session.toString());
    // The version is looked for in info, then one level up in data, and falls back to "0" if both
    // are missing or empty.
    QString version = textOf(info.value(QStringLiteral("MAC_UP_VERSION_IN")));
    if (version.isEmpty())
        version = textOf(data.value(QStringLiteral("MAC_UP_VERSION_IN")));
    source.setNetVersion(version.isEmpty() ? QStringLiteral("0") : version);
    LoginSession::share().setIsSuper(textOf(info.value(QStringLiteral("is_super"))));
    LoginSession::share().setIsPay(textOf(info.value(QStringLiteral("is_pay"))));
    QString why;
    // The writes run in order and stop at the first that fails; why is handed to each of them and
    // ends up in the notice.
    if (!Settings::setValue(Settings::WeChatName, textOf(info.value(QStringLiteral("username"))),
                            &why) ||
        !Settings::setValue(Settings::Phone, textOf(info.value(QStringLiteral("phone"))), &why) ||
        !Settings::setValue(Settings::Uid, textOf(info.value(QStringLiteral("id"))), &why)) {
        // Polling stops first, otherwise the next tick could bring the same confirmation and
        // repeat the notice.
        stopQrTimer();
        // The session was set before the account details were written, so it is withdrawn when
        // they cannot be kept.
        source.setSession(std::nullopt);
        QSNotification::post(NotificationNames::LoginShowHubMsg,
                             AccountNotices::problemText(AccountResult::NotSaved, why));
        return;
    }
    source.setLoginInfo(info);
    QSNotification::post(NotificationNames::LoginShowHubMsg, tr("扫码登录成功"));
    // Besides removing the panel, this clears the scene id and stops the timer, so no new poll
    // starts once the main window opens.
    closeQrPanel();
    LoginSession::share().setIsWeChatLogin(true);
    enterMainWindow();
}

void LoginPage::closeQrPanel()
{
    // A code still on its way must not bring the panel back.
    ++m_codeRequest;
    // The close button is a child of this panel and its click leads here, so the deletion has to
    // wait until the signal has been handled.
    if (qrPanel)
        qrPanel->deleteLater();
    if (m_qrVeil)
        m_qrVeil->deleteLater();
    // deleteLater leaves the widgets alive for a while. Clearing the pointers now makes showQrCode
    // build a new panel instead of updating one about to vanish.
    qrPanel = nullptr;
    qrImage = nullptr;
    m_qrVeil = nullptr;
    sceneId.clear();
    stopQrTimer();
}

// Ends only the polling; the panel, scene id and request number stay as they are. closeQrPanel is
// the full reset.
void LoginPage::cancelQrLogin()
{
    stopQrTimer();
}

void LoginPage::stopQrTimer()
{
    if (qrPollTimer) {
        // Stopped before the delayed deletion so that it cannot tick in between. The cleared
        // pointer makes a repeated call do nothing and tells showWeChatCode to create a new timer.
        qrPollTimer->stop();
        qrPollTimer->deleteLater();
    }
    qrPollTimer = nullptr;
}
