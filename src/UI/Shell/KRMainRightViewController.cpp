/*
 * Holds the panes of the right side and shows one at a time in a single frame. They are created
 * once in viewDidLoad and afterwards only swapped, so a pane keeps its state while another is
 * shown. The menu chooses the pane by posting ShowRightSplitView with an index.
 */
#include "UI/Shell/KRMainRightViewController.h"

#include "Platform/NotificationCenter.h"
#include "UI/Shell/KRNotificationNames.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/Storyboard.h"

#include <QVBoxLayout>

STORYBOARD_SCREEN("Main", KRMainRightViewController)

KRMainRightViewController::KRMainRightViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("KRMainRightViewController"));
}

// The position is the index the menu posts: 0 to 2 match its sections and 3 is the settings, so
// reordering breaks the pairing.
QStringList KRMainRightViewController::paneIdentifiers()
{
    return {QStringLiteral("KRChangeIPRightViewController"),
            QStringLiteral("KRBuyRightViewController"),
            QStringLiteral("KRHomePageRightViewController"),
            QStringLiteral("KRHomePageSettingViewController")};
}

void KRMainRightViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    customBox = new ContentFrame(this);
    customBox->setObjectName(QStringLiteral("customBox"));
    layout->addWidget(customBox);

    const Storyboard &board = Storyboard::named(QStringLiteral("Main"));
    for (const QString &identifier : paneIdentifiers()) {
        ViewController *pane = board.instantiateAs<ViewController>(identifier);
        Q_ASSERT(pane); // every pane is part of the program
        pane->setParent(customBox);
        pane->hide();
        viewControllers.append(pane);
    }
    showPane(0);
    NotificationCenter::defaultCenter().addObserver(
        this, KRNotificationNames::ShowRightSplitView,
        [this](const QVariantMap &userInfo) { showRightVC(userInfo); });
}

// The index arrives as decimal text. A missing or unreadable one, or one past the end such as "4",
// leaves the current pane.
void KRMainRightViewController::showRightVC(const QVariantMap &userInfo)
{
    bool ok = false;
    const int index = userInfo.value(QStringLiteral("index")).toString().toInt(&ok, 10);
    if (ok && index >= 0 && index < viewControllers.size())
        showPane(index);
}

void KRMainRightViewController::showRightSettingView()
{
    showPane(SettingPaneIndex);
}

// Checks the range itself, as it is also called without showRightVC's check; m_currentIndex
// changes only for a valid pane.
void KRMainRightViewController::showPane(int index)
{
    if (index < 0 || index >= viewControllers.size())
        return;
    m_currentIndex = index;
    displayViewControllerWithVc(viewControllers.at(index));
}

void KRMainRightViewController::displayViewControllerWithVc(ViewController *vc)
{
    if (customBox)
        customBox->displayViewController(vc);
}
