// The complaint form for a bad line: one of two complaint titles, a description, an optional
// mobile number and the image captcha; sent to the service, which pairs the captcha by cookie.
#pragma once

#include <QWidget>

#include <QString>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

class LineComplaintDialog : public QWidget
{
    Q_OBJECT
public:
    explicit LineComplaintDialog(QWidget *parent = nullptr);

    QPushButton *sendButton = nullptr;  // the send button
    QString lineId;                     // decimal identifier of the line
    QString cityText;                   // city of the line
    QPlainTextEdit *textView = nullptr; // the description (its own scroll view)
    QPlainTextEdit *contentTextView = nullptr;
    QLineEdit *phoneField = nullptr;
    QLineEdit *captchaField = nullptr;
    QLabel *captchaImage = nullptr;
    QCheckBox *connectFailedButton = nullptr;
    QCheckBox *connectSlowButton = nullptr;
    QPushButton *confirmButton = nullptr; // the send button of the layout
    QPushButton *cancelButton = nullptr;
    QLabel *cityName = nullptr;
    QPushButton *newCaptchaButton = nullptr; // hidden: the picture itself takes the click

    void toggleConnectFailed();
    void toggleConnectSlow();
    // The phone check at the end of editing; editing may always end.
    void phoneEditingFinished();
    void sendComplaint();
    // Loads a new captcha picture without blocking; a picture still on its way is dropped.
    void reloadCaptcha();
    void closeWindow();

    // Whether a captcha picture is on its way.
    bool isLoadingCaptcha() const { return m_captchaRequest != 0 && !m_captchaArrived; }

Q_SIGNALS:
    // A captcha picture was shown (true) or could not be loaded (false).
    void captchaLoaded(bool ok);
    // The service took the complaint.
    void complaintSent();

protected:
    // Each showing writes the line's city (set by the opener) and loads a captcha.
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildView();
    QHBoxLayout *buildTitleChoice();
    QHBoxLayout *buildCaptchaRow();
    QHBoxLayout *buildButtons();
    // The title choice: the box just switched on wins; both may be off.
    void titleToggled(QCheckBox *sender, QCheckBox *other);
    void showToast(const QString &text);

    quint64 m_captchaRequest = 0;
    bool m_captchaArrived = false;
    bool m_sending = false;
};
