/*
 * Builds four panes up front, hides them and puts one at a time into a content frame. A request
 * arrives as a direct call or as a notification carrying a text index, and both end in showPane,
 * which checks the range and records the index. The picker's signals go straight to the hub's
 * connection, so the connection source must be set before the stack is built.
 */
#include "UI/Shell/PaneStack.h"

#include "Platform/NotificationCenter.h"
#include "UI/Account/OrderHistoryPage.h"
#include "UI/Connection/ConnectionSettingsPage.h"
#include "UI/Connection/LinePickerPane.h"
#include "UI/Purchase/CheckoutPage.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/ContentFrame.h"

#include <QVBoxLayout>

PaneStack::PaneStack(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("PaneStack"));
    build();
}

void PaneStack::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    contentFrame = new ContentFrame(this);
    contentFrame->setObjectName(QStringLiteral("contentFrame"));
    layout->addWidget(contentFrame);

    ConnectionManager *connection = WindowManager::instance().connection();
    auto *picker = new LinePickerPane(contentFrame);
    connect(picker, &LinePickerPane::lineChosen, connection, &ConnectionManager::chooseLine);
    connect(picker, &LinePickerPane::lineConfirmed, connection, &ConnectionManager::connectToLine);
    // The order fixes the indexes: the settings page must stay fourth to match SettingPaneIndex.
    panes = {picker, new CheckoutPage(contentFrame), new OrderHistoryPage(contentFrame),
             new ConnectionSettingsPage(connection, contentFrame)};
    for (QWidget *pane : std::as_const(panes))
        pane->hide();
    showPane(0);
    NotificationCenter::defaultCenter().addObserver(
        this, NotificationNames::ShowRightSplitView,
        [this](const QVariantMap &userInfo) { showPaneFromInfo(userInfo); });
}

void PaneStack::showPaneFromInfo(const QVariantMap &userInfo)
{
    bool ok = false;
    // A missing "index" converts to an empty string, which leaves ok false and the current pane in
    // place.
    const int index = userInfo.value(QStringLiteral("index")).toString().toInt(&ok, 10);
    if (ok && index >= 0 && index < panes.size())
        showPane(index);
}

void PaneStack::showSettingsPane()
{
    showPane(SettingPaneIndex);
}

void PaneStack::showPane(int index)
{
    if (index < 0 || index >= panes.size())
        return;
    m_currentIndex = index;
    contentFrame->setContentView(panes.at(index));
}
