// The main menu, the left column of the main window: the user's name and VIP badge, the three
// sections (change IP, buy, personal) and the "more" menu with the application's actions.
#pragma once

#include "UI/Toolkit/ViewController.h"

#include <QList>
#include <QPointer>

class ContentFrame;
class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;

class KRMainLeftViewController : public ViewController
{
    Q_OBJECT
public:
    explicit KRMainLeftViewController(QWidget *parent = nullptr);

    enum Tag { ChangeIPTag = 101, BuyTag = 102, PersonalTag = 103 };

    ContentFrame *customBox = nullptr;
    QLabel *leftButtonBackImg = nullptr;
    QLabel *middleButtonBackImg = nullptr;
    QLabel *rightButtonBackImg = nullptr;
    QLabel *userNameLabel = nullptr;
    QLabel *isVPIImage = nullptr;
    QToolButton *showListButton = nullptr;
    // The three section controllers, by section index.
    QList<QPointer<ViewController>> viewControllers;

    // The section buttons, told apart by their tags.
    void clickButton(int tag);
    void selectIndexButtonWithIndex(int index);
    void showSelectButtonBackViewWithIndex(int index);
    void selectLeftView(const QVariant &info);
    void getIsSuper(const QVariant &info);
    void displayViewControllerWithVc(ViewController *vc);
    // Pops up the "more" menu under its button.
    void showCheckList();
    QMenu *showMenu();
    void gotoMainWeb();
    void userHelp();
    void checkUpdate();
    void loginOut();
    // Narrows the main window to the menu alone.
    void hideRightViewController();

    int selectedIndex() const { return m_selectedIndex; }
    // The build number the update check compares with the service's version.
    static int ownVersion();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    QAbstractButton *sectionButton(const QString &title, const QString &icon, int tag);
    void setBadge(bool vip);

    int m_selectedIndex = -1;
    QPointer<QMenu> m_menu;
};
