/*
 * Shows the complaint form for one line, checks what was typed and sends it through LineClient
 * together with a captcha. The view is built once in viewDidLoad; each appearance then copies in
 * the city and asks for a new captcha picture. makeComplain stops at the first check that fails,
 * and m_sending blocks a second send until one of the reply handlers clears it. Answers arrive
 * later, so the handlers hold the form by QPointer and test it before touching a widget.
 */
#include "UI/Connection/KRComplainViewController.h"

#include "Client/LineClient.h"
#include "Network/ReplyEnvelope.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/HttpClient.h"
#include "Platform/QSNotification.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/PictureReader.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Toast.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

// The opener asks the "Main" storyboard for this class by name, so the string it passes and the
// name given here have to stay the same.
STORYBOARD_SCREEN("Main", KRComplainViewController)

namespace {
// These two texts are sent as the complaint's title. They do not go through tr(), unlike the check
// box captions with the same words, so the title sent does not depend on the interface language.
const QString kConnectFailed = QStringLiteral("连接失败");
const QString kConnectSlow = QStringLiteral("连接速度过慢");

// One digit from 0 to 9 anywhere in the text is enough; an empty text gives false.
bool containsDigit(const QString &text)
{
    static const QRegularExpression digit(QStringLiteral("[0-9]"),
                                          QRegularExpression::CaseInsensitiveOption);
    return digit.match(text).hasMatch();
}
} // namespace

KRComplainViewController::KRComplainViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("KRComplainViewController"));
}

void KRComplainViewController::buildView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 26, 18, 14);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *lineCaption = new QLabel(tr("线路："), this);
    cityName = new QLabel(this);
    cityName->setObjectName(QStringLiteral("cityName"));
    top->addWidget(lineCaption);
    top->addWidget(cityName, 1);
    layout->addLayout(top);

    layout->addLayout(buildTitleChoice());

    contentTextView = new QPlainTextEdit(this);
    contentTextView->setObjectName(QStringLiteral("contentTextView"));
    contentTextView->setPlaceholderText(tr("请描述遇到的问题"));
    // Two names for one widget: viewDidLoad sets the scroll bars through textView, while
    // makeComplain reads the text through contentTextView.
    textView = contentTextView;
    layout->addWidget(contentTextView, 1);

    phoneNumberLabel = new QLineEdit(this);
    phoneNumberLabel->setObjectName(QStringLiteral("phoneNumberLabel"));
    layout->addWidget(phoneNumberLabel);

    layout->addLayout(buildCaptchaRow());

    layout->addLayout(buildButtons());

    // clicked is emitted for a press but not for setChecked, so when titleToggled clears the other
    // box, that box's handler does not run in turn.
    connect(connectFailedButton, &QCheckBox::clicked, this,
            &KRComplainViewController::checkConnect);
    connect(connectSlowButton, &QCheckBox::clicked, this,
            &KRComplainViewController::checkConnectSlow);
    connect(phoneNumberLabel, &QLineEdit::editingFinished, this,
            &KRComplainViewController::phoneEditingFinished);
    connect(cancelButton, &QPushButton::clicked, this, &KRComplainViewController::closeWindow);
    connect(verimgBtn, &QPushButton::clicked, this, &KRComplainViewController::clickChangeImage);
}

QHBoxLayout *KRComplainViewController::buildTitleChoice()
{
    auto *titles = new QHBoxLayout;
    connectFailedButton = new QCheckBox(tr("连接失败"), this);
    connectFailedButton->setObjectName(QStringLiteral("connectFailedButton"));
    connectSlowButton = new QCheckBox(tr("连接速度过慢"), this);
    connectSlowButton->setObjectName(QStringLiteral("connectSlowButton"));
    titles->addWidget(connectFailedButton);
    titles->addWidget(connectSlowButton);
    titles->addStretch(1);
    return titles;
}

QHBoxLayout *KRComplainViewController::buildCaptchaRow()
{
    auto *captcha = new QHBoxLayout;
    vertifyText = new QLineEdit(this);
    vertifyText->setObjectName(QStringLiteral("vertifyText"));
    veritifyImage = new QLabel(this);
    veritifyImage->setObjectName(QStringLiteral("veritifyImage"));
    veritifyImage->setFixedSize(90, 30);
    veritifyImage->setScaledContents(true);
    veritifyImage->setCursor(Qt::PointingHandCursor);
    veritifyImage->setToolTip(tr("看不清？点击换一张"));
    // A QLabel has no clicked signal; eventFilter turns a mouse release on the picture into a
    // request for a new one.
    veritifyImage->installEventFilter(this);
    verimgBtn = new QPushButton(this);
    verimgBtn->setObjectName(QStringLiteral("verimgBtn"));
    // With no size, the button takes no mouse presses, and viewDidLoad hides it as well; the
    // picture label beside it does the visible work.
    verimgBtn->setFixedSize(0, 0);
    captcha->addWidget(vertifyText, 1);
    captcha->addWidget(veritifyImage);
    captcha->addWidget(verimgBtn);
    return captcha;
}

QHBoxLayout *KRComplainViewController::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    cancelButton = new QPushButton(tr("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    compleintComfirm = new QPushButton(tr("提交"), this);
    compleintComfirm->setObjectName(QStringLiteral("compleintComfirm"));
    // The submit button also has two names: viewDidLoad connects it as compleintComfirm and
    // colours it as confirmButton, so both must be set before that code runs.
    confirmButton = compleintComfirm;
    for (QPushButton *button : {cancelButton, compleintComfirm}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(28);
        ControlStyle::setCornerRadius(button, 4);
    }
    ControlStyle::setBackgroundColor(compleintComfirm, QColor(34, 72, 122));
    ControlStyle::setBackgroundColor(cancelButton, QColor(41, 47, 57));
    buttons->addWidget(cancelButton);
    buttons->addWidget(compleintComfirm);
    return buttons;
}

void KRComplainViewController::viewDidLoad()
{
    buildView();
    // Has to follow buildView, which creates the button; before that the pointer gives connect
    // nothing to attach to.
    connect(compleintComfirm, &QPushButton::clicked, this, &KRComplainViewController::makeComplain);
    // The list mixes push buttons and check boxes, and a braced list needs one element type, hence
    // the casts to their common base class.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(confirmButton),
                                    static_cast<QAbstractButton *>(cancelButton),
                                    static_cast<QAbstractButton *>(connectFailedButton),
                                    static_cast<QAbstractButton *>(connectSlowButton)})
        ControlStyle::setTitleTextColor(button, Qt::white);
    ControlStyle::setComplaintPlaceholder(phoneNumberLabel, tr("请输入手机号"));
    ControlStyle::setComplaintPlaceholder(vertifyText, tr("请输入验证码"));
    cityName->setText(cityNameString);
    verimgBtn->setVisible(false);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void KRComplainViewController::viewWillAppear()
{
    // The opener sets the city after creating the form.
    cityName->setText(cityNameString);
    // Each time the form appears it starts with a new picture, which also makes a reply still
    // under way for an earlier picture count as outdated.
    clickChangeImage();
}

bool KRComplainViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the handling of this release; all other events go on to the base class.
    if (watched == veritifyImage && event->type() == QEvent::MouseButtonRelease) {
        clickChangeImage();
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

void KRComplainViewController::clickChangeImage()
{
    const QUrl url(ServiceAddressStore::helper().serviceAddress() +
                   QLatin1String(ServiceEndpoints::Verify));
    // Each request takes the next number and its reply is used only if no later one was started.
    // If two quick clicks make requests 4 and 5, the reply to 4 finds m_captchaRequest at 5 and is
    // dropped, whichever of the two arrives first.
    const quint64 request = ++m_captchaRequest;
    m_captchaArrived = false;
    // Without a scheme there is no server to ask, for instance when the stored service address is
    // empty. The attempt then ends here, but it still sets m_captchaArrived and emits
    // captchaLoaded(false), so a listener gets an outcome in this case too.
    if (!url.isValid() || url.scheme().isEmpty()) {
        veritifyImage->clear();
        veritifyImage->setText(tr("无法加载"));
        m_captchaArrived = true;
        Q_EMIT captchaLoaded(false);
        return;
    }
    QPointer<KRComplainViewController> self(this);
    HttpClient::shared().get(
        url, {},
        [self, request](const HttpResponse &response) {
            // Only the latest picture counts: its code is the one the service expects.
            if (!self || request != self->m_captchaRequest)
                return;
            self->m_captchaArrived = true;
            QPixmap picture;
            // A successful reply is not enough: the body must also decode as a picture, otherwise
            // the label shows the text that invites another click.
            if (response.ok() && PictureReader::load(response.body, &picture)) {
                self->veritifyImage->setPixmap(picture);
                Q_EMIT self->captchaLoaded(true);
            } else {
                self->veritifyImage->clear();
                self->veritifyImage->setText(tr("点击重试"));
                Q_EMIT self->captchaLoaded(false);
            }
        },
        HttpClient::pictureLimits());
}

void KRComplainViewController::checkConnect()
{
    titleToggled(connectFailedButton, connectSlowButton);
}

void KRComplainViewController::checkConnectSlow()
{
    titleToggled(connectSlowButton, connectFailedButton);
}

// Keeps at most one title checked. Only checking a box clears the other one; unchecking leaves
// both empty, which makeComplain then turns down.
void KRComplainViewController::titleToggled(QCheckBox *sender, QCheckBox *other)
{
    if (sender->isChecked())
        other->setChecked(false);
}

void KRComplainViewController::phoneEditingFinished()
{
    const QString phone = phoneNumberLabel->text();
    if (!containsDigit(phone) && phone.size() == 11) {
        phoneNumberLabel->clear();
        showToast(tr("请输入正确手机号"));
    }
}

void KRComplainViewController::makeComplain()
{
    // A press while a complaint is under way does nothing. The flag is set just before sending and
    // each of the four handlers clears it; a handler that left it set would block the form for
    // good.
    if (m_sending)
        return;
    const QString phone = phoneNumberLabel->text();
    if (!connectFailedButton->isChecked() && !connectSlowButton->isChecked()) {
        showToast(tr("请选择吐槽标题"));
        return;
    }
    // The phone number is optional: this check and the next one let an empty field pass, while a
    // filled one needs a digit and exactly 11 characters.
    if (!phone.isEmpty() && !containsDigit(phone)) {
        showToast(tr("请输入正确手机号"));
        return;
    }
    if (!phone.isEmpty() && phone.size() != 11) {
        showToast(tr("请输入正确的手机号"));
        return;
    }
    if (vertifyText->text().isEmpty()) {
        showToast(tr("请输入验证码"));
        return;
    }
    // The checks above guarantee that one box is checked, so if it is not the first it must be the
    // second.
    const QString title = connectFailedButton->isChecked() ? kConnectFailed : kConnectSlow;
    m_sending = true;
    QPointer<KRComplainViewController> self(this);
    LineClient::shared().complaint(
        cityName->text(), contentTextView->toPlainText(), lineID, phone, title, vertifyText->text(),
        {[self](const ReplyEnvelope &) {
             // Posted before the test of self, so the user hears of the success even when the form
             // was closed while the request ran.
             QSNotification::post(NotificationNames::ShowHubMsg, tr("吐槽成功"));
             if (!self)
                 return;
             self->m_sending = false;
             Q_EMIT self->complaintSent();
             self->closeWindow();
         },
         [self](const QString &, const QString &msg) {
             if (!self)
                 return;
             self->m_sending = false;
             // A refused captcha is spent: the next attempt needs a new picture.
             self->clickChangeImage();
             self->showToast(msg);
         },
         [self](const RequestError &error) {
             // Here the captcha picture and the typed text stay as they are, unlike after a
             // refusal, so the user can simply press submit again.
             if (!self)
                 return;
             self->m_sending = false;
             self->showToast(error.localizedDescription());
         },
         [self](const ReplyEnvelope &) {
             if (self)
                 self->m_sending = false;
         }});
}

void KRComplainViewController::closeWindow()
{
    // When this form's window is the modal one, stopping the session lets the opener's
    // runModalForWindow return, and the opener then disposes of the window. Otherwise the hosting
    // window is closed directly; a form that is its own top-level window is left alone.
    if (ModalSession::isRunning() && ModalSession::modalWindow() == window())
        ModalSession::stopModal();
    else if (window() != this)
        window()->close();
}

void KRComplainViewController::showToast(const QString &text)
{
    Toast::showText(this, text);
}
