/*
 * Builds the line picker and relays what happens in its browser. A line chosen there is stored in
 * chosenLine and signalled on; the confirm button later sends that stored line, while a
 * confirmation made in the browser is passed on directly. The state label follows the VPN
 * manager's status signal, and a session that is no longer logged in clears the stored line.
 */
#include "UI/Connection/LinePickerPane.h"

#include "Network/LoginSession.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "UI/Connection/LineBrowser.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Toast.h"
#include "VPN/VpnManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LinePickerPane::LinePickerPane(QWidget *parent) : QWidget(parent)
{
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("LinePickerPane"));
    build();
}

void LinePickerPane::buildView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 14);
    layout->setSpacing(6);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(20, 0, 20, 0);
    areaTab = new QPushButton(tr("按地区选择"), this);
    areaTab->setObjectName(QStringLiteral("areaTab"));
    areaTab->setFlat(true);
    areaTab->setCursor(Qt::PointingHandCursor);
    tabs->addWidget(areaTab);
    tabs->addStretch(1);
    layout->addLayout(tabs);

    contentFrame = new ContentFrame(this);
    contentFrame->setObjectName(QStringLiteral("contentFrame"));
    // The stretch of 1 gives the frame all height that the tab row and the bottom row leave over.
    layout->addWidget(contentFrame, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(20, 0, 20, 0);
    stateLabel = new QLabel(tr("状态：连接断开"), this);
    stateLabel->setObjectName(QStringLiteral("stateLabel"));
    confirmButton = new QPushButton(tr("连接所选线路"), this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setCursor(Qt::PointingHandCursor);
    confirmButton->setFixedSize(120, 32);
    ControlStyle::setBackgroundColor(confirmButton, QColor(59, 140, 239));
    ControlStyle::setCornerRadius(confirmButton, 16);
    bottom->addWidget(stateLabel);
    bottom->addStretch(1);
    bottom->addWidget(confirmButton);
    layout->addLayout(bottom);

    connect(confirmButton, &QPushButton::clicked, this, &LinePickerPane::confirmChosenLine);
}

void LinePickerPane::build()
{
    // Has to run first: it creates the frame that becomes the browser's parent and the buttons
    // coloured below.
    buildView();
    m_browser = new LineBrowser(contentFrame);
    contentFrame->setContentView(m_browser);
    connect(m_browser, &LineBrowser::lineChosen, this, &LinePickerPane::storeChosenLine);
    // Signal to signal: chosenLine is neither read nor changed on this path.
    connect(m_browser, &LineBrowser::lineConfirmed, this, &LinePickerPane::lineConfirmed);
    for (QPushButton *button : {areaTab, confirmButton})
        ControlStyle::setTitleTextColor(button, Qt::white);
    connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, this,
            [this] { showTunnelState(); });
    // The chosen line was the last account's.
    connect(&LoginSession::share(), &LoginSession::sessionChanged, this, [this] {
        // After a logout the confirm button asks for a line again; while a session is logged in
        // the choice stays.
        if (!LoginSession::share().isLoggedIn())
            chosenLine.reset();
    });
    // A tunnel left up by an earlier run is shown as it is, not as the layout's text.
    if (VpnManager::sharedManager().backend())
        showTunnelState();
}

void LinePickerPane::storeChosenLine(const ServiceLine &line)
{
    // Stored before the signal goes out, so a slot that reads chosenLine already finds the new
    // line.
    chosenLine = line;
    Q_EMIT lineChosen(line);
}

void LinePickerPane::confirmChosenLine()
{
    if (!chosenLine) {
        QWidget *key = FramelessWindow::keyWindow();
        // With no key window the message appears over the window that holds this pane.
        Toast::showText(key ? key : window(), tr("请选择线路"));
        return;
    }
    // The choice is kept after confirming, so another press sends the same line again.
    Q_EMIT lineConfirmed(*chosenLine);
}

std::optional<QString> LinePickerPane::stateText(int status)
{
    // An empty result means "leave the label alone", which differs from an unknown status: going
    // from 3 to 4 keeps the connected text, while 0 or 6 shows the connection as unavailable.
    switch (status) {
    case 1:
        return tr("状态：连接断开");
    case 2:
        return tr("状态：正在连接");
    case 3:
        return tr("状态：已连接");
    case 4:
        return std::nullopt;
    case 5:
        return tr("状态：正在断开连接");
    default:
        return tr("状态：连接不可用");
    }
}

void LinePickerPane::showTunnelState()
{
    const std::optional<QString> text =
        stateText(int(VpnManager::sharedManager().connection().status()));
    if (text)
        stateLabel->setText(*text);
}

void LinePickerPane::closePane()
{
    // The pane does not hide itself; it only posts the request.
    NotificationCenter::defaultCenter().post(NotificationNames::HideRightMainView);
}
