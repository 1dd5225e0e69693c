/*
 * Builds the registration form and runs it from input to hand-over. A sign-up goes to
 * AccountNotices; once that reports success, the user name is stored, then the password, and then
 * the fields are emptied and loginRequested is emitted, which LoginStack answers by showing the
 * login page. The callbacks hold the page through a QPointer, because it may be gone by the time
 * they run. The captcha controls are built and loaded as well but stay hidden.
 */
#include "UI/Login/RegistrationPage.h"

#include "Client/PictureClient.h"
#include "Client/ServicePages.h"
#include "Storage/AccountPassword.h"
#include "Storage/Settings.h"
#include "UI/Login/AccountNotices.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/BrowserOpener.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/PictureReader.h"
#include "UI/Toolkit/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Makes one input field of the form. With secret set the typed text is masked, as for the two
// password fields; the object name is there for style rules and lookups. The caller adds the field
// to a layout.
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

RegistrationPage::RegistrationPage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("RegistrationPage"));
    build();
}

// Creates every control, then connects the signals, then hides the captcha. That order matters:
// the member pointers are null until their control is created, and both the connections and
// hideCaptcha use them.
void RegistrationPage::build()
{
    setStyleSheet(QStringLiteral("#RegistrationPage{background:qlineargradient(x1:0,"
                                 "y1:0,x2:0,y2:1,stop:0 #1d2436,stop:1 #141822);}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 44, 36, 26);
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
    // The order of this list is the order of the fields on the page, from top to bottom.
    for (QLineEdit *field : {usernameText, passwordText, confirmText}) {
        layout->addWidget(field);
        layout->addSpacing(8);
    }

    // The captcha row (switched off, see hideCaptcha).
    auto *captcha = new QHBoxLayout;
    captchaLabel = new QLabel(tr("验证码"), this);
    captchaField = makeField(this, "captchaField", false);
    ControlStyle::setPlaceholder(captchaField, tr("请输入图片验证码"));
    captchaImage = new QLabel(this);
    captchaImage->setObjectName(QStringLiteral("captchaImage"));
    // reloadCaptcha scales the picture to this fixed size, so the two need no separate constants.
    captchaImage->setFixedSize(90, 34);
    newCaptchaButton = new QPushButton(tr("换一张"), this);
    newCaptchaButton->setProperty("role", QStringLiteral("link"));
    captcha->addWidget(captchaLabel);
    captcha->addWidget(captchaField, 1);
    captcha->addWidget(captchaImage);
    captcha->addWidget(newCaptchaButton);
    layout->addLayout(captcha);
    captchaUnderline = new QWidget(this);
    captchaUnderline->setFixedHeight(1);
    layout->addWidget(captchaUnderline);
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
    agreementButton = new QPushButton(tr("《用户注册协议》"), this);
    agreementButton->setObjectName(QStringLiteral("agreementButton"));
    agreementButton->setProperty("role", QStringLiteral("link"));
    agreementButton->setCursor(Qt::PointingHandCursor);
    ControlStyle::setTitleTextColor(agreementButton, Qt::white);
    agreementRow->addStretch();
    agreementRow->addWidget(agreementText);
    agreementRow->addWidget(agreementButton);
    agreementRow->addStretch();
    layout->addLayout(agreementRow);
    layout->addStretch();

    backButton = new QPushButton(tr("已有账号？返回登录"), this);
    backButton->setObjectName(QStringLiteral("backButton"));
    backButton->setProperty("role", QStringLiteral("link"));
    backButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(backButton, 0, Qt::AlignHCenter);

    connect(registerButton, &QPushButton::clicked, this, &RegistrationPage::signUp);
    // Return submits from the last field only; in the user name and first password fields it does
    // nothing here.
    connect(confirmText, &QLineEdit::returnPressed, this, &RegistrationPage::signUp);
    connect(newCaptchaButton, &QPushButton::clicked, this, &RegistrationPage::reloadCaptcha);
    connect(agreementButton, &QPushButton::clicked, this, &RegistrationPage::openAgreement);
    connect(backButton, &QPushButton::clicked, this, &RegistrationPage::backToLogin);

    hideCaptcha();
}

// Loads the first captcha when the page is first shown, not when it is built, so a user who never
// opens the page causes no request. Spontaneous show events come from the window system, for
// instance when a minimized window is restored, and do not count.
void RegistrationPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || m_captchaAsked)
        return;
    // Set before the request and not reset on failure, so there is one automatic load for the life
    // of the page. The button for a new picture calls reloadCaptcha directly and is not held back
    // by the flag.
    m_captchaAsked = true;
    reloadCaptcha();
}

// Hidden widgets take no room in a layout, so the whole captcha row and its underline collapse.
// The spacing that build() adds below them remains.
void RegistrationPage::hideCaptcha()
{
    for (QWidget *w : std::initializer_list<QWidget *>{captchaImage, newCaptchaButton, captchaField,
                                                       captchaLabel, captchaUnderline})
        w->hide();
}

void RegistrationPage::reloadCaptcha()
{
    // The answer can arrive after the page was destroyed, so the pointer is checked before use.
    // When the request fails or the bytes cannot be read as a picture, the picture already shown
    // stays in place.
    PictureClient::captcha(PictureClient::Request::Post, [self = QPointer<RegistrationPage>(this)](
                                                             bool ok, const QByteArray &bytes) {
        // The picture is fitted into the label without distortion: one of 120 by 40 pixels is
        // scaled by 0.75 to 90 by 30 in the 90 by 34 label.
        QPixmap picture;
        if (self && ok && PictureReader::load(bytes, &picture))
            self->captchaImage->setPixmap(picture.scaled(
                self->captchaImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    });
}

// Hands the three texts to AccountNotices::registerAccount and stores the account once that
// succeeds. No field is checked here; the confirmation is passed along with the password.
void RegistrationPage::signUp()
{
    // Copied now and captured below, so what gets stored is what was submitted, even if the user
    // edits the fields while the request is on its way.
    const QString username = usernameText->text();
    const QString password = passwordText->text();
    // The captcha's text is not sent: the service does not check it.
    AccountNotices::registerAccount(username, password, confirmText->text(),
                                    [self = QPointer<RegistrationPage>(this), username, password] {
                                        // Runs without asking whether the page still exists, so
                                        // the new account is stored even if the page is gone. The
                                        // name has to be stored before backToLogin, since the
                                        // login page fills in the stored name when it is shown.
                                        Settings::setValue(Settings::UserName, username);
                                        // The login page reads the password back once it is kept.
                                        AccountPassword::write(password, [self](bool) {
                                            // Checked only now, after both values were handed to
                                            // storage: from here on the code touches the page
                                            // itself.
                                            if (!self)
                                                return;
                                            // Emptied before the hand-over, so neither password is
                                            // still in the form when the page is shown again.
                                            for (QLineEdit *field :
                                                 {self->usernameText, self->passwordText,
                                                  self->confirmText, self->captchaField})
                                                field->clear();
                                            self->backToLogin();
                                        });
                                    });
}

void RegistrationPage::openAgreement()
{
    // An address that is absent and one that is empty are treated alike: the user gets a notice
    // and no browser is opened.
    const std::optional<QString> agreement = ServicePages::agreement();
    if (agreement && !agreement->isEmpty())
        BrowserOpener::openUrl(*agreement);
    else
        Toast::showText(this, tr("注册协议未获取到"));
}

// Reached from the back button and at the end of a successful sign-up. Going back by the button
// leaves the typed text in the fields.
void RegistrationPage::backToLogin()
{
    Q_EMIT loginRequested();
}
