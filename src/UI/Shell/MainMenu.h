// The main menu, the left column of the main window: the user's name and VIP badge, the three
// sections (change IP, buy, personal) and the "more" menu with the application's actions.
#pragma once

#include <QWidget>

#include <QList>
#include <QPointer>

class ContentFrame;
class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;

class MainMenu : public QWidget
{
    Q_OBJECT
public:
    explicit MainMenu(QWidget *parent = nullptr);

    enum Tag { ChangeIPTag = 101, BuyTag = 102, PersonalTag = 103 };

    ContentFrame *contentFrame = nullptr;
    QLabel *changeIpHighlight = nullptr;
    QLabel *buyHighlight = nullptr;
    QLabel *personalHighlight = nullptr;
    QLabel *userNameLabel = nullptr;
    QLabel *vipBadge = nullptr;
    QToolButton *moreButton = nullptr;
    // The three sections by index: the connection page, the package catalogue, the account.
    QList<QPointer<QWidget>> sections;

    // The section buttons, told apart by their tags.
    void clickButton(int tag);
    void selectSection(int index);
    void highlightSection(int index);
    void selectSectionFromInfo(const QVariant &info);
    void showVipFromInfo(const QVariant &info);
    // Pops up the "more" menu under its button.
    void showMoreMenu();
    QMenu *moreMenu();
    void openHomePage();
    void openHelp();
    void checkUpdate();
    void logOut();
    // Narrows the main window to the menu alone.
    void collapseToMenu();

    int selectedIndex() const { return m_selectedIndex; }
    // Whether the account section last opened the settings pane on the right.
    bool settingsShown() const { return m_settingsShown; }
    void setSettingsShown(bool shown) { m_settingsShown = shown; }
    // The build number the update check compares with the service's version.
    static int ownVersion();

protected:
    // Each showing writes the stored user name and the badge.
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QAbstractButton *sectionButton(const QString &title, const QString &icon, int tag);
    void setBadge(bool vip);
    void showSection(QWidget *section);

    int m_selectedIndex = -1;
    bool m_settingsShown = false;
    QPointer<QMenu> m_menu;
};
