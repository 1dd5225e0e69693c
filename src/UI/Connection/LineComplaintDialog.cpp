/*
 * Collects a complaint about one line and submits it together with a captcha code. The opener sets
 * lineId and cityText after construction, and showing the form copies the city into its label and
 * loads a captcha. sendComplaint checks the inputs in turn, shows a toast for the first that
 * fails, and otherwise passes four reply handlers to the line client. m_sending holds back a
 * second submission while one is under way, and m_captchaRequest tells the latest picture from
 * older ones. closeWindow ends the modal loop when the form's window runs one.
 */
#include "UI/Connection/LineComplaintDialog.h"

#include "Client/LineClient.h"
#include "Client/PictureClient.h"
#include "Network/ReplyEnvelope.h"
#include "Platform/QSNotification.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/PictureReader.h"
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
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// These titles are what is sent. They bypass tr(), so they stay the same when the captions of the
// check boxes are translated.
const QString kConnectFailed = QStringLiteral("连接失败");
const QString kConnectSlow = QStringLiteral("连接速度过慢");

// True as soon as one of 0 to 9 occurs: "a1" passes, "abc" and an empty text do not. The callers
// check the length themselves.
bool containsDigit(const QString &text)
{
    static const QRegularExpression digit(QStringLiteral("[0-9]"),
                                          QRegularExpression::CaseInsensitiveOption);
    return digit.match(text).hasMatch();
}
} // namespace

LineComplaintDialog::LineComplaintDialog(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("LineComplaintDialog"));
    build();
}

void LineComplaintDialog::buildView()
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
    // A second name for the same widget: what build() sets on textView applies to contentTextView.
    textView = contentTextView;
    layout->addWidget(contentTextView, 1);

    phoneField = new QLineEdit(this);
    phoneField->setObjectName(QStringLiteral("phoneField"));
    layout->addWidget(phoneField);

    layout->addLayout(buildCaptchaRow());

    layout->addLayout(buildButtons());

    // clicked is sent for user clicks and not for setChecked, so clearing the other box in
    // titleToggled does not call its handler in turn.
    connect(connectFailedButton, &QCheckBox::clicked, this,
            &LineComplaintDialog::toggleConnectFailed);
    connect(connectSlowButton, &QCheckBox::clicked, this, &LineComplaintDialog::toggleConnectSlow);
    // Sent when the field loses the focus or Return is pressed, not at each key.
    connect(phoneField, &QLineEdit::editingFinished, this,
            &LineComplaintDialog::phoneEditingFinished);
    connect(cancelButton, &QPushButton::clicked, this, &LineComplaintDialog::closeWindow);
    connect(newCaptchaButton, &QPushButton::clicked, this, &LineComplaintDialog::reloadCaptcha);
}

QHBoxLayout *LineComplaintDialog::buildTitleChoice()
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

QHBoxLayout *LineComplaintDialog::buildCaptchaRow()
{
    auto *captcha = new QHBoxLayout;
    captchaField = new QLineEdit(this);
    captchaField->setObjectName(QStringLiteral("captchaField"));
    captchaImage = new QLabel(this);
    captchaImage->setObjectName(QStringLiteral("captchaImage"));
    captchaImage->setFixedSize(90, 30);
    // Stretches a picture of any size to the fixed 90 x 30.
    captchaImage->setScaledContents(true);
    captchaImage->setCursor(Qt::PointingHandCursor);
    captchaImage->setToolTip(tr("看不清？点击换一张"));
    // A QLabel has no clicked signal; eventFilter picks up the mouse release instead.
    captchaImage->installEventFilter(this);
    newCaptchaButton = new QPushButton(this);
    newCaptchaButton->setObjectName(QStringLiteral("newCaptchaButton"));
    // The button takes no room and build() hides it; the user gets a new picture by clicking the
    // image.
    newCaptchaButton->setFixedSize(0, 0);
    captcha->addWidget(captchaField, 1);
    captcha->addWidget(captchaImage);
    captcha->addWidget(newCaptchaButton);
    return captcha;
}

QHBoxLayout *LineComplaintDialog::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    cancelButton = new QPushButton(tr("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    sendButton = new QPushButton(tr("提交"), this);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    // The same button under a second name, so the title colour set on confirmButton in build() is
    // that of sendButton.
    confirmButton = sendButton;
    for (QPushButton *button : {cancelButton, sendButton}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(28);
        ControlStyle::setCornerRadius(button, 4);
    }
    ControlStyle::setBackgroundColor(sendButton, QColor(34, 72, 122));
    ControlStyle::setBackgroundColor(cancelButton, QColor(41, 47, 57));
    buttons->addWidget(cancelButton);
    buttons->addWidget(sendButton);
    return buttons;
}

void LineComplaintDialog::build()
{
    buildView();
    connect(sendButton, &QPushButton::clicked, this, &LineComplaintDialog::sendComplaint);
    // The list mixes push buttons and check boxes; the casts give it the one element type the loop
    // needs.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(confirmButton),
                                    static_cast<QAbstractButton *>(cancelButton),
                                    static_cast<QAbstractButton *>(connectFailedButton),
                                    static_cast<QAbstractButton *>(connectSlowButton)})
        ControlStyle::setTitleTextColor(button, Qt::white);
    ControlStyle::setComplaintPlaceholder(phoneField, tr("请输入手机号"));
    ControlStyle::setComplaintPlaceholder(captchaField, tr("请输入验证码"));
    cityName->setText(cityText);
    newCaptchaButton->setVisible(false);
    // Only the bars are switched off; long text still scrolls with the cursor and the wheel.
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void LineComplaintDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new showing.
    if (event->spontaneous())
        return;
    // The opener sets the city after creating the form.
    cityName->setText(cityText);
    reloadCaptcha();
}

bool LineComplaintDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == captchaImage && event->type() == QEvent::MouseButtonRelease) {
        reloadCaptcha();
        // The release is used up here and does not reach the label.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LineComplaintDialog::reloadCaptcha()
{
    const QUrl url = PictureClient::currentCaptchaAddress();
    // Numbers the requests so that late pictures can be told apart: with request 1 under way, a
    // click makes this 2, and the picture of 1 is dropped. Counting up before the address check
    // also outdates a picture on its way when the new address cannot be used.
    const quint64 request = ++m_captchaRequest;
    // Stands for an outcome of any kind; both failure branches set it to true as well.
    m_captchaArrived = false;
    // QUrl accepts a relative address such as "a/b" as valid, but without a scheme it cannot be
    // fetched, so both are tested.
    if (!url.isValid() || url.scheme().isEmpty()) {
        captchaImage->clear();
        captchaImage->setText(tr("无法加载"));
        m_captchaArrived = true;
        // Sent before this function returns, so a receiver has to be connected before the call.
        Q_EMIT captchaLoaded(false);
        return;
    }
    QPointer<LineComplaintDialog> self(this);
    PictureClient::picture(url, [self, request](bool ok, const QByteArray &bytes) {
        // Only the latest picture counts: its code is the one the service expects.
        if (!self || request != self->m_captchaRequest)
            return;
        self->m_captchaArrived = true;
        QPixmap picture;
        // A download can succeed and still hold bytes that are no picture. Both cases show the
        // retry text, and clicking it comes back here through eventFilter.
        if (ok && PictureReader::load(bytes, &picture)) {
            self->captchaImage->setPixmap(picture);
            Q_EMIT self->captchaLoaded(true);
        } else {
            self->captchaImage->clear();
            self->captchaImage->setText(tr("点击重试"));
            Q_EMIT self->captchaLoaded(false);
        }
    });
}

void LineComplaintDialog::toggleConnectFailed()
{
    titleToggled(connectFailedButton, connectSlowButton);
}

void LineComplaintDialog::toggleConnectSlow()
{
    titleToggled(connectSlowButton, connectFailedButton);
}

void LineComplaintDialog::titleToggled(QCheckBox *sender, QCheckBox *other)
{
    // At most one title stays checked. Unchecking a box leaves the other alone, so both can be
    // off, which sendComplaint turns down.
    if (sender->isChecked())
        other->setChecked(false);
}

void LineComplaintDialog::phoneEditingFinished()
{
    const QString phone = phoneField->text();
    if (!containsDigit(phone) && phone.size() == 11) {
        phoneField->clear();
        showToast(tr("请输入正确手机号"));
    }
}

void LineComplaintDialog::sendComplaint()
{
    // A second press while an answer is awaited would submit the complaint twice.
    if (m_sending)
        return;
    const QString phone = phoneField->text();
    if (!connectFailedButton->isChecked() && !connectSlowButton->isChecked()) {
        showToast(tr("请选择吐槽标题"));
        return;
    }
    // The phone number is optional: an empty text skips this check and the next. "abc" stops here,
    // and "12345" stops at the next one because its length is 5, not 11.
    if (!phone.isEmpty() && !containsDigit(phone)) {
        showToast(tr("请输入正确手机号"));
        return;
    }
    if (!phone.isEmpty() && phone.size() != 11) {
        showToast(tr("请输入正确的手机号"));
        return;
    }
    if (captchaField->text().isEmpty()) {
        showToast(tr("请输入验证码"));
        return;
    }
    // One box is known to be checked at this point and titleToggled keeps it to one, so the failed
    // box being off means the slow one is on.
    const QString title = connectFailedButton->isChecked() ? kConnectFailed : kConnectSlow;
    // Set before the request goes out. Each of the four handlers resets it, otherwise the form
    // could not submit again.
    m_sending = true;
    QPointer<LineComplaintDialog> self(this);
    LineClient::shared().complaint(cityName->text(), contentTextView->toPlainText(), lineId, phone,
                                   title, captchaField->text(),
                                   {[self](const ReplyEnvelope &) {
                                        // Posted before the test of self, so the user hears of the
                                        // success even when the form has been closed meanwhile.
                                        QSNotification::post(NotificationNames::ShowHubMsg,
                                                             tr("吐槽成功"));
                                        if (!self)
                                            return;
                                        self->m_sending = false;
                                        // Sent while the form is still open; closing comes last.
                                        Q_EMIT self->complaintSent();
                                        self->closeWindow();
                                    },
                                    [self](const QString &, const QString &msg) {
                                        if (!self)
                                            return;
                                        self->m_sending = false;
                                        // A refused captcha is spent: the next attempt needs a new
                                        // picture.
                                        self->reloadCaptcha();
                                        self->showToast(msg);
                                    },
                                    [self](const RequestError &error) {
                                        if (!self)
                                            return;
                                        self->m_sending = false;
                                        // Unlike after a refusal the captcha is not reloaded, so
                                        // the user can submit again with the code already typed.
                                        self->showToast(error.localizedDescription());
                                    },
                                    [self](const ReplyEnvelope &) {
                                        // Shows no message and only makes the form ready for
                                        // another try.
                                        if (self)
                                            self->m_sending = false;
                                    }});
}

void LineComplaintDialog::closeWindow()
{
    // Stops the loop only when it belongs to this form's window; otherwise another window's modal
    // loop would be ended. Outside a loop the surrounding window is closed, and a form that is its
    // own window stays open.
    if (ModalSession::isRunning() && ModalSession::modalWindow() == window())
        ModalSession::stopModal();
    else if (window() != this)
        window()->close();
}

void LineComplaintDialog::showToast(const QString &text)
{
    Toast::showText(this, text);
}
