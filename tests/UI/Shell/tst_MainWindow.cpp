// The main window against the reference service: the right pane's window sizes, the pane
// switcher, the menu's sections and tag rules, the update check, and logging out.
#include "UI/ShellFixture.h"

#include "Network/LoginSession.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "Platform/ServiceSettings.h"
#include "UI/Account/AccountOverviewPage.h"
#include "UI/Connection/ConnectionPage.h"
#include "UI/Connection/LineBrowser.h"
#include "UI/Connection/LinePickerPane.h"
#include "UI/Login/AccountNotices.h"
#include "UI/Login/LoginPage.h"
#include "UI/Shell/CentralWidget.h"
#include "UI/Shell/Logout.h"
#include "UI/Shell/LogoutDialog.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/PaneStack.h"
#include "UI/Shell/PromptWindow.h"
#include "UI/Toolkit/BrowserOpener.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/UrlCatcher.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {
// Sends a notification as the shell's own controls do. The tests compare window sizes right after
// this call, so they count on the observers having finished by the time it returns.
void post(const QString &name, const QVariantMap &info = {})
{
    NotificationCenter::defaultCenter().post(name, info);
}
} // namespace

// Drives one running shell against the fixture's service, by posting notifications or calling the
// menu, and reads the result back from the widgets, the recorded posts and the caught addresses.
// Qt Test runs the slots in the order declared here, and that order matters: they share one
// window, so the shown pane, the selected section and the login carry over from one test to the
// next. Tests up to the first logout use the login made in initTestCase; those after it log in
// themselves. A new test must therefore leave the pane shown and the first section selected if it
// goes among the early ones.
class MainWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void windowOpensOnTheChangeIPSection();
    void rightPaneSizes();
    void lineListGrowsWithTheWindow();
    void lineButtonToggles();
    void settingsKeepTheShownFlag();
    void splitViewPicksPanesByIndex_data();
    void splitViewPicksPanesByIndex();
    void sectionButtonsFollowTheTagRules();
    void choseLeftViewSwitchesWithoutOpeningThePane();
    void badgeFollowsIsSuper();
    void moreMenuHasFourItems();
    void helpOpensTheJumpPage();
    void updateCheck_data();
    void updateCheck();
    void collapseKeepsOneMenu();
    void promptIsCentredOnTheMainWindow();
    void logoutEndsTheSessionOnTheService();
    void expiredSessionReturnsToTheLoginWindow();
    void nextAccountStartsWithoutTheLastOnesChoices();
    void closingTheMainWindowAsksFirst();
    // Last: it ends the event loop, and with it the screens.
    void closingTheLoginWindowEndsTheProgram();

private:
    // The shell's parts are looked up on every call instead of being kept in members, so no test
    // holds on to a pointer from before a logout.
    CentralWidget *back() const { return WindowManager::instance().centralWidget(); }
    MainMenu *menu() const { return WindowManager::instance().mainMenu(); }
    PaneStack *right() const { return WindowManager::instance().paneStack(); }
    QSize windowSize() const { return ShellFixture::mainWindow()->size(); }
    bool logIn();

    ShellFixture m_fixture;
    UrlCatcher m_urls;
    // Name and info of the notifications posted since init(), oldest first. Tests use both the
    // count and the order.
    QList<QPair<QString, QVariantMap>> m_posts;
};

// Logs in with the demo account and enters the main window only after the login callback has come.
// It returns false when the callback does not arrive in time or the window is not exposed, so
// callers wrap it in QVERIFY. Waiting for exposure lets them check size and visibility at once.
bool MainWindowTest::logIn()
{
    bool done = false;
    AccountNotices::login(QStringLiteral("demo01"), QStringLiteral("demo123456"),
                          [&done] { done = true; });
    if (!ShellFixture::waitFor([&done] { return done; }))
        return false;
    WindowManager::instance().enterMainWindow();
    return QTest::qWaitForWindowExposed(ShellFixture::mainWindow());
}

// A failed check here makes Qt Test skip all the test functions, so none of them has to check that
// the service is running or that the first login worked.
void MainWindowTest::initTestCase()
{
    QVERIFY(m_fixture.start());
    // From here QDesktopServices::openUrl hands http addresses to m_urls.open instead of starting
    // a browser. The handler is tied to that one scheme; an https address would still go to the
    // platform.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    // Connected before the login, so the login's own notifications are recorded too; init() drops
    // them before the first test.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString &name, const QVariantMap &info) {
                m_posts.append({name, info});
            });
    QVERIFY(logIn());
}

void MainWindowTest::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

// Runs before each test function and again before each data row. It empties only the records, so
// that a count such as "one address opened" covers the current test alone; the window, pane and
// login stay as the last test left them.
void MainWindowTest::init()
{
    ShellFixture::clearToasts();
    m_posts.clear();
    m_urls.urls.clear();
}

// Has to run first, since it checks the state straight after login, before any notification has
// moved the panes.
void MainWindowTest::windowOpensOnTheChangeIPSection()
{
    // The right pane starts shown, on the line picker, with the change-IP section.
    QCOMPARE(windowSize(), QSize(951, 593));
    QVERIFY(back()->arePanesVisible());
    QCOMPARE(menu()->selectedIndex(), 0);
    QCOMPARE(right()->currentIndex(), 0);
    // The assetName property carries the name of the picture shown, which a pixmap alone cannot
    // tell. A section that is not selected has a null pixmap as its highlight.
    QCOMPARE(menu()->changeIpHighlight->property("assetName").toString(),
             QStringLiteral("更换ip－选中"));
    QVERIFY(menu()->buyHighlight->pixmap().isNull());
    QCOMPARE(back()->menuFrame->contentView(), menu());
    QCOMPARE(back()->paneFrame->contentView(), right());
    // There is one pane more than there are sections: panes 0 to 2 belong to the sections of the
    // same index, and pane 3, the settings, is reached without a section of its own.
    QCOMPARE(menu()->sections.size(), 3);
    QCOMPARE(right()->panes.size(), 4);
}

// The height stays at 593 and only the width changes: 347 for the menu alone, 951 with the main
// pane (604 more) and 711 with the settings (364 more). The last post restores the main pane for
// the next test.
void MainWindowTest::rightPaneSizes()
{
    post(QStringLiteral("HideRightMainView"));
    QCOMPARE(windowSize(), QSize(347, 593));
    QVERIFY(!back()->arePanesVisible());
    QVERIFY(!WindowManager::instance().centralWidget()->mainPanesShown());
    post(QStringLiteral("ShowRightMainView"));
    QCOMPARE(windowSize(), QSize(951, 593));
    QVERIFY(back()->arePanesVisible());
    QVERIFY(WindowManager::instance().centralWidget()->mainPanesShown());
    post(QStringLiteral("ShowRightSettingView"));
    QCOMPARE(windowSize(), QSize(711, 593));
    post(QStringLiteral("ShowRightMainView"));
}

void MainWindowTest::lineListGrowsWithTheWindow()
{
    post(QStringLiteral("ShowRightMainView"));
    right()->showPane(0);
    auto *main = qobject_cast<FramelessWindow *>(ShellFixture::mainWindow());
    QVERIFY(main);
    QVERIFY(main->isResizable());
    QCOMPARE(main->minimumSize(), QSize(951, 593));
    QVERIFY(main->maximumWidth() > 2000);
    QWidget *pane = right()->contentFrame->contentView();
    QVERIFY(pane);
    auto *browser = pane->findChild<LineBrowser *>();
    QVERIFY(browser);
    // The table must be on screen before it is measured, or the starting size would be one from
    // before its layout.
    QVERIFY(ShellFixture::waitFor([browser] { return browser->tableView->isVisible(); }));
    const QSize table = browser->tableView->size();
    main->resize(1151, 793);
    // The window grows by 200 each way, from 951x593 to 1151x793. The table has to take at least
    // 150 of that, which leaves 50 for other parts of the layout. The wait gives the layout time
    // to catch up with the resize.
    QVERIFY(ShellFixture::waitFor([browser, table] {
        return browser->tableView->height() >= table.height() + 150 &&
               browser->tableView->width() >= table.width() + 150;
    }));

    // The menu alone keeps its one size; showing the pane again starts from the smallest.
    post(QStringLiteral("HideRightMainView"));
    QVERIFY(!main->isResizable());
    QCOMPARE(main->minimumSize(), main->maximumSize());
    post(QStringLiteral("ShowRightMainView"));
    // The enlarged 1151x793 is not remembered across hiding and showing.
    QCOMPARE(windowSize(), QSize(951, 593));
}

// One notification does both jobs: the first press hides the shown pane and the second brings it
// back. The check at the top guards the starting state, as the sizes would come out swapped if the
// pane were hidden.
void MainWindowTest::lineButtonToggles()
{
    QVERIFY(WindowManager::instance().centralWidget()->mainPanesShown());
    post(QStringLiteral("IPShowRightMainView"));
    QCOMPARE(windowSize(), QSize(347, 593));
    post(QStringLiteral("IPShowRightMainView"));
    QCOMPARE(windowSize(), QSize(951, 593));
    QVERIFY(WindowManager::instance().centralWidget()->mainPanesShown());
}

// mainPanesShown() follows the main pane only. After hiding it is false, and opening the settings
// leaves it false although something is visible at 711 wide. If the settings set it to true, the
// next press would shrink the window to 347 instead of opening it to 951.
void MainWindowTest::settingsKeepTheShownFlag()
{
    post(QStringLiteral("HideRightMainView"));
    post(QStringLiteral("ShowRightSettingView"));
    QCOMPARE(windowSize(), QSize(711, 593));
    QVERIFY(!WindowManager::instance().centralWidget()->mainPanesShown());
    // So the next line-button press shows the pane rather than hiding it.
    post(QStringLiteral("IPShowRightMainView"));
    QCOMPARE(windowSize(), QSize(951, 593));
}

// The index travels as text. Valid values are 0 to 3, so "4" is the first one past the end; it,
// unreadable text and a missing index all end at pane 0.
void MainWindowTest::splitViewPicksPanesByIndex_data()
{
    QTest::addColumn<QVariant>("index");
    QTest::addColumn<int>("shown");
    QTest::newRow("settings") << QVariant(QStringLiteral("3")) << 3;
    QTest::newRow("checkout") << QVariant(QStringLiteral("1")) << 1;
    QTest::newRow("out of range") << QVariant(QStringLiteral("4")) << 0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << 0;
    QTest::newRow("missing") << QVariant() << 0;
}

void MainWindowTest::splitViewPicksPanesByIndex()
{
    QFETCH(QVariant, index);
    QFETCH(int, shown);
    // Starting from pane 0 makes the rows that expect 3 and 1 prove a real switch.
    right()->showPane(0);
    const QSize before = windowSize();
    QVariantMap info;
    // An invalid QVariant stands for the missing row: the key is left out altogether, not sent
    // with an empty value.
    if (index.isValid())
        info.insert(QStringLiteral("index"), index);
    post(QStringLiteral("ShowRightSplitView"), info);
    QCOMPARE(right()->currentIndex(), shown);
    QCOMPARE(right()->contentFrame->contentView(), right()->panes.at(shown).data());
    QCOMPARE(windowSize(), before); // choosing a pane never resizes
}

void MainWindowTest::sectionButtonsFollowTheTagRules()
{
    post(QStringLiteral("ShowRightMainView"));
    menu()->clickButton(MainMenu::BuyTag);
    QCOMPARE(menu()->selectedIndex(), 1);
    QCOMPARE(right()->currentIndex(), 1);
    QCOMPARE(menu()->buyHighlight->property("assetName").toString(), QStringLiteral("购买－选中"));
    QVERIFY(menu()->changeIpHighlight->pixmap().isNull());
    // A section click ends by asking for the main pane, so Buy also opens the pane if it was
    // hidden.
    QCOMPARE(m_posts.last().first, QStringLiteral("ShowRightMainView"));

    // Personal with the settings pane open keeps the settings on the right.
    WindowManager::instance().mainMenu()->setSettingsShown(true);
    // Cleared so that exactly the two posts of the next click are counted: first the pane choice
    // with index "3", then the request for the settings width.
    m_posts.clear();
    menu()->clickButton(MainMenu::PersonalTag);
    QCOMPARE(menu()->selectedIndex(), 2);
    QCOMPARE(right()->currentIndex(), 3);
    QCOMPARE(windowSize(), QSize(711, 593));
    QCOMPARE(m_posts.size(), 2);
    QCOMPARE(m_posts.at(0).second.value(QStringLiteral("index")).toString(), QStringLiteral("3"));
    QCOMPARE(m_posts.at(1).first, QStringLiteral("ShowRightSettingView"));

    // Personal with the pane hidden forgets the settings and shows the records.
    post(QStringLiteral("HideRightMainView"));
    menu()->clickButton(MainMenu::PersonalTag);
    QVERIFY(!WindowManager::instance().mainMenu()->settingsShown());
    QCOMPARE(right()->currentIndex(), 2);
    // With the pane hidden, Personal changes the pane inside but leaves the window at 347.
    QCOMPARE(windowSize(), QSize(347, 593));
    // Puts section 0 and the main pane back for the tests that follow.
    menu()->clickButton(MainMenu::ChangeIPTag);
    QCOMPARE(menu()->selectedIndex(), 0);
    post(QStringLiteral("ShowRightMainView"));
}

void MainWindowTest::choseLeftViewSwitchesWithoutOpeningThePane()
{
    QSNotification::post(QStringLiteral("ChoseLeftView"), 1);
    QCOMPARE(menu()->selectedIndex(), 1);
    QCOMPARE(right()->currentIndex(), 1);
    // This is the difference from clicking the Buy button, which does post ShowRightMainView.
    for (const auto &p : m_posts)
        QVERIFY(p.first != QLatin1String("ShowRightMainView"));
    // Section 1 is still selected at this point on purpose: text that failed to convert and was
    // taken as 0 would jump to section 0 and be noticed.
    QSNotification::post(QStringLiteral("ChoseLeftView"), QStringLiteral("not a number"));
    QCOMPARE(menu()->selectedIndex(), 1);
    QSNotification::post(QStringLiteral("ChoseLeftView"), 0);
    QCOMPARE(menu()->selectedIndex(), 0);
}

void MainWindowTest::badgeFollowsIsSuper()
{
    QSNotification::post(QStringLiteral("ISSuper"), QStringLiteral("0"));
    QCOMPARE(menu()->vipBadge->property("assetName").toString(), QStringLiteral("VIP-none"));
    QSNotification::post(QStringLiteral("ISSuper"), QStringLiteral("1"));
    QCOMPARE(menu()->vipBadge->property("assetName").toString(), QStringLiteral("VIP"));
}

void MainWindowTest::moreMenuHasFourItems()
{
    QMenu *more = menu()->moreMenu();
    QCOMPARE(more->title(), QStringLiteral("Top"));
    QStringList titles;
    for (QAction *action : more->actions()) {
        titles << action->text();
        QVERIFY(!action->icon().isNull());
    }
    // The comparison covers order as well as wording, so moving an entry fails here too.
    QCOMPARE(titles, (QStringList{QStringLiteral("访问主页"), QStringLiteral("使用帮助"),
                                  QStringLiteral("检查更新"), QStringLiteral("退出"),
                                  QStringLiteral("退出程序")}));
    QCOMPARE(more->actions().at(3)->objectName(), QStringLiteral("更多－退出-(1)"));
}

void MainWindowTest::helpOpensTheJumpPage()
{
    menu()->openHelp();
    QCOMPARE(m_urls.urls.size(), 1);
    const QString help = m_urls.urls.first().toString();
    // The failure message prints the redacted address, which keeps the session token out of the
    // test log.
    QVERIFY2(help.contains(QStringLiteral("index.php/api/client/jump_url?action=help&token=")),
             qPrintable(BrowserOpener::redacted(help)));
    QVERIFY(!help.endsWith(QStringLiteral("&token="))); // logged in: the token follows
    menu()->openHomePage();
    QCOMPARE(m_urls.urls.size(), 2);
    QCOMPARE(m_urls.urls.at(1).toString(), ServiceAddressStore::helper().webDomainOrDefault());
}

// The rows are built around the program's own version, so they hold after a version change. With
// an own version of 10, the service announcing 11 alerts, while 10 and 9 do not; "0" and text that
// is not a number count as no update.
void MainWindowTest::updateCheck_data()
{
    const int own = MainMenu::ownVersion();
    QTest::addColumn<QString>("netVersion");
    QTest::addColumn<bool>("alert");
    QTest::newRow("same") << QString::number(own) << false;
    QTest::newRow("newer on the service") << QString::number(own + 1) << true;
    QTest::newRow("older on the service") << QString::number(own - 1) << false;
    QTest::newRow("none announced") << QStringLiteral("0") << false;
    QTest::newRow("not a number") << QStringLiteral("12a") << false;
}

void MainWindowTest::updateCheck()
{
    QFETCH(QString, netVersion);
    QFETCH(bool, alert);
    LoginSession::share().setNetVersion(netVersion);
    menu()->checkUpdate();
    // The sheet is looked up straight after checkUpdate(), which therefore has to return while the
    // sheet is still open. Each row gives either the sheet or the toast, never both.
    auto *sheet =
        ShellFixture::mainWindow()->findChild<QMessageBox *>(QStringLiteral("AlertSheet"));
    QCOMPARE(sheet != nullptr, alert);
    QCOMPARE(ShellFixture::toastsOn(menu()).contains(QStringLiteral("当前已是最新版本")), !alert);
    if (sheet) {
        QCOMPARE(sheet->text(), QStringLiteral("OrvaneIP"));
        QCOMPARE(sheet->informativeText(), QStringLiteral("发现新版本请前往官网更新"));
        // The click must also remove the sheet, because the next row expects to find none under
        // the main window.
        sheet->buttons().first()->click();
        // Dismissing it opens the update page.
        QCOMPARE(m_urls.urls.size(), 1);
        QCOMPARE(m_urls.urls.first().toString(), ServiceSettings::current().updateWebAddress);
    }
}

void MainWindowTest::collapseKeepsOneMenu()
{
    menu()->collapseToMenu();
    // Collapsing uses its own width of 350, not the 347 that HideRightMainView gives.
    QCOMPARE(windowSize(), QSize(350, 593));
    // One menu, and one set of its sections, whatever the window's width.
    QCOMPARE(ShellFixture::mainWindow()->findChildren<MainMenu *>().size(), 1);
    QCOMPARE(ShellFixture::mainWindow()->findChildren<ConnectionPage *>().size(), 1);
    post(QStringLiteral("ShowRightMainView"));
    QCOMPARE(windowSize(), QSize(951, 593));
}

void MainWindowTest::promptIsCentredOnTheMainWindow()
{
    const QRect main(100, 50, 951, 593);
    const QPoint corner = PromptWindow::centredOn(main);
    // The prompt's half size is taken from the centre of the window: 100 + 475.5 - 122.5 = 453
    // across, and 50 + 296.5 - 95 = 251.5 down, which rounds to 252.
    QCOMPARE(corner, QPoint(qRound(100 + 951 * 0.5 - 122.5), qRound(50 + 593 * 0.5 - 95)));
    QCOMPARE(PromptWindow::promptSize(), QSize(245, 190));
}

void MainWindowTest::logoutEndsTheSessionOnTheService()
{
    // The service no longer knows the session: its refusal says the session expired, which
    // brings the login window back as well.
    m_fixture.service()->expireSessions();
    menu()->logOut();
    // The service's answer comes later through the event loop, so the test waits for the session
    // state first and checks the windows after it.
    QVERIFY(ShellFixture::waitFor([] { return !LoginSession::share().isLoggedIn(); }));
    QVERIFY(!ShellFixture::mainWindow()->isVisible());
    QVERIFY(ShellFixture::loginWindow()->isVisible());

    // With a live session the service agrees: back to the login window as a guest.
    QVERIFY(logIn());
    QPointer<QWidget> main = ShellFixture::mainWindow();
    menu()->logOut();
    QVERIFY(ShellFixture::waitFor([] { return !LoginSession::share().session().has_value(); }));
    QVERIFY(ShellFixture::loginWindow()->isVisible());
    QVERIFY(!main->isVisible());
    // The account data of the last login stays.
    QVERIFY(!LoginSession::share().loginInfo().isEmpty());
    // Logged out, the help page carries an empty token.
    m_urls.urls.clear();
    menu()->openHelp();
    QCOMPARE(m_urls.urls.size(), 1);
    // The address ends right after "token=", the reverse of the check made while logged in.
    QVERIFY(m_urls.urls.first().toString().endsWith(QStringLiteral("action=help&token=")));
}

void MainWindowTest::expiredSessionReturnsToTheLoginWindow()
{
    QVERIFY(logIn());
    QWidget *main = ShellFixture::mainWindow();
    // The service forgets every session; the next request of the account overview learns it.
    m_fixture.service()->expireSessions();
    // value(2) gives null when there is no such section, and the cast gives null for another page
    // type, so the check below reports either case instead of crashing.
    auto *overview = qobject_cast<AccountOverviewPage *>(
        WindowManager::instance().mainMenu()->sections.value(2));
    QVERIFY(overview);
    overview->fetchUsage();
    // Nothing here calls for a logout; hiding the main window has to follow from the refused
    // request alone.
    QVERIFY(ShellFixture::waitFor([main] { return !main->isVisible(); }));
    QVERIFY(ShellFixture::loginWindow()->isVisible());
    QVERIFY(!LoginSession::share().isLoggedIn());
    QVERIFY(ShellFixture::toastsOn(ShellFixture::loginWindow())
                .contains(QStringLiteral("登录已过期，请重新登录")));
    auto *login = ShellFixture::loginWindow()->findChild<LoginPage *>();
    QVERIFY(login);
    QCOMPARE(login->userNameTextField->text(), QStringLiteral("demo01"));
}

void MainWindowTest::nextAccountStartsWithoutTheLastOnesChoices()
{
    QVERIFY(logIn());
    auto *picker =
        qobject_cast<LinePickerPane *>(WindowManager::instance().paneStack()->panes.value(0));
    QVERIFY(picker);
    auto *browser = picker->browser();
    QVERIFY(browser);
    // The provinces, cities and lines each arrive from the service in turn. Choosing before a list
    // is filled would find no entry, hence a wait before each step.
    QVERIFY(ShellFixture::waitFor([browser] { return browser->provinceBox->count() > 2; }));
    browser->chooseProvince(browser->provinceBox->findText(QStringLiteral("北京")));
    QVERIFY(ShellFixture::waitFor([browser] { return browser->cityBox->count() > 1; }));
    QVERIFY(ShellFixture::waitFor([browser] { return !browser->lineList().isEmpty(); }));
    browser->clickRow(1);
    QVERIFY(picker->chosenLine.has_value());

    // Logged out and in again: no filter, no clicked row, no chosen line, the first page.
    Logout::returnAfterSessionExpired();
    QVERIFY(!LoginSession::share().isLoggedIn());
    QVERIFY(logIn());
    // The same browser and picker are read after the second login. The panes outlive the logout,
    // so their choices have to be reset explicitly.
    QVERIFY(!browser->chosenProvince);
    QCOMPARE(browser->provinceBox->currentIndex(), 0);
    QCOMPARE(browser->cityBox->count(), 0);
    QCOMPARE(browser->selectedIndex, -1);
    QVERIFY(!picker->chosenLine);
    // The expected line comes from the service itself: the first one on page 1 with no province or
    // city filter.
    const qint64 firstOfAll =
        m_fixture.service()->lines().page(QString(), QString(), 1).lines.first()->id;
    // The list may still hold the lines of the last filter until the new page arrives, so the test
    // waits for the right first id, not just for a list with entries.
    QVERIFY(ShellFixture::waitFor([browser, firstOfAll] {
        const auto &lines = browser->lineList();
        return !lines.isEmpty() && lines.first().id && lines.first().id->toInteger() == firstOfAll;
    }));
}

void MainWindowTest::closingTheMainWindowAsksFirst()
{
    QVERIFY(logIn());
    QWidget *main = ShellFixture::mainWindow();
    // Closing the window blocks in a modal loop until the prompt is answered, so the answer is
    // scheduled beforehand and its timer fires inside that loop. If the logout dialog is not
    // found, the loop is stopped and the size stays unset, so the test fails on the size
    // comparison instead of hanging.
    auto answer = [](bool confirm, QSize *size) {
        QTimer::singleShot(100, [confirm, size] {
            QWidget *prompt = ModalSession::modalWindow();
            auto *quit = prompt ? prompt->findChild<LogoutDialog *>() : nullptr;
            if (!quit) {
                ModalSession::stopModal();
                return;
            }
            *size = prompt->size();
            (confirm ? quit->confirmButton : quit->cancelButton)->click();
        });
    };
    // The window's own close control asks; cancel keeps everything.
    QSize promptSize;
    answer(false, &promptSize);
    // Emitting the signal stands in for pressing the close control. It returns only once the
    // prompt has been answered, so the checks below need no wait.
    Q_EMIT qobject_cast<FramelessWindow *>(main)->closeRequested();
    QCOMPARE(promptSize, QSize(245, 190));
    QVERIFY(main->isVisible());
    QVERIFY(LoginSession::share().session().has_value());

    // Confirm ends the session on the service and here, and the login window comes back.
    promptSize = QSize();
    // The size was reset just before, so the second comparison cannot pass on the value left by
    // the first prompt.
    answer(true, &promptSize);
    Q_EMIT qobject_cast<FramelessWindow *>(main)->closeRequested();
    QCOMPARE(promptSize, QSize(245, 190));
    QVERIFY(!LoginSession::share().session().has_value());
    QVERIFY(ShellFixture::loginWindow()->isVisible());
    QVERIFY(!main->isVisible());
    QVERIFY(!ModalSession::isRunning());
}

void MainWindowTest::closingTheLoginWindowEndsTheProgram()
{
    // Both windows stand, and each refuses the window manager's close: the login window's
    // close control must end the program all the same.
    QVERIFY(logIn());
    WindowManager::instance().showLoginWindow();
    QVERIFY(QTest::qWaitForWindowExposed(ShellFixture::loginWindow()));
    // Only direct children are searched, so a close button of the same name deeper in the window
    // is not picked by mistake.
    auto *close = ShellFixture::loginWindow()->findChild<QAbstractButton *>(
        QStringLiteral("windowCloseButton"), Qt::FindDirectChildrenOnly);
    QVERIFY(close);
    // Queued, not clicked at once: a quit asked for before exec() has started would be lost.
    QTimer::singleShot(0, close, &QAbstractButton::click);
    // Bounded: a refused quit leaves the loop running until this ends it with 3.
    QTimer::singleShot(3000, [] { QCoreApplication::exit(3); });
    // An exit code of 0 means the close control ended the loop; 3 means the time limit did.
    QCOMPARE(QCoreApplication::exec(), 0);
}

// Supplies main() with an application object for the widgets. The include after it is needed
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"
