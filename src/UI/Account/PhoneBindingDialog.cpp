/*
 * Takes a phone number from entry to binding. The constructor builds the rows, lays the offer over
 * them and starts the first captcha download. After that the buttons drive the form: the SMS
 * request and the binding each read the fields, stop with a toast at the first problem, or send a
 * request answered through callbacks. These hold the form by QPointer, because it may be gone when
 * a reply arrives. Success in binding schedules the success window and closes the form; a refusal
 * or a transport error leaves it open with a new captcha.
 */
#include "UI/Account/PhoneBindingDialog.h"

#include "Client/AccountClient.h"
#include "Client/PictureClient.h"
#include "Network/ReplyEnvelope.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "Storage/Settings.h"
#include "UI/Account/PhoneBindingPrompts.h"
#include "UI/Account/PhoneBoundDialog.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/PictureReader.h"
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

#include <algorithm>

namespace {
constexpr int RowHeight = 26;
constexpr int PhoneLength = 11;

// The parent owns the field; adding it to a layout later only places it. The name is read as
// Latin-1, so it must stay plain ASCII to match the style sheet.
QLineEdit *makeField(QWidget *parent, const char *name, const QString &placeholder)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setPlaceholderText(placeholder);
    field->setFixedHeight(RowHeight);
    return field;
}

// Only the digits 0 to 9 (true for an empty text).
bool allDigits(const QString &text)
{
    // A range test is stricter than QChar::isDigit, which also accepts the digits of other
    // scripts, such as full-width ones.
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Needs exactly 11 digits: ten digits fail on the length, and 11 characters with a space among
// them fail on allDigits. The length also stops the empty text that allDigits lets through.
bool isPhoneNumber(const QString &text)
{
    return text.size() == PhoneLength && allDigits(text);
}

// A captcha or an SMS code: some digits and nothing else.
bool isCode(const QString &text)
{
    // The length is left open, so four digits and six digits both pass.
    return !text.isEmpty() && allDigits(text);
}
} // namespace

PhoneBindingDialog::PhoneBindingDialog(QWidget *parent) : QWidget(parent)
{
    // A QWidget subclass paints its style sheet background only with this attribute; the object
    // name set next is what the #PhoneBindingDialog selectors match.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("PhoneBindingDialog"));
    build();
}

void PhoneBindingDialog::build()
{
    setStyleSheet(QStringLiteral(
        "#PhoneBindingDialog{background:#252b3b;}"
        "#PhoneBindingDialog QLineEdit{font-size:12px;padding:0 6px;border-radius:4px;"
        "background:#1d2230;border:1px solid #333a4d;color:white;}"
        "#PhoneBindingDialog QPushButton{font-size:12px;padding:0 6px;}"
        "#titleTextLabel{color:white;font-size:14px;font-weight:bold;}"
        "#captchaImage{background:#1d2230;border-radius:4px;}"
        "#sendButton{background:transparent;border:1px solid #3b8cef;border-radius:4px;}"
        "#sendButton:hover{background:rgba(59,140,239,0.18);}"
        "#bindingOffer{background:#252b3b;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 12);
    layout->setSpacing(6);

    titleTextLabel = new QLabel(this);
    titleTextLabel->setObjectName(QStringLiteral("titleTextLabel"));
    titleTextLabel->setAlignment(Qt::AlignCenter);
    titleTextLabel->setFixedHeight(20);
    layout->addWidget(titleTextLabel);

    phoneNumberTextField = makeField(this, "phoneNumberTextField", tr("请输入手机号"));
    // Longer than the 11 digits a number may have, so an entry with spaces or extra digits is kept
    // as typed and reported by the check instead of being cut to something that passes.
    phoneNumberTextField->setMaxLength(20);
    layout->addWidget(phoneNumberTextField);

    layout->addLayout(buildCaptchaRow());

    layout->addLayout(buildSmsRow());
    layout->addStretch();

    layout->addLayout(buildButtons());

    // The row builders above create these buttons, so colouring and connecting them has to come
    // after all the rows.
    for (QPushButton *button : {confirmButton, cancelButton, sendButton})
        ControlStyle::setTitleTextColor(button, Qt::white);
    connect(confirmButton, &QPushButton::clicked, this, &PhoneBindingDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &PhoneBindingDialog::cancelBind);
    connect(sendButton, &QPushButton::clicked, this, &PhoneBindingDialog::requestSmsCode);

    buildOverlay();
    // Needs captchaImage, which the answer draws on. The download starts while the offer still
    // covers the form, so the picture can be there when the user accepts.
    reloadCaptcha();
    // An empty stored number gives the title for a first binding, any other value the one for
    // changing it. It is read once, when the form is built.
    titleTextLabel->setText(Settings::text(Settings::Phone).isEmpty() ? tr("绑定手机")
                                                                      : tr("更换绑定"));
}

QHBoxLayout *PhoneBindingDialog::buildCaptchaRow()
{
    // The layout has no parent here; addLayout in build hands it to the form's layout. The widgets
    // already belong to the form.
    auto *captchaRow = new QHBoxLayout;
    captchaRow->setSpacing(6);
    captchaField = makeField(this, "captchaField", tr("请输入图片验证码"));
    captchaImage = new QLabel(this);
    captchaImage->setObjectName(QStringLiteral("captchaImage"));
    captchaImage->setFixedSize(76, RowHeight);
    captchaImage->setAlignment(Qt::AlignCenter);
    captchaImage->setCursor(Qt::PointingHandCursor);
    captchaImage->setToolTip(tr("换一张"));
    captchaImage->installEventFilter(this); // a click on the picture loads a new one
    captchaRow->addWidget(captchaField, 1);
    captchaRow->addWidget(captchaImage);
    return captchaRow;
}

QHBoxLayout *PhoneBindingDialog::buildSmsRow()
{
    auto *smsRow = new QHBoxLayout;
    smsRow->setSpacing(6);
    smsCodeField = makeField(this, "smsCodeField", tr("请输入短信验证码"));
    sendButton = new QPushButton(tr("获取验证码"), this);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setFixedSize(76, RowHeight);
    smsRow->addWidget(smsCodeField, 1);
    smsRow->addWidget(sendButton);
    return smsRow;
}

QHBoxLayout *PhoneBindingDialog::buildButtons()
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

void PhoneBindingDialog::buildOverlay()
{
    // The overlay is in no layout, so its geometry is set by hand, here and again in resizeEvent.
    // It is made last and raised to cover the fields and buttons.
    bindingOffer = new QWidget(this);
    bindingOffer->setObjectName(QStringLiteral("bindingOffer"));
    bindingOffer->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(bindingOffer);
    layout->setContentsMargins(18, 22, 18, 14);
    layout->setSpacing(8);
    auto *icon = new QLabel(bindingOffer);
    icon->setPixmap(Assets::image(QStringLiteral("头像"), QSize(40, 40)));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *text = new QLabel(tr("是否绑定手机号？\n绑定后可用手机号找回账户"), bindingOffer);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color:white;font-size:13px;"));
    layout->addWidget(text);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    auto *notBind = new QPushButton(tr("暂不绑定"), bindingOffer);
    notBind->setObjectName(QStringLiteral("choseNotBindButton"));
    notBind->setFixedHeight(28);
    auto *bind = new QPushButton(tr("绑定"), bindingOffer);
    bind->setObjectName(QStringLiteral("choseBindButton"));
    bind->setProperty("role", QStringLiteral("primary"));
    bind->setFixedHeight(28);
    row->addWidget(notBind);
    row->addWidget(bind);
    layout->addLayout(row);
    connect(bind, &QPushButton::clicked, this, &PhoneBindingDialog::acceptOffer);
    connect(notBind, &QPushButton::clicked, this, &PhoneBindingDialog::declineOffer);
    bindingOffer->setGeometry(rect());
    bindingOffer->raise();
}

bool PhoneBindingDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == captchaImage && event->type() == QEvent::MouseButtonRelease) {
        reloadCaptcha();
        // The release is consumed here; other events of the picture, and events of other objects,
        // go on to the base class.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PhoneBindingDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Null once the offer was accepted, while resize events can still come. Until then the overlay
    // has to follow the form's size, or the fields would show beside it.
    if (bindingOffer)
        bindingOffer->setGeometry(rect());
}

void PhoneBindingDialog::acceptOffer()
{
    // Makes a second call harmless: the pointer is cleared below.
    if (!bindingOffer)
        return;
    bindingOffer->hide();
    // This runs inside the clicked signal of a button that belongs to the overlay, so deleting it
    // at once would destroy the sender during its own signal. It is hidden first, so it disappears
    // without waiting for the event loop.
    bindingOffer->deleteLater();
    bindingOffer = nullptr;
    phoneNumberTextField->setFocus();
}

// Declining ends the whole form, not only the overlay, so the fields beneath are never reached.
void PhoneBindingDialog::declineOffer()
{
    closeWindow();
}

void PhoneBindingDialog::cancelBind()
{
    closeWindow();
}

void PhoneBindingDialog::closeForm()
{
    closeWindow();
}

void PhoneBindingDialog::closeWindow()
{
    // Ends the modal prompt that hosts the form; all the ways to close the form meet here.
    PhoneBindingPrompts::closeWindow();
}

void PhoneBindingDialog::reloadCaptcha()
{
    // Only the newest request's picture is shown; an older answer arriving late is dropped.
    const quint64 generation = ++m_captchaGeneration;
    PictureClient::captcha(
        PictureClient::Request::Get,
        [self = QPointer<PhoneBindingDialog>(this), generation](bool ok, const QByteArray &bytes) {
            // With two quick clicks the requests get the numbers 2 and 3 after the first one from
            // build. If answer 2 comes in last, 2 no longer equals 3 and its picture is dropped.
            // The QPointer is tested first, as the number is a member of the form.
            if (!self || generation != self->m_captchaGeneration)
                return;
            QPixmap picture;
            // A failed download or unreadable bytes leave the previous picture and the counter as
            // they were.
            if (!ok || !PictureReader::load(bytes, &picture))
                return;
            // Fits the picture into the 76 x 26 label without distorting it: 152 x 40 becomes 76 x
            // 20 and is centred.
            self->captchaImage->setPixmap(picture.scaled(
                self->captchaImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            ++self->m_picturesLoaded;
        });
}

// Returns the first problem only, in the order of the fields. A number of 5 digits is reported
// even if the captcha is empty too; the captcha's turn comes once the number passes.
QString PhoneBindingDialog::smsInputProblem(const QString &phone, const QString &captcha)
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

QString PhoneBindingDialog::bindInputProblem(const QString &phone, const QString &captcha,
                                             const QString &smsCode)
{
    // The number and the captcha go through the same checks as for the SMS request, so the SMS
    // code is looked at only when both are in order.
    const QString problem = smsInputProblem(phone, captcha);
    if (!problem.isEmpty())
        return problem;
    if (smsCode.isEmpty())
        return tr("请输入短信验证码");
    if (!isCode(smsCode))
        return tr("请输入正确的验证码");
    return QString();
}

void PhoneBindingDialog::showRefusal(const QPointer<PhoneBindingDialog> &form, const QString &msg)
{
    // Posted before the form is tested, so the user learns of the refusal even if the form was
    // closed in the meantime.
    QSNotification::post(NotificationNames::ShowHubMsg, msg);
    if (!form)
        return;
    // The main window's notice stands behind this modal form: say it here as well.
    Toast::showText(form, msg);
    form->reloadCaptcha();
}

void PhoneBindingDialog::showError(const QPointer<PhoneBindingDialog> &form,
                                   const RequestError &error)
{
    // Unlike a refusal, a transport error is told on the form alone; with the form gone nothing is
    // shown.
    if (!form)
        return;
    Toast::showText(form, error.localizedDescription());
    form->reloadCaptcha();
}

void PhoneBindingDialog::requestSmsCode()
{
    const QString phone = phoneNumberTextField->text();
    const QString captcha = captchaField->text();
    if (const QString problem = smsInputProblem(phone, captcha); !problem.isEmpty()) {
        Toast::showText(this, problem);
        // Nothing was sent, so the captcha picture stays and the user can correct the entry
        // against it.
        return;
    }
    // The callbacks capture this guarded pointer instead of the form itself; it turns null when
    // the form is deleted before the reply.
    const QPointer<PhoneBindingDialog> self(this);
    AccountClient::shared().smsCode(
        phone, captcha,
        {[self](const ReplyEnvelope &) {
             if (!self)
                 return;
             Toast::showText(self, tr("已发送"));
             // A new picture replaces the one just used; the text in captchaField is left as it
             // is.
             self->reloadCaptcha();
         },
         [self](const QString &, const QString &msg) { showRefusal(self, msg); },
         [self](const RequestError &error) { showError(self, error); }});
}

void PhoneBindingDialog::confirm()
{
    const QString phone = phoneNumberTextField->text();
    const QString captcha = captchaField->text();
    const QString smsCode = smsCodeField->text();
    // The SMS code is required here in addition to the number and the captcha.
    if (const QString problem = bindInputProblem(phone, captcha, smsCode); !problem.isEmpty()) {
        Toast::showText(this, problem);
        return;
    }
    // The captcha is checked here only; the binding sends the number and the SMS code.
    const QPointer<PhoneBindingDialog> self(this);
    AccountClient::shared().setPhone(
        phone, smsCode,
        {[self](const ReplyEnvelope &) {
             // The number is bound on the service whether or not the form is still open.
             if (!self)
                 return;
             // Only starts a timer that belongs to the window manager, so it can stand before the
             // close: the success window opens 500 ms later, when this form's modal prompt has
             // ended.
             PhoneBindingPrompts::showLater<PhoneBoundDialog>();
             self->closeWindow();
         },
         [self](const QString &, const QString &msg) { showRefusal(self, msg); },
         [self](const RequestError &error) { showError(self, error); }});
}

void PhoneBindingDialog::showSuccessWindow()
{
    // Opens at once and returns when the window is closed, whereas confirm goes through the
    // delayed showLater.
    PhoneBindingPrompts::show<PhoneBoundDialog>();
}
