/*
 * Shows one pane at a time out of a fixed list on the right of the main window. viewDidLoad
 * creates all panes hidden and shows the first; later the ShowRightSplitView notification or
 * showRightSettingView chooses another by its index.
 */
#include "UI/Main/KRMainRIghtViewController.h"

#include "Platform/NotificationCenter.h"
#include "Platform/Widgets/KRBox.h"
#include "Platform/Widgets/Storyboard.h"
#include "UI/Main/KRNotificationNames.h"
#include "UI/Main/KRPendingPaneViewController.h"

#include <QVBoxLayout>

KR_STORYBOARD_SCREEN("Main", KRMainRIghtViewController)

KRMainRIghtViewController::KRMainRIghtViewController(QWidget *parent) : KRViewController(parent)
{
    setObjectName(QStringLiteral("KRMainRIghtViewController"));
}

// The order is a contract: a pane's position here is the index that notifications carry, and
// SettingPaneIndex has to agree with it.
QStringList KRMainRIghtViewController::paneIdentifiers()
{
    return {QStringLiteral("KRChangeIPRightViewController"),
            QStringLiteral("KRBuyRightViewController"),
            QStringLiteral("KRHomePageRightViewController"),
            QStringLiteral("KRHomePageSettingViewController")};
}

void KRMainRIghtViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    customBox = new KRBox(this);
    customBox->setObjectName(QStringLiteral("customBox"));
    layout->addWidget(customBox);

    const Storyboard &board = Storyboard::named(QStringLiteral("Main"));
    for (const QString &identifier : paneIdentifiers()) {
        KRViewController *pane = board.contains(identifier)
                                     ? board.instantiateAs<KRViewController>(identifier)
                                     : nullptr;
        // A placeholder takes the slot of a pane that cannot be created, so the indexes behind it
        // do not shift: without the second pane the fourth is still at 3.
        if (!pane)
            pane = new KRPendingPaneViewController(identifier);
        pane->setParent(customBox);
        pane->hide();
        viewControllers.append(pane);
    }
    showPane(0);
    NotificationCenter::defaultCenter().addObserver(
        this, KRNotificationNames::ShowRightSplitView,
        [this](const QVariantMap &userInfo) { showRightVC(userInfo); });
}

void KRMainRIghtViewController::showRightVC(const QVariantMap &userInfo)
{
    bool ok = false;
    // Read through text, so both the number 2 and the string "2" select the third pane. A missing
    // index gives an empty text, fails to parse and leaves the current pane.
    const int index = userInfo.value(QStringLiteral("index")).toString().toInt(&ok, 10);
    if (ok && index >= 0 && index < viewControllers.size())
        showPane(index);
}

void KRMainRIghtViewController::showRightSettingView()
{
    showPane(SettingPaneIndex);
}

void KRMainRIghtViewController::showPane(int index)
{
    // showRightSettingView comes here without a check of its own.
    if (index < 0 || index >= viewControllers.size())
        return;
    m_currentIndex = index;
    displayViewControllerWithVc(viewControllers.at(index));
}

void KRMainRIghtViewController::displayViewControllerWithVc(KRViewController *vc)
{
    if (customBox)
        customBox->displayViewController(vc);
}
