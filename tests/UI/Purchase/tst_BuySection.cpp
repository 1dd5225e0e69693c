// The buy section inside the main window: the menu shows the package catalogue, the right pane
// the checkout with the catalogue's package priced, the checkout's close control narrows the
// window and buying widens it again; the payment code window stands over the main window.
#include "UI/ShellFixture.h"

#include "UI/Login/AccountNotices.h"
#include "UI/Purchase/CheckoutPage.h"
#include "UI/Purchase/PackageCatalogPage.h"
#include "UI/Purchase/WeChatPayDialog.h"
#include "UI/Shell/CentralWidget.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/PaneStack.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/ModalSession.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Logs in once without the login window, enters the main window and then works the menu, the
// catalogue and the checkout through their own widgets. Each test starts from what the last one
// left: the first opens the buy section and waits for a price, the second closes the checkout and
// buys the year package, the third pays for it. The window size is the measure of which panes are
// open.
class BuySectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void buySectionShowsCatalogueAndCheckout();
    void checkoutClosesAndBuyNowReopens();
    void codeWindowStandsOverTheMainWindow();

private:
    static MainMenu *menu() { return WindowManager::instance().mainMenu(); }
    static PaneStack *right() { return WindowManager::instance().paneStack(); }
    static PackageCatalogPage *catalogue()
    {
        // A missing or deleted section, or one of another class, gives a null pointer here, so the
        // first test verifies both pages before it uses them.
        return qobject_cast<PackageCatalogPage *>(menu()->sections.value(1).data());
    }
    static CheckoutPage *checkout()
    {
        return qobject_cast<CheckoutPage *>(right()->panes.value(1).data());
    }
    static QSize windowSize() { return ShellFixture::mainWindow()->size(); }

    ShellFixture m_fixture;
};

void BuySectionTest::initTestCase()
{
    QVERIFY(m_fixture.start());
    bool done = false;
    // The login ends in a callback, and the main window is entered only after it. Entering sooner
    // would show the account pages without an account.
    AccountNotices::login(QStringLiteral("demo01"), QStringLiteral("demo123456"),
                          [&done] { done = true; });
    QVERIFY(ShellFixture::waitFor([&done] { return done; }));
    WindowManager::instance().enterMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(ShellFixture::mainWindow()));
}

void BuySectionTest::buySectionShowsCatalogueAndCheckout()
{
    QVERIFY(catalogue());
    QVERIFY(checkout());
    menu()->clickButton(MainMenu::BuyTag);
    QCOMPARE(menu()->contentFrame->contentView(), catalogue());
    QCOMPARE(right()->currentIndex(), 1);
    // The amount comes with the service's answer and is waited for; the package name and the
    // account below are read after it.
    QVERIFY(ShellFixture::waitFor(
        [] { return checkout()->payBillLabel->text() == QStringLiteral("¥29"); }));
    QCOMPARE(checkout()->packageNameLabel->text(), catalogue()->planTitleLabel->text());
    QCOMPARE(checkout()->accountLabel->text(), QStringLiteral("demo01"));
    QCOMPARE(windowSize(), MainWindow::withPanesSize());
}

void BuySectionTest::checkoutClosesAndBuyNowReopens()
{
    // Needs the panes left open by the previous test. The size is compared directly, so the window
    // must narrow within this call.
    checkout()->closePane();
    QCOMPARE(windowSize(), MainWindow::menuOnlySize());
    catalogue()->yearPackage();
    catalogue()->buyNowButton->click();
    QCOMPARE(windowSize(), MainWindow::withPanesSize());
    QCOMPARE(right()->currentIndex(), 1);
    // ¥239 belongs to the year package, so the new amount also proves that the choice made while
    // the checkout was closed has reached it.
    QVERIFY(ShellFixture::waitFor(
        [] { return checkout()->payBillLabel->text() == QStringLiteral("¥239"); }));
}

void BuySectionTest::codeWindowStandsOverTheMainWindow()
{
    QWidget *main = ShellFixture::mainWindow();
    QPoint offset;
    bool shown = false;
    QTimer probe;
    probe.setInterval(20);
    // The code window runs modally, so this timer looks at it from inside the event loop, notes
    // its position and closes it. If the modal window holds no WeChatPayDialog the session is
    // stopped, so that the test cannot hang.
    connect(&probe, &QTimer::timeout, this, [&] {
        QWidget *window = ModalSession::modalWindow();
        if (!window)
            return;
        shown = true;
        offset = window->frameGeometry().center() - main->frameGeometry().center();
        probe.stop();
        if (auto *code = window->findChild<WeChatPayDialog *>())
            code->closeButton->click();
        else
            ModalSession::stopModal();
    });
    // Started before paying, because the modal window may hold up the code that follows.
    probe.start();
    checkout()->chooseWeChatPay();
    checkout()->payForOrder();
    QVERIFY(ShellFixture::waitFor([&] { return shown && !ModalSession::isRunning(); }));
    probe.stop();
    // Centres are whole pixels, so a little rounding is allowed: an offset of (1, -1) adds up to 2
    // and passes, (2, 1) adds up to 3 and fails.
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    QVERIFY(main->isVisible());
    QCOMPARE(windowSize(), MainWindow::withPanesSize());
}

QTEST_MAIN(BuySectionTest)
#include "tst_BuySection.moc"
