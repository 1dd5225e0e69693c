/*
 * Builds the sign-up form in code and carries a registration from the typed fields to the login
 * page. signUp passes the field texts to LoginClient; its callback stores the user name, then the
 * password, and once the password store answers it clears the form and calls backToLogin, which
 * leaves the page switch to the delegate. The controls are created in viewDidLoad, so the methods
 * that read or change them need it to have run. Network and storage callbacks hold the page
 * through a QPointer and check it before touching a control, because an answer can arrive after
 * the page is destroyed.
 */
#include "UI/Login/KRRegisterViewController.h"

#include "Client/LoginClient.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/HttpClient.h"
#include "Storage/KRSaver.h"
#include "UI/Login/KRRegisterViewControllerDelegate.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/BrowserOpener.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/PictureReader.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

STORYBOARD_SCREEN("Login", KRRegisterViewController)

namespace {
// The field gets the page as parent, which then owns it, but the caller still has to place it in a
// layout. With secret set, typed characters are masked.
QLineEdit *makeField(QWidget *parent, const char *name, bool secret)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setMinimumHeight(42);
    if (secret)
        field->setEchoMode(QLineEdit::Password);
    return field;
}
} // namespace

KRRegisterViewController::KRRegisterViewController(QWidget *parent) : ViewController(parent)
{
    // The style sheet in viewDidLoad selects the page by this name; with another name the gradient
    // would match nothing.
    setObjectName(QStringLiteral("KRRegisterViewController"));
}

void KRRegisterViewController::viewDidLoad()
{
    setStyleSheet(QStringLiteral("#KRRegisterViewController{background:qlineargradient(x1:0,"
                                 "y1:0,x2:0,y2:1,stop:0 #1d2436,stop:1 #141822);}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 44, 36, 26);
    // No automatic spacing: the vertical gaps come from the explicit addSpacing calls, so a hidden
    // row leaves no gap of its own.
    layout->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    auto *logo = new QLabel(this);
    logo->setPixmap(Assets::image(QStringLiteral("登录logo"), QSize(36, 36)));
    auto *title = new QLabel(tr("注册账号"), this);
    title->setProperty("role", QStringLiteral("title"));
    titleRow->addWidget(logo);
    titleRow->addSpacing(8);
    titleRow->addWidget(title);
    titleRow->addStretch();
    layout->addLayout(titleRow);
    auto *subtitle = new QLabel(tr("创建 OrvaneIP 账号，随时更换公网 IP"), this);
    subtitle->setProperty("role", QStringLiteral("muted"));
    layout->addSpacing(6);
    layout->addWidget(subtitle);
    layout->addSpacing(26);

    usernameText = makeField(this, "usernameText", false);
    passwordText = makeField(this, "passwordText", true);
    confirmText = makeField(this, "confirmText", true);
    ControlStyle::setPlaceholder(usernameText, tr("您的用户名"));
    ControlStyle::setPlaceholder(passwordText, tr("请输入6-30位字符"));
    ControlStyle::setPlaceholder(confirmText, tr("确认密码"));
    // Each field brings 8 pixels below it, the last one too. With the captcha row and the line
    // hidden, the register button therefore sits 8 + 18 = 26 pixels under confirmText.
    for (QLineEdit *field : {usernameText, passwordText, confirmText}) {
        layout->addWidget(field);
        layout->addSpacing(8);
    }

    // The captcha row (switched off, see hideVerifyFunction).
    auto *captcha = new QHBoxLayout;
    // These controls must exist even while hidden: changeImage, hideVerifyFunction and signUp use
    // their pointers without a null check.
    codeLabel = new QLabel(tr("验证码"), this);
    imageVertify = makeField(this, "imageVertify", false);
    ControlStyle::setPlaceholder(imageVertify, tr("请输入图片验证码"));
    verifyImg = new QLabel(this);
    verifyImg->setObjectName(QStringLiteral("verifyImg"));
    verifyImg->setFixedSize(90, 34);
    verifyButton = new QPushButton(tr("换一张"), this);
    verifyButton->setProperty("role", QStringLiteral("link"));
    captcha->addWidget(codeLabel);
    captcha->addWidget(imageVertify, 1);
    captcha->addWidget(verifyImg);
    captcha->addWidget(verifyButton);
    layout->addLayout(captcha);
    underLineView = new QWidget(this);
    underLineView->setFixedHeight(1);
    layout->addWidget(underLineView);
    layout->addSpacing(18);

    registerButton = new QPushButton(tr("注册"), this);
    registerButton->setObjectName(QStringLiteral("registerButton"));
    registerButton->setMinimumHeight(42);
    ControlStyle::setBackgroundColor(registerButton, QColor(59, 140, 239));
    ControlStyle::setTitleTextColor(registerButton, Qt::white);
    ControlStyle::setCornerRadius(registerButton, 6);
    layout->addWidget(registerButton);
    layout->addSpacing(12);

    auto *agreementRow = new QHBoxLayout;
    auto *agreementText = new QLabel(tr("注册即表示同意"), this);
    agreementText->setProperty("role", QStringLiteral("muted"));
    registerInfoButton = new QPushButton(tr("《用户注册协议》"), this);
    registerInfoButton->setObjectName(QStringLiteral("registerInfoButton"));
    registerInfoButton->setProperty("role", QStringLiteral("link"));
    registerInfoButton->setCursor(Qt::PointingHandCursor);
    ControlStyle::setTitleTextColor(registerInfoButton, Qt::white);
    agreementRow->addStretch();
    agreementRow->addWidget(agreementText);
    agreementRow->addWidget(registerInfoButton);
    agreementRow->addStretch();
    layout->addLayout(agreementRow);
    layout->addStretch();

    backButton = new QPushButton(tr("已有账号？返回登录"), this);
    backButton->setObjectName(QStringLiteral("backButton"));
    backButton->setProperty("role", QStringLiteral("link"));
    backButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(backButton, 0, Qt::AlignHCenter);

    // Return submits only from the last field, confirmText; the first two have no Return handler
    // here.
    connect(registerButton, &QPushButton::clicked, this, &KRRegisterViewController::signUp);
    connect(confirmText, &QLineEdit::returnPressed, this, &KRRegisterViewController::signUp);
    connect(verifyButton, &QPushButton::clicked, this, &KRRegisterViewController::changeImage);
    connect(registerInfoButton, &QPushButton::clicked, this,
            &KRRegisterViewController::jumpToUserRegister);
    connect(backButton, &QPushButton::clicked, this, &KRRegisterViewController::backToLogin);

    changeImage();
    hideVerifyFunction();
}

// An explicitly hidden child stays hidden when its parent is shown, so one call at the end of
// viewDidLoad is enough. signUp still sends the text of imageVertify, which the user cannot fill
// in while it is hidden.
void KRRegisterViewController::hideVerifyFunction()
{
    for (QWidget *w : std::initializer_list<QWidget *>{verifyImg, verifyButton, imageVertify,
                                                       codeLabel, underLineView})
        w->hide();
}

void KRRegisterViewController::changeImage()
{
    // A failed or unreadable answer leaves the picture already in the label as it was.
    const QUrl url(ServiceEndpoints::url(ServiceEndpoints::Verify));
    HttpClient::shared().postEmpty(
        url, {},
        [self = QPointer<KRRegisterViewController>(this)](const HttpResponse &response) {
            // The order of the tests matters: self comes first so a destroyed page is not touched,
            // and only a successful answer is decoded. The picture is fitted into 90 x 34 without
            // distortion, so one of 180 x 34 becomes 90 x 17.
            QPixmap picture;
            if (self && response.ok() && PictureReader::load(response.body, &picture))
                self->verifyImg->setPixmap(picture.scaled(
                    self->verifyImg->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        },
        HttpClient::pictureLimits());
}

void KRRegisterViewController::signUp()
{
    // Copies taken before the request: the callback stores exactly what was sent, even if the
    // fields are edited while the answer is pending.
    const QString username = usernameText->text();
    const QString password = passwordText->text();
    LoginClient::share().registerWithNotices(
        username, password, confirmText->text(), imageVertify->text(),
        [self = QPointer<KRRegisterViewController>(this), username, password] {
            // This part uses only the captured copies, so the account is stored even when the page
            // has gone by then.
            KRSaver &saver = KRSaver::share();
            saver.setFileStringWithKeyWord(QStringLiteral("username"), username);
            // The login page reads the password back once it is kept.
            saver.setPasswordWithPassword(password, [self](bool) {
                if (!self)
                    return;
                // Emptied so that the typed passwords do not linger in the form if the page is
                // shown again.
                for (QLineEdit *field : {self->usernameText, self->passwordText, self->confirmText,
                                         self->imageVertify})
                    field->clear();
                self->backToLogin();
            });
        });
}

void KRRegisterViewController::jumpToUserRegister()
{
    // An address that is absent and one that is empty are treated alike: both lead to the notice
    // instead of the browser.
    const std::optional<QString> agreement = ServiceAddressStore::helper().orvAgreementUrl();
    if (agreement && !agreement->isEmpty())
        BrowserOpener::openUrl(*agreement);
    else
        Toast::showText(this, tr("注册协议未获取到"));
}

void KRRegisterViewController::backToLogin()
{
    // The host sets this plain pointer and keeps ownership, so it must stay valid as long as the
    // page can call it. Without a delegate the page simply stays.
    if (delegate)
        delegate->jumpToLogin();
}
