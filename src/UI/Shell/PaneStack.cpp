#include "UI/Shell/PaneStack.h"

#include "Platform/NotificationCenter.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/Storyboard.h"

#include <QVBoxLayout>

STORYBOARD_SCREEN("Main", PaneStack)

PaneStack::PaneStack(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("PaneStack"));
}

QStringList PaneStack::paneIdentifiers()
{
    return {QStringLiteral("LinePickerPane"), QStringLiteral("CheckoutPage"),
            QStringLiteral("OrderHistoryPage"), QStringLiteral("ConnectionSettingsPage")};
}

void PaneStack::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    contentFrame = new ContentFrame(this);
    contentFrame->setObjectName(QStringLiteral("contentFrame"));
    layout->addWidget(contentFrame);

    const Storyboard &board = Storyboard::named(QStringLiteral("Main"));
    for (const QString &identifier : paneIdentifiers()) {
        QWidget *pane = board.instantiateAs<QWidget>(identifier);
        Q_ASSERT(pane); // every pane is part of the program
        pane->setParent(contentFrame);
        pane->hide();
        viewControllers.append(pane);
    }
    showPane(0);
    NotificationCenter::defaultCenter().addObserver(
        this, NotificationNames::ShowRightSplitView,
        [this](const QVariantMap &userInfo) { showPaneFromInfo(userInfo); });
}

void PaneStack::showPaneFromInfo(const QVariantMap &userInfo)
{
    bool ok = false;
    const int index = userInfo.value(QStringLiteral("index")).toString().toInt(&ok, 10);
    if (ok && index >= 0 && index < viewControllers.size())
        showPane(index);
}

void PaneStack::showSettingsPane()
{
    showPane(SettingPaneIndex);
}

void PaneStack::showPane(int index)
{
    if (index < 0 || index >= viewControllers.size())
        return;
    m_currentIndex = index;
    displayViewController(viewControllers.at(index));
}

void PaneStack::displayViewController(QWidget *vc)
{
    if (contentFrame)
        contentFrame->setContentView(vc);
}
