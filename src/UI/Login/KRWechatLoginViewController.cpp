/*
 * Shows a login code picture and, on request, checks whether its scene id has been confirmed. url
 * has to be set before the page appears, because viewWillAppear starts the download, and senceID
 * before requestQRCodeLogin, which sends nothing without it. That method makes a single request
 * per call and keeps no timer, so repeating it is up to the caller. A confirmed answer goes
 * through closeWindow and then brings up the login window.
 */
#include "UI/Login/KRWechatLoginViewController.h"

#include "Network/KRLoginModel.h"
#include "Network/NetRequestTool.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/HttpClient.h"
#include "Platform/QSNotification.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Shell/KRLoginWindowController.h"
#include "UI/Shell/KRNotificationNames.h"
#include "UI/Shell/KRPublicMethod.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

KR_STORYBOARD_SCREEN("Login", KRWechatLoginViewController)

KRWechatLoginViewController::KRWechatLoginViewController(QWidget *parent) : KRViewController(parent)
{
    setObjectName(QStringLiteral("KRWechatLoginViewController"));
}

void KRWechatLoginViewController::viewDidLoad()
{
    setStyleSheet(QStringLiteral("#KRWechatLoginViewController{background:#252b3b;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    auto *caption = new QLabel(QStringLiteral("微信扫码登录"), this);
    caption->setAlignment(Qt::AlignCenter);
    codeImage = new QLabel(this);
    codeImage->setObjectName(QStringLiteral("codeImage"));
    // The fixed size also sets the target for viewWillAppear, which scales the picture to
    // codeImage->size().
    codeImage->setFixedSize(120, 120);
    codeImage->setAlignment(Qt::AlignCenter);
    codeImage->setStyleSheet(QStringLiteral("background:white;border-radius:6px;"));
    closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setIcon(Assets::icon(QStringLiteral("wechat_close")));
    closeButton->setIconSize(QSize(44, 32));
    closeButton->setFlat(true);
    layout->addWidget(caption);
    layout->addWidget(codeImage, 0, Qt::AlignHCenter);
    layout->addWidget(closeButton, 0, Qt::AlignHCenter);
    connect(closeButton, &QPushButton::clicked, this, &KRWechatLoginViewController::closeWindow);
}

void KRWechatLoginViewController::viewWillAppear()
{
    // Strict parsing makes a malformed address invalid instead of repairing it. If the address is
    // refused, no request goes out and the code area stays blank.
    const QUrl address(url, QUrl::StrictMode);
    if (!HttpClient::isWebAddress(address))
        return;
    // The picture arrives without holding up the window.
    HttpClient::shared().get(
        address, {},
        [self = QPointer<KRWechatLoginViewController>(this)](const HttpResponse &response) {
            // On a lost page, a failed request or unreadable bytes the label keeps what it showed.
            QPixmap picture;
            if (self && response.ok() && picture.loadFromData(response.body))
                self->codeImage->setPixmap(picture.scaled(
                    self->codeImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        });
}

// Outside a modal run of this window the call does nothing, so requestQRCodeLogin can use it
// without checking first.
void KRWechatLoginViewController::closeWindow()
{
    // Only the modal run of this window is ours to end.
    if (ModalSession::modalWindow() == window())
        ModalSession::stopModal();
}

void KRWechatLoginViewController::requestQRCodeLogin()
{
    if (senceID.isEmpty())
        return;
    NetRequestTool::share().requestWithUrl<KRLoginModel>(
        ServiceEndpoints::url(ServiceEndpoints::WeChatScan),
        QJsonObject{{QStringLiteral("sence_id"), senceID}},
        [self = QPointer<KRWechatLoginViewController>(this)](const KRLoginModel &answer) {
            // A missing code counts as empty and so as not confirmed. Anything but "1" ends
            // quietly here, leaving the window open for the next call.
            if (!self || answer.code.value_or(QString()) != QLatin1String("1"))
                return;
            QSNotification::post(KRNotificationNames::LoginShowHubMsg,
                                 QStringLiteral("扫码登录成功"));
            self->closeWindow();
            // The login window may not exist, in which case only the notice and the closing take
            // place.
            if (KRLoginWindowController *login = KRPublicMethod::share().loginWindow())
                login->showWindow();
        },
        {}, {});
}
