// The password login page of the login window, with the WeChat QR panel laid over it:
// checks and sends the login, keeps the remember-password choice and opens the main window.
#pragma once

#include "UI/Toolkit/ViewController.h"

#include <QPointer>
#include <QString>

class KRLoginViewControllerDelegate;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class KRLoginViewController : public ViewController
{
    Q_OBJECT
public:
    explicit KRLoginViewController(QWidget *parent = nullptr);
    ~KRLoginViewController() override;

    QLineEdit *userNameTextField = nullptr;
    QLineEdit *passWordTextField = nullptr;
    QPushButton *forgetPassword = nullptr;
    QCheckBox *rememberButton = nullptr;
    KRLoginViewControllerDelegate *delegate = nullptr;
    QPushButton *loginButton = nullptr;
    QPushButton *registerButton = nullptr;
    QString senceID;
    QPointer<QTimer> qrCodeTimer;
    QPointer<QWidget> qrBackView;
    QPointer<QLabel> qrImageView;
    QPushButton *wechatLoginButton = nullptr;

    // How often the QR login asks whether the code was scanned.
    static constexpr int QrPollIntervalMs = 3000;

    void login();
    void setAutoPassword();
    void forgetPas();
    void registerRightNow();
    // The service's web addresses, kept in the service address store.
    void getUrl();
    // Opens a new main window and orders the login window out.
    void loginSuccessJump();

    // The QR login.
    void wechatLogin();
    void showWeChatCode();
    void showWeChatQRCodeWithUrl(const QString &url, const QByteArray &picture);
    void requestQRCodeLogin();
    void closeQRView();
    void quitQRLogin();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void requestQRCode();
    void confirmedScan(const QJsonValue &retData);
    void stopQrTimer();
    void placeQrPanel();

    QPointer<QWidget> m_qrVeil;
    quint64 m_codeRequest = 0; // the newest code request; older answers are dropped
};
