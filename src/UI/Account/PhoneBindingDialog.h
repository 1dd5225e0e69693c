// The phone-binding form: phone number, picture captcha and SMS code. It asks the service to
// send the code, binds the number, stores it and opens the success window. An overlay asks
// first whether to bind at all.
#pragma once

#include <QWidget>

#include <QPointer>
#include <QtGlobal>

class QHBoxLayout;
class QLabel;
struct RequestError;
class QLineEdit;
class QPushButton;

class PhoneBindingDialog : public QWidget
{
    Q_OBJECT
public:
    explicit PhoneBindingDialog(QWidget *parent = nullptr);

    QLineEdit *phoneNumberTextField = nullptr;
    QLineEdit *captchaField = nullptr;
    QLineEdit *smsCodeField = nullptr;
    QLabel *captchaImage = nullptr;
    QPushButton *confirmButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *sendButton = nullptr;
    QWidget *bindingOffer = nullptr; // deleted once the user chose to bind
    QLabel *titleTextLabel = nullptr;

    // The overlay's answers.
    void acceptOffer();
    void declineOffer();
    void cancelBind();
    void closeForm();
    void closeWindow();
    // Loads a new captcha picture; the window stays responsive while it downloads.
    void reloadCaptcha();
    // Checks the entries and asks the service to send the SMS code.
    void requestSmsCode();
    // Checks the entries and binds the number.
    void confirm();
    // Opens the success window.
    static void showSuccessWindow();

    // The problem with the entries before an SMS request or a binding, or empty when none.
    static QString smsInputProblem(const QString &phone, const QString &captcha);
    static QString bindInputProblem(const QString &phone, const QString &captcha,
                                    const QString &smsCode);

    // How many captcha pictures have arrived (each request's answer loads a new one).
    int captchaPicturesLoaded() const { return m_picturesLoaded; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void buildOverlay();
    QHBoxLayout *buildCaptchaRow();
    QHBoxLayout *buildSmsRow();
    QHBoxLayout *buildButtons();
    // A refusal of the service: the main window's notice, and the same text on the form.
    static void showRefusal(const QPointer<PhoneBindingDialog> &form, const QString &msg);
    // A transport failure: said on the form, which then shows a new captcha.
    static void showError(const QPointer<PhoneBindingDialog> &form, const RequestError &error);

    quint64 m_captchaGeneration = 0;
    int m_picturesLoaded = 0;
};
