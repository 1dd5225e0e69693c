/*
 * Binds a phone number to the account through a modal form that opens covered by a question, so
 * the fields are reached after the user agrees to bind. The user types the number and the picture
 * captcha, has an SMS code sent, then confirms with the number and that code. Both requests first
 * pass local checks that return a message to show, or an empty string when the input may be sent.
 * Answers come back through callbacks holding a QPointer, since the form may be gone by then. A
 * sent code, a refusal or an error each loads a new captcha picture.
 */
#include "UI/Account/KRBindPhoneAlertWindow.h"

#include "Client/AccountClient.h"
#include "Network/ReplyEnvelope.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/HttpClient.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "Storage/Encryption.h"
#include "Storage/KRSaver.h"
#include "UI/Account/KRBindPhoneWindows.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/PictureReader.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// KRChoseBindPhoneViewController asks for this screen by the string "KRBindPhoneAlertWindow", so a
// rename has to reach that string too.
STORYBOARD_SCREEN("Main", KRBindPhoneAlertWindow)

namespace {
constexpr int RowHeight = 26;
constexpr int PhoneLength = 11;

QLineEdit *makeField(QWidget *parent, const char *name, const QString &placeholder)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setPlaceholderText(placeholder);
    field->setFixedHeight(RowHeight);
    return field;
}

// Length comes first: a ten-digit entry fails on size alone, and eleven characters go on to
// validateNumber for their content.
bool isPhoneNumber(const QString &text)
{
    return text.size() == PhoneLength && Encryption::validateNumber(text);
}

// A captcha or an SMS code: some digits and nothing else.
bool isCode(const QString &text)
{
    // The separate empty test keeps the result for an empty field independent of how
    // validateNumber treats one.
    return !text.isEmpty() && Encryption::validateNumber(text);
}
} // namespace

KRBindPhoneAlertWindow::KRBindPhoneAlertWindow(QWidget *parent) : ViewController(parent)
{
    // The style sheet set in viewDidLoad selects by this name; with another name the form's
    // background and the field and button rules would no longer match.
    setObjectName(QStringLiteral("KRBindPhoneAlertWindow"));
}

void KRBindPhoneAlertWindow::viewDidLoad()
{
    setStyleSheet(QStringLiteral(
        "#KRBindPhoneAlertWindow{background:#252b3b;}"
        "#KRBindPhoneAlertWindow QLineEdit{font-size:12px;padding:0 6px;border-radius:4px;"
        "background:#1d2230;border:1px solid #333a4d;color:white;}"
        "#KRBindPhoneAlertWindow QPushButton{font-size:12px;padding:0 6px;}"
        "#titleTextLabel{color:white;font-size:14px;font-weight:bold;}"
        "#veritifyImage{background:#1d2230;border-radius:4px;}"
        "#sendButton{background:transparent;border:1px solid #3b8cef;border-radius:4px;}"
        "#sendButton:hover{background:rgba(59,140,239,0.18);}"
        "#choseBindBack{background:#252b3b;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 12);
    layout->setSpacing(6);

    titleTextLabel = new QLabel(this);
    titleTextLabel->setObjectName(QStringLiteral("titleTextLabel"));
    titleTextLabel->setAlignment(Qt::AlignCenter);
    titleTextLabel->setFixedHeight(20);
    layout->addWidget(titleTextLabel);

    phoneNumberTextField = makeField(this, "phoneNumberTextField", tr("请输入手机号"));
    // Longer than the eleven characters isPhoneNumber accepts, so a number typed with a digit too
    // many stays visible and is refused instead of being cut to a length that passes.
    phoneNumberTextField->setMaxLength(20);
    layout->addWidget(phoneNumberTextField);

    layout->addLayout(buildCaptchaRow());

    layout->addLayout(buildSmsRow());
    layout->addStretch();

    layout->addLayout(buildButtons());

    // The row builders above create these buttons, so colouring and connecting them has to come
    // after all three have run.
    for (QPushButton *button : {confirmButton, cancelButton, sendButton})
        ControlStyle::setTitleTextColor(button, Qt::white);
    connect(confirmButton, &QPushButton::clicked, this, &KRBindPhoneAlertWindow::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &KRBindPhoneAlertWindow::cancelBind);
    connect(sendButton, &QPushButton::clicked, this, &KRBindPhoneAlertWindow::sendTextMail);

    // Built after the form's other widgets and raised, so the question lies on top of them.
    buildOverlay();
    // The first picture is requested while the question still covers the form, which gives it time
    // to arrive before the user gets to the captcha field.
    changeImage();
    // A saved number means the account already has a phone, so the title speaks of changing the
    // binding instead of making one.
    titleTextLabel->setText(KRSaver::share().getPhone().isEmpty() ? tr("绑定手机")
                                                                  : tr("更换绑定"));
}

// Creates the widgets as children of the form but returns a layout without a parent; viewDidLoad
// must add it to the main layout, which then owns it. buildSmsRow and buildButtons work the same
// way.
QHBoxLayout *KRBindPhoneAlertWindow::buildCaptchaRow()
{
    auto *captchaRow = new QHBoxLayout;
    captchaRow->setSpacing(6);
    imageVertifyTextField = makeField(this, "imageVertifyTextField", tr("请输入图片验证码"));
    veritifyImage = new QLabel(this);
    veritifyImage->setObjectName(QStringLiteral("veritifyImage"));
    veritifyImage->setFixedSize(76, RowHeight);
    veritifyImage->setAlignment(Qt::AlignCenter);
    veritifyImage->setCursor(Qt::PointingHandCursor);
    veritifyImage->setToolTip(tr("换一张"));
    veritifyImage->installEventFilter(this); // a click on the picture loads a new one
    captchaRow->addWidget(imageVertifyTextField, 1);
    captchaRow->addWidget(veritifyImage);
    return captchaRow;
}

QHBoxLayout *KRBindPhoneAlertWindow::buildSmsRow()
{
    auto *smsRow = new QHBoxLayout;
    smsRow->setSpacing(6);
    textMailTextField = makeField(this, "textMailTextField", tr("请输入短信验证码"));
    sendButton = new QPushButton(tr("获取验证码"), this);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setFixedSize(76, RowHeight);
    smsRow->addWidget(textMailTextField, 1);
    smsRow->addWidget(sendButton);
    return smsRow;
}

QHBoxLayout *KRBindPhoneAlertWindow::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    cancelButton = new QPushButton(tr("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setFixedHeight(28);
    confirmButton = new QPushButton(tr("绑定"), this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setProperty("role", QStringLiteral("primary"));
    confirmButton->setFixedHeight(28);
    buttons->addWidget(cancelButton);
    buttons->addWidget(confirmButton);
    return buttons;
}

// The cover is a child of the form outside its layout, so it can lie over the fields; its geometry
// is therefore set by hand, here and in resizeEvent.
void KRBindPhoneAlertWindow::buildOverlay()
{
    choseBindBack = new QWidget(this);
    choseBindBack->setObjectName(QStringLiteral("choseBindBack"));
    // The cover needs its style sheet background painted, or the form beneath would show through
    // the question.
    choseBindBack->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(choseBindBack);
    layout->setContentsMargins(18, 22, 18, 14);
    layout->setSpacing(8);
    auto *icon = new QLabel(choseBindBack);
    icon->setPixmap(Assets::image(QStringLiteral("头像"), QSize(40, 40)));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *text = new QLabel(tr("是否绑定手机号？\n绑定后可用手机号找回账户"), choseBindBack);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color:white;font-size:13px;"));
    layout->addWidget(text);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    auto *notBind = new QPushButton(tr("暂不绑定"), choseBindBack);
    notBind->setObjectName(QStringLiteral("choseNotBindButton"));
    notBind->setFixedHeight(28);
    auto *bind = new QPushButton(tr("绑定"), choseBindBack);
    bind->setObjectName(QStringLiteral("choseBindButton"));
    bind->setProperty("role", QStringLiteral("primary"));
    bind->setFixedHeight(28);
    row->addWidget(notBind);
    row->addWidget(bind);
    layout->addLayout(row);
    connect(bind, &QPushButton::clicked, this, &KRBindPhoneAlertWindow::choseBind);
    connect(notBind, &QPushButton::clicked, this, &KRBindPhoneAlertWindow::choseNotBind);
    choseBindBack->setGeometry(rect());
    choseBindBack->raise();
}

bool KRBindPhoneAlertWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on the release of any mouse button over the picture and consumes the event; everything
    // else goes on to the base class.
    if (watched == veritifyImage && event->type() == QEvent::MouseButtonRelease) {
        changeImage();
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

void KRBindPhoneAlertWindow::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // The pointer is null once choseBind has removed the cover, and resizing then concerns the
    // layout alone.
    if (choseBindBack)
        choseBindBack->setGeometry(rect());
}

// Uncovers the form and puts the cursor in the phone field. A second call finds the pointer null
// and does nothing.
void KRBindPhoneAlertWindow::choseBind()
{
    if (!choseBindBack)
        return;
    choseBindBack->hide();
    // The click being handled comes from a button inside the cover, so deletion waits for the
    // event loop. Hiding it first makes it vanish at once, and clearing the pointer keeps
    // resizeEvent away from it.
    choseBindBack->deleteLater();
    choseBindBack = nullptr;
    phoneNumberTextField->setFocus();
}

void KRBindPhoneAlertWindow::choseNotBind()
{
    closeWindow();
}

void KRBindPhoneAlertWindow::cancelBind()
{
    closeWindow();
}

void KRBindPhoneAlertWindow::closeBindPhoneWindow()
{
    closeWindow();
}

void KRBindPhoneAlertWindow::closeWindow()
{
    KRBindPhoneWindows::closeWindow();
}

void KRBindPhoneAlertWindow::changeImage()
{
    // Only the newest request's picture is shown; an older answer arriving late is dropped.
    const quint64 generation = ++m_captchaGeneration;
    // Each call raises the counter and the answer carries the value it was asked with. If two
    // quick clicks ask as 4 and 5, the answer to 4 finds the counter at 5 and is dropped,
    // whichever arrives first.
    HttpClient::shared().get(
        QUrl(ServiceEndpoints::url(ServiceEndpoints::Verify)), {},
        [self = QPointer<KRBindPhoneAlertWindow>(this), generation](const HttpResponse &response) {
            if (!self || generation != self->m_captchaGeneration)
                return;
            QPixmap picture;
            // A failed request or an unreadable body leaves the present picture in place and shows
            // no message.
            if (!response.ok() || !PictureReader::load(response.body, &picture))
                return;
            // Scaled to fit the fixed 76 by 26 label with its proportions kept, so a picture of
            // another shape leaves a margin instead of being stretched.
            self->veritifyImage->setPixmap(picture.scaled(
                self->veritifyImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            ++self->m_picturesLoaded;
        },
        HttpClient::pictureLimits());
}

// Returns the first problem in the order of the fields, or an empty string when both may be sent.
// An empty field gets a request to fill it in, a malformed one a request to correct it: no number
// asks for one, while "123" is called incorrect.
QString KRBindPhoneAlertWindow::smsInputProblem(const QString &phone, const QString &captcha)
{
    if (phone.isEmpty())
        return tr("请输入手机号");
    if (!isPhoneNumber(phone))
        return tr("请输入正确的手机号");
    if (captcha.isEmpty())
        return tr("请输入图片验证码");
    if (!isCode(captcha))
        return tr("请输入正确的验证码");
    return QString();
}

QString KRBindPhoneAlertWindow::bindInputProblem(const QString &phone, const QString &captcha,
                                                 const QString &smsCode)
{
    // The number and captcha rules are shared with sendTextMail and come first, so the SMS code is
    // looked at once those two have passed.
    const QString problem = smsInputProblem(phone, captcha);
    if (!problem.isEmpty())
        return problem;
    if (smsCode.isEmpty())
        return tr("请输入短信验证码");
    if (!isCode(smsCode))
        return tr("请输入正确的验证码");
    return QString();
}

// Handles a refusal by the service, for both requests. The notification goes out even when the
// form has closed; the toast and the new captcha need the form.
void KRBindPhoneAlertWindow::showRefusal(const QPointer<KRBindPhoneAlertWindow> &form,
                                         const QString &msg)
{
    QSNotification::post(NotificationNames::ShowHubMsg, msg);
    if (!form)
        return;
    // The main window's notice stands behind this modal form: say it here as well.
    Toast::showText(form, msg);
    form->changeImage();
}

// Handles a request that failed without a reply from the service. Unlike a refusal it is not
// posted, so with the form closed nothing is shown.
void KRBindPhoneAlertWindow::showError(const QPointer<KRBindPhoneAlertWindow> &form,
                                       const RequestError &error)
{
    if (!form)
        return;
    Toast::showText(form, error.localizedDescription());
    form->changeImage();
}

void KRBindPhoneAlertWindow::sendTextMail()
{
    const QString phone = phoneNumberTextField->text();
    const QString captcha = imageVertifyTextField->text();
    if (const QString problem = smsInputProblem(phone, captcha); !problem.isEmpty()) {
        Toast::showText(this, problem);
        return;
    }
    // The request can outlive the form. The QPointer turns null when the form is destroyed, which
    // each handler tests before touching it.
    const QPointer<KRBindPhoneAlertWindow> self(this);
    // The three handlers are, in order, for success, refusal with a message, and a failed request.
    AccountClient::shared().smsCode(
        phone, captcha,
        {[self](const ReplyEnvelope &) {
             if (!self)
                 return;
             Toast::showText(self, tr("已发送"));
             self->changeImage();
         },
         [self](const QString &, const QString &msg) { showRefusal(self, msg); },
         [self](const RequestError &error) { showError(self, error); }});
}

void KRBindPhoneAlertWindow::confirm()
{
    // The number is copied into the success handler below, so what gets saved is the number that
    // was sent, even if the field was edited or the form closed meanwhile.
    const QString phone = phoneNumberTextField->text();
    const QString captcha = imageVertifyTextField->text();
    const QString smsCode = textMailTextField->text();
    if (const QString problem = bindInputProblem(phone, captcha, smsCode); !problem.isEmpty()) {
        Toast::showText(this, problem);
        return;
    }
    // The captcha is checked here only; the binding sends the number and the SMS code.
    const QPointer<KRBindPhoneAlertWindow> self(this);
    AccountClient::shared().setPhone(
        phone, smsCode,
        {[self, phone](const ReplyEnvelope &) {
             // The number is bound on the service whether or not the form is still open.
             if (self)
                 KRBindPhoneWindows::showWindowLater(QStringLiteral("KRBindSuccessVC"));
             // Saved before the refresh is posted, so a listener that reads the saved number in
             // response finds the new one.
             KRSaver::share().setPhoneWithPhone(phone);
             NotificationCenter::defaultCenter().post(NotificationNames::REFRESHHOMELEFTVIEW, {});
             if (self)
                 self->closeWindow();
         },
         [self](const QString &, const QString &msg) { showRefusal(self, msg); },
         [self](const RequestError &error) { showError(self, error); }});
}

void KRBindPhoneAlertWindow::showBindPhoneWindow()
{
    // Opens the success prompt within this call, whereas confirm schedules it to appear after the
    // form has closed.
    KRBindPhoneWindows::showWindow(QStringLiteral("KRBindSuccessVC"));
}
