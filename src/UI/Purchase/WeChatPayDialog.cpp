/*
 * Shows a payment QR code in a modal window and holds the caller until that window is closed.
 * runModal wraps the dialog in a frameless window, sets the picture address and enters the modal
 * run; the first showing starts the fetch, whose callback fills the picture label later. The close
 * button, Escape and the frame's close request lead to closeWindow, which just stops the modal
 * run, so that runModal carries on and destroys the window. The address must be set before the
 * showing, because a dialog makes its request once.
 */
#include "UI/Purchase/WeChatPayDialog.h"

#include "Client/PictureClient.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/PictureReader.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {
constexpr QSize kCodeSize(188, 188);
} // namespace

WeChatPayDialog::WeChatPayDialog(QWidget *parent) : QWidget(parent)
{
    // A plain QWidget subclass paints no style sheet background without this attribute; the object
    // name is what the "#WeChatPayDialog" rule matches.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("WeChatPayDialog"));
    build();
}

bool WeChatPayDialog::isPictureAddress(const QString &text)
{
    // Strict parsing turns malformed text into an invalid URL instead of repairing it, so the
    // check judges the text as it was given.
    return PictureClient::isPictureAddress(QUrl(text, QUrl::StrictMode));
}

void WeChatPayDialog::build()
{
    setStyleSheet(QStringLiteral(
        "#WeChatPayDialog{background:#252b3b;border:1px solid #3b4457;}"
        "#payTitle{font-size:15px;font-weight:bold;color:white;}"
        "#closeButton{background:transparent;border:none;font-size:18px;color:#9aa3b5;"
        "border-radius:11px;}"
        "#closeButton:hover{background:#e0475a;color:white;}"
        "#qrImage{background:white;border-radius:8px;color:#797e87;font-size:12px;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 12, 12, 18);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *logo = new QLabel(this);
    logo->setPixmap(Assets::image(QStringLiteral("微信"), QSize(20, 20)));
    auto *title = new QLabel(tr("微信扫码支付"), this);
    title->setObjectName(QStringLiteral("payTitle"));
    closeButton = new QPushButton(QStringLiteral("×"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setFixedSize(22, 22);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setToolTip(tr("关闭"));
    header->addWidget(logo);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(closeButton, 0, Qt::AlignTop);
    layout->addLayout(header);

    qrImage = new QLabel(this);
    qrImage->setObjectName(QStringLiteral("qrImage"));
    // 188 + 16 gives a 204 pixel square, so a full-size code keeps 8 white pixels on each side,
    // clear of the rounded corners.
    qrImage->setFixedSize(kCodeSize + QSize(16, 16));
    qrImage->setAlignment(Qt::AlignCenter);
    layout->addWidget(qrImage, 0, Qt::AlignHCenter);

    auto *hint = new QLabel(tr("请使用微信扫一扫完成支付"), this);
    hint->setProperty("role", QStringLiteral("muted"));
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    layout->addStretch();

    connect(closeButton, &QPushButton::clicked, this, &WeChatPayDialog::closeWindow);
}

void WeChatPayDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new showing.
    if (event->spontaneous())
        return;
    // The code is fetched once; it is never refreshed while the window stays open.
    if (!m_requested)
        loadImage();
}

void WeChatPayDialog::loadImage()
{
    // Set before the address check, so a refused address also counts as the one request and a
    // later showing does not try again.
    m_requested = true;
    if (!isPictureAddress(imageUrl))
        return;
    m_loading = true;
    qrImage->setText(tr("正在加载二维码…"));
    // Fetched without blocking, so the window can be moved or closed meanwhile.
    QPointer<WeChatPayDialog> self(this);
    PictureClient::picture(QUrl(imageUrl), [self](bool ok, const QByteArray &bytes) {
        // Closing the window destroys the dialog while the fetch may still be running; the guarded
        // pointer is then null and the answer is dropped.
        if (!self)
            return;
        self->m_loading = false;
        QPixmap picture;
        if (!ok || !PictureReader::load(bytes, &picture)) {
            // Takes the loading text away, which leaves an empty white square after a failed fetch
            // or unreadable bytes.
            self->qrImage->clear();
            return;
        }
        // Scaling without smoothing keeps the edges between black and white hard, which a scanner
        // needs. A picture that is not square keeps its shape: 400 x 200 becomes 188 x 94, centred
        // by the label.
        self->qrImage->setPixmap(
            picture.scaled(kCodeSize, Qt::KeepAspectRatio, Qt::FastTransformation));
    });
}

void WeChatPayDialog::closeWindow()
{
    ModalSession::stopModal();
}

void WeChatPayDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

int WeChatPayDialog::runModal(const QString &imageUrl, QWidget *mainWindow)
{
    // One modal window at a time, as for the main window's prompts.
    if (ModalSession::isRunning())
        return -1;
    auto window = std::make_unique<FramelessWindow>();
    auto *content = new WeChatPayDialog(window.get()); // the window owns it
    content->imageUrl = imageUrl;
    window->setObjectName(QStringLiteral("payCodeWindow"));
    window->setMinimizeButtonVisible(false);
    window->setCloseButtonVisible(false);
    window->setContent(content);
    window->setContentSize(windowSize());
    // The frame's own buttons are hidden in favour of the dialog's, but a close request that
    // reaches the frame must still end the modal run.
    connect(window.get(), &FramelessWindow::closeRequested, content, &WeChatPayDialog::closeWindow);
    // Centred on the main window, so the code stands where the subscriber is looking.
    QRect frame;
    if (mainWindow && mainWindow->isVisible())
        frame = mainWindow->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        frame = screen->availableGeometry();
    // A main window at (100, 100) of 951 x 593 has its centre at (575, 396); less half of 284 x
    // 300, the code window goes to (433, 246).
    window->move(frame.center() - QPoint(windowSize().width() / 2, windowSize().height() / 2));
    const int code = ModalSession::runModalForWindow(window.get());
    // The window is closed, not only left; the main window becomes key and main again.
    window.reset();
    // Visibility is asked again because the main window may have been hidden during the modal run,
    // and it should not be activated then.
    if (mainWindow && mainWindow->isVisible()) {
        mainWindow->raise();
        mainWindow->activateWindow();
    }
    return code;
}
