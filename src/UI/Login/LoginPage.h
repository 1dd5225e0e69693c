// The password login page of the login window, with the WeChat QR panel laid over it:
// checks and sends the login, keeps the remember-password choice and opens the main window.
#pragma once

#include <QWidget>

#include <QPointer>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class LoginPage : public QWidget
{
    Q_OBJECT
public:
    explicit LoginPage(QWidget *parent = nullptr);
    ~LoginPage() override;

    QLineEdit *userNameTextField = nullptr;
    QLineEdit *passwordTextField = nullptr;
    QPushButton *forgotPasswordButton = nullptr;
    QCheckBox *rememberButton = nullptr;
    QPushButton *loginButton = nullptr;
    QPushButton *registerButton = nullptr;
    QString sceneId;
    QPointer<QTimer> qrPollTimer;
    QPointer<QWidget> qrPanel;
    QPointer<QLabel> qrImage;
    QPushButton *wechatLoginButton = nullptr;

    // How often the QR login asks whether the code was scanned.
    static constexpr int QrPollIntervalMs = 3000;

    void login();
    void storeRememberChoice();
    void openPasswordReset();
    void requestRegistration();
    // The service's web addresses, kept in the service address store.
    void fetchWebAddresses();
    // Opens a new main window and orders the login window out.
    void enterMainWindow();

    // The QR login.
    void wechatLogin();
    void showWeChatCode();
    void showQrCode(const QString &url, const QByteArray &picture);
    void pollQrLogin();
    void closeQrPanel();
    void cancelQrLogin();

Q_SIGNALS:
    // The user asked for the registration page.
    void registrationRequested();

protected:
    // Each showing fills the stored user name and, when remembered, the password.
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void requestQRCode();
    void confirmedScan(const QJsonValue &retData);
    void stopQrTimer();
    void placeQrPanel();

    QPointer<QWidget> m_qrVeil;
    quint64 m_codeRequest = 0; // the newest code request; older answers are dropped
};
