// The purchase screens against the reference service: the catalogue's tabs and announcements,
// the checkout's amounts with and without a coupon, the order's parameters, Alipay's cashier
// page handed to the browser and the WeChat Pay code shown in its window.
#include "UI/Connection/CatalogueService.h"

#include "Network/LoginSession.h"
#include "Network/PackageListReply.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "Storage/Settings.h"
#include "UI/Connection/WidgetAlpha.h"
#include "UI/Purchase/CheckoutPage.h"
#include "UI/Purchase/PackageCatalogPage.h"
#include "UI/Purchase/WeChatPayDialog.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/ServiceRetryBanner.h"
#include "UI/UrlCatcher.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// Price queries and orders both go to this address and differ only in req_type, which priceQueries
// and orders use to tell them apart.
const QString kGateway = QStringLiteral("core/bus/gateway");
const QString kPackages = QStringLiteral("api/buy/packages");

// Builds a package that did not come from the service, with its name made from the id:
// package(301, "30") is called 套餐301 and gets the original price 45 and sort 1. Its texts
// therefore differ from the service's own package 301.
Package package(qint64 id, const QString &showPrice, qint64 sort = 1)
{
    Package p;
    p.id = JsonNumber::fromInteger(id);
    p.name = QStringLiteral("套餐%1").arg(id);
    p.desc = QStringLiteral("说明|细则");
    p.show_price = showPrice;
    p.origin_price = QStringLiteral("45");
    p.sort = JsonNumber::fromInteger(sort);
    return p;
}

// Stands in for the catalogue's announcement, so the checkout can be tested without a catalogue
// page. The checkout reacts within the call; only the service's price comes later.
void announce(const Package &p)
{
    QSNotification::post(NotificationNames::PackageInfoNoti, QVariant::fromValue(p));
}

// Tests compare the name of the picture a widget carries instead of its pixels. A widget without
// that property gives an empty string.
QString assetOf(const QWidget *view)
{
    return view->property("assetName").toString();
}
} // namespace

// Works the catalogue and the checkout page by themselves, with no main window around them, and
// reads the requests that m_service recorded. Each test gets a new checkout from init and makes a
// catalogue only if it needs one. The two pages are linked by the announcement alone: selecting a
// package posts it, the checkout takes it, shows a provisional amount and asks the service for the
// real one.
class PurchaseScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void catalogueShowsThreeTabsAndAnnouncesTheSelected();
    void catalogueStepsWithinTheThreeTabs();
    void catalogueKeepsItsTabAcrossAppearances();
    void catalogueIgnoresShortLists();
    void serviceDownIsSaidAndTheCatalogueLoadsOnceItAnswers();
    void descriptionStopsAtTheBar_data();
    void descriptionStopsAtTheBar();

    void provisionalAmount_data();
    void provisionalAmount();
    void backgroundFollowsSort_data();
    void backgroundFollowsSort();
    void priceWithAndWithoutCoupon_data();
    void priceWithAndWithoutCoupon();
    void weChatAccountIsTheOneCredited();
    void refusedCouponKeepsTheAmount();
    void cancelledCouponIsStillSent();
    void onlyTheLatestPriceCounts();
    void orderSendsMoneyAsNull_data();
    void orderSendsMoneyAsNull();
    void payWithoutPackageDoesNothing();
    void alipayOpensTheCashierPage();
    void refusedOrderIsShown();
    void wholeOptionChoosesTheMethod();
    void alipayWithoutBrowserShowsTheAddress();
    void wechatPayShowsTheCode();
    void pictureAddresses_data();
    void pictureAddresses();
    void codeWindowWithoutPicture_data();
    void codeWindowWithoutPicture();

private:
    // Looks at the condition first, so one that already holds costs no time, then lets events run
    // in steps of 10 ms until the service's time limit is over. Answers and timers are handled
    // only while it waits.
    bool waitFor(const std::function<bool()> &condition)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > CatalogueService::WaitMs)
                return false;
            QTest::qWait(10);
        }
        return true;
    }
    QList<Package> announced() const;
    QList<QJsonObject> priceQueries() const;
    QList<QJsonObject> orders() const;

    // Declared before the pages, so the service and the address catcher are still there when the
    // pages are destroyed.
    CatalogueService m_service;
    UrlCatcher m_urls;
    std::unique_ptr<PackageCatalogPage> m_catalogue;
    std::unique_ptr<CheckoutPage> m_checkout;
    // Payloads of the announcements in order, whoever posted them: those a test makes through
    // announce are gathered here too.
    QList<QVariant> m_announcements;
};

void PurchaseScreensTest::initTestCase()
{
    QVERIFY(m_service.start());
    // Logs in before any page exists, because price queries carry the account's name.
    QVERIFY(m_service.login());
    // Addresses opened by the pages end up in m_urls for the whole run; only
    // alipayWithoutBrowserShowsTheAddress takes the handler away for a while.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString &name, const QVariantMap &info) {
                if (name == NotificationNames::PackageInfoNoti)
                    m_announcements << info.value(QStringLiteral("info"));
            });
}

void PurchaseScreensTest::cleanupTestCase()
{
    // m_urls goes with the test object, so Qt must not keep a pointer to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void PurchaseScreensTest::init()
{
    // The page is made and shown before the records are cleared, so anything it does on appearing
    // is not counted against the test.
    m_checkout = std::make_unique<CheckoutPage>();
    m_checkout->resize(604, 593);
    m_checkout->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_checkout.get()));
    m_service.clearPosts();
    m_announcements.clear();
    m_urls.urls.clear();
    clearToasts();
}

void PurchaseScreensTest::cleanup()
{
    // Lets outstanding answers come in while the pages still exist, so that none of them slips
    // into the next test's record.
    QVERIFY(m_service.waitIdle());
    m_catalogue.reset();
    m_checkout.reset();
}

QList<Package> PurchaseScreensTest::announced() const
{
    QList<Package> list;
    for (const QVariant &v : m_announcements)
        list << v.value<Package>();
    return list;
}

// Gives the recorded price queries in the order they were sent, so last() belongs to the latest
// choice.
QList<QJsonObject> PurchaseScreensTest::priceQueries() const
{
    QList<QJsonObject> found;
    for (const QJsonObject &p : m_service.postsTo(kGateway))
        if (p.value(QStringLiteral("req_type")) == QLatin1String("1"))
            found << p;
    return found;
}

// The same addresses as for prices, but with req_type "2": these are the real orders.
QList<QJsonObject> PurchaseScreensTest::orders() const
{
    QList<QJsonObject> found;
    for (const QJsonObject &p : m_service.postsTo(kGateway))
        if (p.value(QStringLiteral("req_type")) == QLatin1String("2"))
            found << p;
    return found;
}

void PurchaseScreensTest::catalogueShowsThreeTabsAndAnnouncesTheSelected()
{
    m_catalogue = std::make_unique<PackageCatalogPage>();
    m_catalogue->resize(347, 430);
    m_catalogue->show();
    QVERIFY(waitFor([this] { return !m_announcements.isEmpty(); }));
    // The announcement makes the checkout ask for a price, so the test waits for that answer as
    // well before it reads the amounts.
    QVERIFY(m_service.waitIdle());

    const QJsonObject sent = m_service.postsTo(kPackages).value(0);
    // The whole object is compared, so an additional parameter would fail the test as well as a
    // missing one. If nothing was sent, value(0) gives an empty object and not a crash.
    QCOMPARE(sent, QJsonObject({{QStringLiteral("pak_origin"), QStringLiteral("3")}}));
    QCOMPARE(m_catalogue->monthTab->text(), QStringLiteral("月卡"));
    QCOMPARE(m_catalogue->seasonTab->text(), QStringLiteral("季卡"));
    QCOMPARE(m_catalogue->yearTab->text(), QStringLiteral("年卡"));
    QCOMPARE(assetOf(m_catalogue->monthTab), QStringLiteral("套餐栏－选中"));
    QVERIFY(assetOf(m_catalogue->seasonTab).isEmpty());
    QCOMPARE(m_catalogue->planTitleLabel->text(), QStringLiteral("月卡"));
    QCOMPARE(m_catalogue->planDescLabel->text(), QStringLiteral("30天不限流量，全部线路任意切换"));
    QCOMPARE(m_catalogue->priceBigLabel->text(), QStringLiteral("¥30"));
    QCOMPARE(m_catalogue->priceDescLabel->text(), QStringLiteral("原价：¥45"));
    // Hidden by transparency: the first tab has nothing before it, so the arrow back is at 0 and
    // the arrow forward at 1.
    QCOMPARE(WidgetAlpha::of(m_catalogue->previousPackageButton), 0.0);
    QCOMPARE(WidgetAlpha::of(m_catalogue->nextPackageButton), 1.0);

    // The checkout takes the announced package and asks for its price at once.
    QCOMPARE(announced().size(), 1);
    QCOMPARE(announced().first().id->toInteger(), 301);
    QCOMPARE(m_checkout->packageNameLabel->text(), QStringLiteral("月卡"));
    // The package's own price stays at ¥30 in this label, while the amount to pay below is one
    // yuan less, because Alipay is the method chosen at the start.
    QCOMPARE(m_checkout->moneyLabel->text(), QStringLiteral("¥30"));
    QCOMPARE(m_checkout->originLabel->text(), QStringLiteral("原价：¥45"));
    QCOMPARE(m_checkout->payBillLabel->text(), QStringLiteral("¥29"));
    QCOMPARE(priceQueries().value(0).value(QStringLiteral("pak_id")), QStringLiteral("301"));

    // Buying opens the checkout pane.
    QSignalSpy posts(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    m_catalogue->buyNowButton->click();
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().first().toString(), NotificationNames::ShowRightMainView);
}

void PurchaseScreensTest::catalogueStepsWithinTheThreeTabs()
{
    m_catalogue = std::make_unique<PackageCatalogPage>();
    m_catalogue->show();
    QVERIFY(waitFor([this] { return !m_announcements.isEmpty(); }));
    // The announcement of the first load is dropped, so the counts below include only what the
    // steps cause.
    m_announcements.clear();

    // Previous on the first tab changes nothing and announces nothing.
    m_catalogue->previousPackageButton->click();
    QCOMPARE(m_catalogue->selectedTab, 1);
    QVERIFY(m_announcements.isEmpty());

    // Tabs count from 1: two steps lead from 1 over 2 to 3, and each one announces its package,
    // 302 and then 303.
    m_catalogue->nextPackage();
    m_catalogue->nextPackage();
    QCOMPARE(m_catalogue->selectedTab, 3);
    QCOMPARE(announced().size(), 2);
    QCOMPARE(announced().last().id->toInteger(), 303);
    QCOMPARE(m_catalogue->planTitleLabel->text(), QStringLiteral("年卡"));
    QCOMPARE(assetOf(m_catalogue->yearTab), QStringLiteral("套餐栏－选中"));
    QVERIFY(assetOf(m_catalogue->monthTab).isEmpty());
    QCOMPARE(WidgetAlpha::of(m_catalogue->previousPackageButton), 1.0);
    QCOMPARE(WidgetAlpha::of(m_catalogue->nextPackageButton), 0.0);

    // Next on the last tab: nothing again.
    m_catalogue->nextPackage();
    // The tab stays and the count of announcements remains 2, so a step beyond the end does not
    // announce the last package again.
    QCOMPARE(m_catalogue->selectedTab, 3);
    QCOMPARE(announced().size(), 2);

    // A tab button selects its package directly.
    m_catalogue->seasonTab->click();
    QCOMPARE(m_catalogue->selectedTab, 2);
    QCOMPARE(announced().last().id->toInteger(), 302);
    QCOMPARE(m_checkout->package->id->toInteger(), 302);
    // The season card costs 75, and one yuan less with Alipay gives 74.
    QVERIFY(waitFor([this] { return m_checkout->payBillLabel->text() == QStringLiteral("¥74"); }));
}

void PurchaseScreensTest::catalogueKeepsItsTabAcrossAppearances()
{
    m_catalogue = std::make_unique<PackageCatalogPage>();
    m_catalogue->show();
    QVERIFY(waitFor([this] { return !m_announcements.isEmpty(); }));
    m_catalogue->seasonPackage();
    // Waits before clearing, so that requests still under way cannot be taken for those of the
    // second appearance.
    QVERIFY(m_service.waitIdle());
    m_catalogue->hide();
    m_service.clearPosts();
    m_announcements.clear();

    // Every appearance reloads the list and announces the tab that was selected.
    m_catalogue->show();
    QVERIFY(waitFor([this] { return !m_announcements.isEmpty(); }));
    // Exactly one load for one appearance; the tab itself is kept by the page and not by the
    // service.
    QCOMPARE(m_service.postsTo(kPackages).size(), 1);
    QCOMPARE(m_catalogue->selectedTab, 2);
    QCOMPARE(announced().last().id->toInteger(), 302);
    QCOMPARE(m_catalogue->planTitleLabel->text(), QStringLiteral("季卡"));
}

void PurchaseScreensTest::serviceDownIsSaidAndTheCatalogueLoadsOnceItAnswers()
{
    // Paused before the catalogue exists, so its very first load fails and the banner appears.
    m_service.service()->pause();
    m_catalogue = std::make_unique<PackageCatalogPage>();
    m_catalogue->show();
    QVERIFY(waitFor([this] { return m_catalogue->serviceBanner->isVisible(); }));
    QCOMPARE(m_catalogue->serviceBanner->text(), QStringLiteral("无法连接服务，请检查网络后重试"));
    QVERIFY(m_announcements.isEmpty());

    // A price query while the service is down says the same, in Chinese.
    announce(package(301, QStringLiteral("30")));
    QVERIFY(waitFor([] { return !toastMessages().isEmpty(); }));
    // A single message: the catalogue's own failure stands in its banner and does not come as a
    // toast, so this one belongs to the price query.
    QCOMPARE(toastMessages(), QStringList{QStringLiteral("无法连接服务，请检查网络后重试")});
    // Without an answer the provisional amount remains, 30 less one yuan.
    QCOMPARE(m_checkout->payBillLabel->text(), QStringLiteral("¥29"));
    // The package announced by hand above was gathered too; if it stayed, the wait after the
    // service resumes would end at once.
    m_announcements.clear();

    // Once the service answers, the pending load is made again without the user.
    QVERIFY(m_service.service()->resume());
    QVERIFY(waitFor([this] { return !m_announcements.isEmpty(); }));
    QVERIFY(!m_catalogue->serviceBanner->isVisible());
    QCOMPARE(m_catalogue->planTitleLabel->text(), QStringLiteral("月卡"));
}

void PurchaseScreensTest::catalogueIgnoresShortLists()
{
    // The page is not shown here, so no list is loaded over the packages put in by hand.
    m_catalogue = std::make_unique<PackageCatalogPage>();
    // The text that stands before anything is loaded; with a list that is too short it must
    // remain.
    const QString placeholder = m_catalogue->planTitleLabel->text();

    // Two packages: nothing is shown and nothing announced, however the tabs are pressed.
    m_catalogue->packages =
        QList<Package>{package(1, QStringLiteral("10")), package(2, QStringLiteral("20"))};
    m_catalogue->refreshView();
    m_catalogue->nextPackage();
    m_catalogue->yearPackage();
    QCOMPARE(m_catalogue->planTitleLabel->text(), placeholder);
    QVERIFY(m_announcements.isEmpty());

    // Four packages: the fourth is never reachable.
    m_catalogue->selectedTab = 1;
    m_catalogue->packages =
        QList<Package>{package(1, QStringLiteral("10")), package(2, QStringLiteral("20")),
                       package(3, QStringLiteral("30")), package(4, QStringLiteral("40"))};
    m_catalogue->refreshView();
    // Five presses are more than the list could need: the tab goes 1, 2, 3 and then stays, and the
    // fourth package is never announced.
    for (int i = 0; i < 5; ++i)
        m_catalogue->nextPackage();
    QCOMPARE(m_catalogue->selectedTab, 3);
    QCOMPARE(announced().last().id->toInteger(), 3);
    for (const Package &p : announced())
        QVERIFY(p.id->toInteger() != 4);
}

void PurchaseScreensTest::descriptionStopsAtTheBar_data()
{
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("shown");
    QTest::newRow("two parts") << QStringLiteral("不限流量|适合短期") << QStringLiteral("不限流量");
    QTest::newRow("no bar") << QStringLiteral("不限流量") << QStringLiteral("不限流量");
    // The text is cut at the first bar, so the middle part is dropped as well and not only the
    // last one.
    QTest::newRow("three parts") << QStringLiteral("a|b|c") << QStringLiteral("a");
    // With nothing in front of the bar, the description is empty and not the part behind it.
    QTest::newRow("bar first") << QStringLiteral("|b") << QString();
}

void PurchaseScreensTest::descriptionStopsAtTheBar()
{
    QFETCH(QString, desc);
    QFETCH(QString, shown);
    QCOMPARE(PackageCatalogPage::descriptionOf(desc), shown);
}

void PurchaseScreensTest::provisionalAmount_data()
{
    QTest::addColumn<QString>("showPrice");
    QTest::addColumn<QString>("payType");
    QTest::addColumn<QString>("amount");
    // Written as every amount is: "¥", the yuan, decimals only when there are any.
    QTest::newRow("whole, Alipay") << "30"
                                   << "Ali"
                                   << "¥29";
    QTest::newRow("whole, WeChat") << "30"
                                   << "WeChat"
                                   << "¥30";
    QTest::newRow("half, WeChat") << "29.5"
                                  << "WeChat"
                                  << "¥29.5";
    QTest::newRow("half, Alipay") << "30.5"
                                  << "Ali"
                                  << "¥29.5";
    QTest::newRow("tenth, WeChat") << "0.1"
                                   << "WeChat"
                                   << "¥0.1";
    QTest::newRow("fen, Alipay") << "29.90"
                                 << "Ali"
                                 << "¥28.9";
    // A price that cannot be read as a number gives an empty text, not an amount calculated from
    // zero.
    QTest::newRow("not a number") << "三十"
                                  << "Ali"
                                  << "";
}

void PurchaseScreensTest::provisionalAmount()
{
    QFETCH(QString, showPrice);
    QFETCH(QString, payType);
    QFETCH(QString, amount);
    QCOMPARE(CheckoutPage::provisionalAmount(showPrice, payType), amount);
}

// Sorts 1 and 2 share one picture; 3 and a package without a sort get the other. The table holds
// plain numbers, so -1 marks the missing sort.
void PurchaseScreensTest::backgroundFollowsSort_data()
{
    QTest::addColumn<int>("sort");
    QTest::addColumn<QString>("picture");
    QTest::newRow("sort 1") << 1 << "月bg";
    QTest::newRow("sort 2") << 2 << "月bg";
    QTest::newRow("sort 3") << 3 << "年bg";
    QTest::newRow("no sort") << -1 << "年bg";
}

void PurchaseScreensTest::backgroundFollowsSort()
{
    QFETCH(int, sort);
    QFETCH(QString, picture);
    Package p = package(301, QStringLiteral("30"));
    // Turns the table's negative mark into an absent value, which is what the checkout receives
    // when a package has no sort.
    p.sort = sort < 0 ? std::nullopt : std::optional<JsonNumber>(JsonNumber::fromInteger(sort));
    announce(p);
    QCOMPARE(assetOf(m_checkout->backgroundImage), picture);
    // The name alone would also match if the picture could not be loaded, so the pixmap is checked
    // too.
    QVERIFY(!m_checkout->backgroundImage->pixmap().isNull());
}

// Amounts calculated by the service. Package 301 costs 30: less one yuan with Alipay 29, with
// ORVANE5 24. Package 302 costs 75 and ORVANE10 with WeChat leaves 65. HALFYEAR halves the year's
// 240 to 120 before the yuan comes off, giving 119.
void PurchaseScreensTest::priceWithAndWithoutCoupon_data()
{
    QTest::addColumn<qint64>("pakId");
    QTest::addColumn<QString>("coupon");
    QTest::addColumn<bool>("wechat");
    QTest::addColumn<QString>("amount");
    QTest::newRow("month, Alipay") << qint64(301) << "" << false << "¥29";
    QTest::newRow("month, WeChat") << qint64(301) << "" << true << "¥30";
    QTest::newRow("ORVANE5, Alipay") << qint64(301) << "ORVANE5" << false << "¥24";
    QTest::newRow("ORVANE10, WeChat") << qint64(302) << "ORVANE10" << true << "¥65";
    QTest::newRow("HALFYEAR on the year") << qint64(303) << "HALFYEAR" << false << "¥119";
}

void PurchaseScreensTest::priceWithAndWithoutCoupon()
{
    QFETCH(qint64, pakId);
    QFETCH(QString, coupon);
    QFETCH(bool, wechat);
    QFETCH(QString, amount);
    if (wechat)
        m_checkout->wechatButton->click();
    // Without a click the page stands on Alipay, so the rows that do not ask for WeChat test the
    // initial choice.
    QCOMPARE(m_checkout->payType, wechat ? QStringLiteral("WeChat") : QStringLiteral("Ali"));
    QCOMPARE(assetOf(m_checkout->wechatTipLabel), wechat ? "单选" : "单选－未选中");
    QCOMPARE(assetOf(m_checkout->aliHint), wechat ? "单选－未选中" : "单选");
    // Filled in before the announcement, since the query that the announcement starts takes the
    // code from this field.
    m_checkout->couponTextField->setText(coupon);
    // The shown price is 30 for every row, even for packages 302 and 303. An amount such as ¥65
    // can therefore come only from the service's answer.
    announce(package(pakId, QStringLiteral("30")));
    QVERIFY(m_service.waitIdle());
    QCOMPARE(m_checkout->payBillLabel->text(), amount);

    const QJsonObject sent = priceQueries().last();
    // Every value is text, the flag and the number included. The complete object is compared, so a
    // change of any parameter shows up here.
    const QJsonObject expected{
        {QStringLiteral("username"), QStringLiteral("demo01")},
        {QStringLiteral("req_type"), QStringLiteral("1")},
        {QStringLiteral("pak_id"), QString::number(pakId)},
        {QStringLiteral("exec_type"), QStringLiteral("add_time")},
        {QStringLiteral("balance_flag"), QStringLiteral("false")},
        {QStringLiteral("num"), QStringLiteral("1")},
        {QStringLiteral("terminal_type"), QStringLiteral("ios")},
        {QStringLiteral("add_terminal"), QStringLiteral("0")},
        {QStringLiteral("coupon"), coupon},
    };
    QCOMPARE(sent, expected);
    QVERIFY(toastMessages().isEmpty());
}

void PurchaseScreensTest::weChatAccountIsTheOneCredited()
{
    // After a QR login the stored WeChat name is the account shown and sent.
    const QString earlierName = Settings::text(Settings::WeChatName);
    Settings::setValue(Settings::WeChatName, QStringLiteral("微信用户wx01"));
    LoginSession::share().setIsWeChatLogin(true);
    announce(package(301, QStringLiteral("30")));
    // The result is kept and verified only after the settings have been restored.
    const bool idle = m_service.waitIdle();
    LoginSession::share().setIsWeChatLogin(false);
    Settings::setValue(Settings::WeChatName, earlierName);
    QVERIFY(idle);
    QCOMPARE(m_checkout->accountLabel->text(), QStringLiteral("微信用户wx01"));
    QVERIFY(!priceQueries().isEmpty());
    QCOMPARE(priceQueries().last().value(QStringLiteral("username")).toString(),
             QStringLiteral("微信用户wx01"));
    clearToasts();
}

void PurchaseScreensTest::refusedCouponKeepsTheAmount()
{
    m_checkout->couponTextField->setText(QStringLiteral("NOSUCHCODE"));
    announce(package(301, QStringLiteral("30")));
    // Before the answer the package's own price stands, one yuan less with Alipay.
    QCOMPARE(m_checkout->payBillLabel->text(), QStringLiteral("¥29"));
    QVERIFY(waitFor([] { return !toastMessages().isEmpty(); }));
    QCOMPARE(toastMessages(), QStringList{QStringLiteral("优惠券无效或已过期")});
    QCOMPARE(m_checkout->payBillLabel->text(), QStringLiteral("¥29"));
    // The toast is a child of the checkout page, so the refusal is seen where the code was typed.
    QVERIFY(!m_checkout->findChildren<Toast *>().isEmpty());
}

// Cancelling closes the entry but does not empty the field. The code typed there goes on being
// sent, with the next price query as well as with the order.
void PurchaseScreensTest::cancelledCouponIsStillSent()
{
    announce(package(301, QStringLiteral("30")));
    QVERIFY(m_service.waitIdle());
    // Panel and button take turns by transparency: when one is at 1 the other is at 0.
    QCOMPARE(WidgetAlpha::of(m_checkout->couponPanel), 0.0);
    m_checkout->useCouponButton->click();
    QCOMPARE(WidgetAlpha::of(m_checkout->couponPanel), 1.0);
    QCOMPARE(WidgetAlpha::of(m_checkout->useCouponButton), 0.0);
    QTest::keyClicks(m_checkout->couponTextField, QStringLiteral("ORVANE5"));
    m_checkout->cancelButton->click();
    QCOMPARE(WidgetAlpha::of(m_checkout->couponPanel), 0.0);
    QCOMPARE(WidgetAlpha::of(m_checkout->useCouponButton), 1.0);

    // Changing the method starts a new price query and so shows what the cancelled field still
    // sends: 30 less 5 is 25 with WeChat.
    m_checkout->chooseWeChatPay();
    QVERIFY(m_service.waitIdle());
    QCOMPARE(priceQueries().last().value(QStringLiteral("coupon")), QStringLiteral("ORVANE5"));
    QCOMPARE(m_checkout->payBillLabel->text(), QStringLiteral("¥25"));
    m_checkout->chooseAlipay();
    QVERIFY(m_service.waitIdle());
    m_checkout->buyNowButton->click();
    QVERIFY(m_service.waitIdle());
    QCOMPARE(orders().size(), 1);
    QCOMPARE(orders().first().value(QStringLiteral("coupon")), QStringLiteral("ORVANE5"));
}

void PurchaseScreensTest::onlyTheLatestPriceCounts()
{
    // Answers may come back in any order; the amount always belongs to the last choice.
    announce(package(301, QStringLiteral("30")));
    m_checkout->chooseWeChatPay();
    announce(package(303, QStringLiteral("240"), 3));
    m_checkout->chooseAlipay();
    QVERIFY(m_service.waitIdle());
    // Each of the four choices sends its own query: 301 with Alipay, 301 with WeChat, 303 with
    // WeChat, 303 with Alipay. Only the last counts, and 240 less one yuan is 239.
    QCOMPARE(priceQueries().size(), 4);
    QCOMPARE(m_checkout->payBillLabel->text(), QStringLiteral("¥239"));

    // A refusal of a code that is no longer in the field says nothing about the current one.
    m_checkout->couponTextField->setText(QStringLiteral("NOSUCHCODE"));
    // Asks with the bad code and at once again with a good one, so the refusal arrives when the
    // field already holds HALFYEAR and must raise no toast.
    m_checkout->confirmCoupon();
    m_checkout->couponTextField->setText(QStringLiteral("HALFYEAR"));
    m_checkout->confirmCoupon();
    QVERIFY(m_service.waitIdle());
    QCOMPARE(priceQueries().size(), 6);
    QCOMPARE(m_checkout->payBillLabel->text(), QStringLiteral("¥119"));
    QVERIFY(toastMessages().isEmpty());
}

void PurchaseScreensTest::orderSendsMoneyAsNull_data()
{
    QTest::addColumn<QString>("coupon");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("ordered");
    // A refused coupon leaves the provisional amount, and the purchase stops at its price; a
    // priced one shows the service's amount, and the order names none (the service computes it).
    QTest::newRow("fractional amount") << "NOSUCHCODE"
                                       << "¥28.5" << false;
    QTest::newRow("service amount") << ""
                                    << "¥29" << true;
}

void PurchaseScreensTest::orderSendsMoneyAsNull()
{
    QFETCH(QString, coupon);
    QFETCH(QString, amount);
    QFETCH(bool, ordered);
    m_checkout->couponTextField->setText(coupon);
    // The shown price of 29.5 is not what the service charges. Refused, the provisional ¥28.5
    // stays; priced, it gives way to the service's ¥29, so the two sources can be told apart.
    announce(package(301, QStringLiteral("29.5")));
    QVERIFY(m_service.waitIdle());
    QCOMPARE(m_checkout->payBillLabel->text(), amount);
    // Counted before paying, because the announcement has already sent one query of its own.
    const int queries = priceQueries().size();
    m_checkout->payForOrder();
    QVERIFY(m_service.waitIdle());
    // The purchase asks for the price of the moment first.
    QCOMPARE(priceQueries().size(), queries + 1);
    QCOMPARE(orders().size(), ordered ? 1 : 0);
    if (!ordered)
        return;
    const QJsonObject order = orders().first();
    // The key has to be present with the value null; leaving it out is a different message to the
    // service, so both are checked.
    QVERIFY(order.contains(QStringLiteral("money")));
    QVERIFY(order.value(QStringLiteral("money")).isNull());
    QCOMPARE(order.value(QStringLiteral("balance_flag")), QJsonValue(QStringLiteral("false")));
    QCOMPARE(order.value(QStringLiteral("pak_id")), QJsonValue(QStringLiteral("301")));
    QCOMPARE(order.value(QStringLiteral("coupon")), QJsonValue(coupon));
}

void PurchaseScreensTest::payWithoutPackageDoesNothing()
{
    m_checkout->buyNowButton->click();
    QTest::qWait(50);
    // Looks at all recorded posts, not just orders: without a package not even a price is asked
    // for.
    QVERIFY(m_service.posts.isEmpty());
    QVERIFY(m_urls.urls.isEmpty());
}

void PurchaseScreensTest::alipayOpensTheCashierPage()
{
    announce(package(301, QStringLiteral("30")));
    QVERIFY(m_service.waitIdle());
    m_checkout->buyNowButton->click();
    // A second press while the order is on its way makes no second order.
    m_checkout->payForOrder();
    QVERIFY(waitFor([this] { return !m_urls.urls.isEmpty(); }));
    QVERIFY(m_service.waitIdle());
    QCOMPARE(orders().size(), 1);
    QCOMPARE(m_urls.urls.size(), 1);
    // The button can be pressed again once the order is through, so the lock against a second
    // press does not outlast the payment.
    QVERIFY(m_checkout->buyNowButton->isEnabled());

    const QUrl page = m_urls.urls.first();
    const QString base = m_service.service()->baseAddress();
    QVERIFY(page.toString().startsWith(base + QStringLiteral("api/orv/mac_ali?order=")));
    // The order number is taken out of the address and looked up at the service, which proves that
    // the page belongs to an order that was really made.
    const QString order = QUrlQuery(page).queryItemValue(QStringLiteral("order"));
    QVERIFY(m_service.service()->orders().order(order));

    // The address is the service's own cashier page of that order.
    HttpResponse answer;
    bool done = false;
    // The answer comes through a callback, so it is copied out and the flag is waited for before
    // it is read.
    HttpClient::shared().get(page, {}, [&](const HttpResponse &r) {
        answer = r;
        done = true;
    });
    QVERIFY(waitFor([&done] { return done; }));
    QVERIFY(answer.ok());
    const QString html = QString::fromUtf8(answer.body);
    QVERIFY(html.contains(QStringLiteral("支付宝收银台")));
    QVERIFY(html.contains(order));
}

void PurchaseScreensTest::refusedOrderIsShown()
{
    // A refused coupon, the entry cancelled (its code stays), then pay: the purchase is refused
    // at its price for the same code, no order is made, and the user reads why.
    announce(package(301, QStringLiteral("30")));
    m_checkout->useCouponButton->click();
    QTest::keyClicks(m_checkout->couponTextField, QStringLiteral("NOSUCHCODE"));
    m_checkout->couponConfirmButton->click();
    // The refusal of the confirmed code must have arrived before the toasts are cleared, or it
    // could be mistaken for the one that the purchase raises.
    QVERIFY(m_service.waitIdle());
    m_checkout->cancelButton->click();
    clearToasts();
    m_checkout->buyNowButton->click();
    QVERIFY(m_service.waitIdle());
    QCOMPARE(orders().size(), 0);
    QVERIFY(m_urls.urls.isEmpty());
    // No code window may open for a purchase that was refused.
    QVERIFY(!ModalSession::isRunning());
    QVERIFY(waitFor([] { return !toastMessages().isEmpty(); }));
    QCOMPARE(toastMessages(), QStringList{QStringLiteral("优惠券无效或已过期")});
    QVERIFY(m_checkout->buyNowButton->isEnabled());
}

void PurchaseScreensTest::wholeOptionChoosesTheMethod()
{
    // The radio mark of WeChat Pay is a picture, not a button: a click on it still chooses.
    announce(package(302, QStringLiteral("75"), 2));
    QVERIFY(waitFor([this] { return m_checkout->payBillLabel->text() == QStringLiteral("¥74"); }));
    // Sent to the picture itself and not to the button, so the click has to be handled by the
    // option around it or by the picture.
    QTest::mouseClick(m_checkout->wechatTipLabel, Qt::LeftButton);
    QCOMPARE(m_checkout->payType, QStringLiteral("WeChat"));
    QCOMPARE(assetOf(m_checkout->wechatTipLabel), QStringLiteral("单选"));
    QCOMPARE(assetOf(m_checkout->aliHint), QStringLiteral("单选－未选中"));
    QVERIFY(waitFor([this] { return m_checkout->payBillLabel->text() == QStringLiteral("¥75"); }));

    // So do Alipay's mark and its discount tag.
    auto *discount = m_checkout->findChild<QLabel *>(QStringLiteral("aliDiscount"));
    QVERIFY(discount);
    QTest::mouseClick(discount, Qt::LeftButton);
    QCOMPARE(m_checkout->payType, QStringLiteral("Ali"));
    QVERIFY(waitFor([this] { return m_checkout->payBillLabel->text() == QStringLiteral("¥74"); }));
    // Goes back to WeChat first, so that the click on Alipay's mark has something to change.
    m_checkout->wechatButton->click();
    QTest::mouseClick(m_checkout->aliHint, Qt::LeftButton);
    QCOMPARE(m_checkout->payType, QStringLiteral("Ali"));
    QVERIFY(m_service.waitIdle());
    // Several queries were started in a row by these clicks; after all answers are in, the amount
    // still belongs to Alipay, 75 less one.
    QCOMPARE(m_checkout->payBillLabel->text(), QStringLiteral("¥74"));
}

void PurchaseScreensTest::alipayWithoutBrowserShowsTheAddress()
{
    // No handler and no desktop service: nothing can open the page.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    announce(package(301, QStringLiteral("30")));
    QVERIFY(m_service.waitIdle());
    QVERIFY(!m_checkout->payAddressField->isVisible());
    m_checkout->buyNowButton->click();
    QVERIFY(waitFor([this] { return m_checkout->payAddressField->isVisible(); }));
    // Put back as soon as the address is shown: the second payment below must find a handler
    // again, and so must the later tests.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    const QString page = m_checkout->payAddressField->text();
    QVERIFY(page.startsWith(m_service.service()->baseAddress() +
                            QStringLiteral("api/orv/mac_ali?order=")));
    QVERIFY(m_service.service()->orders().order(
        QUrlQuery(QUrl(page)).queryItemValue(QStringLiteral("order"))));
    // The user can take the address to a browser by hand, so the clipboard must hold exactly what
    // the field shows.
    m_checkout->copyAddressButton->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), page);

    // The next payment that the browser opens takes the address away again.
    m_checkout->buyNowButton->click();
    QVERIFY(waitFor([this] { return !m_urls.urls.isEmpty(); }));
    QVERIFY(!m_checkout->payAddressField->isVisible());
}

void PurchaseScreensTest::wechatPayShowsTheCode()
{
    announce(package(302, QStringLiteral("75"), 2));
    m_checkout->chooseWeChatPay();
    QVERIFY(m_service.waitIdle());

    // The window runs modally; look at it from inside its own loop, then close it.
    bool shown = false;
    bool pictureArrived = false;
    QSize windowSize;
    QTimer probe;
    probe.setInterval(20);
    QElapsedTimer clock;
    connect(&probe, &QTimer::timeout, this, [&] {
        // The modal window is a frame, and the dialog is its content; either cast gives null as
        // long as something else or nothing is open.
        auto *window = qobject_cast<FramelessWindow *>(ModalSession::modalWindow());
        auto *code = window ? qobject_cast<WeChatPayDialog *>(window->content()) : nullptr;
        if (!code) {
            // If no code window ever comes, the probe gives up after the time limit, which ends
            // the wait below and lets the check on shown fail.
            if (clock.elapsed() > CatalogueService::WaitMs)
                probe.stop();
            return;
        }
        shown = true;
        windowSize = window->size();
        // Comes back on the next tick while the picture is loading. After the limit the window is
        // closed all the same, so a picture that never arrives fails the test and does not block
        // it.
        if (code->isLoadingImage() && clock.elapsed() < CatalogueService::WaitMs)
            return;
        pictureArrived = !code->qrImage->pixmap().isNull();
        probe.stop();
        // Closing ends the modal session, and the code waiting behind it can go on.
        code->closeButton->click();
    });
    // Started before the probe, whose first tick already reads the elapsed time.
    clock.start();
    probe.start();
    m_checkout->buyNowButton->click();
    QVERIFY(waitFor([&] { return !probe.isActive(); }));
    QVERIFY(waitFor([] { return !ModalSession::isRunning(); }));

    QVERIFY(shown);
    QVERIFY(pictureArrived);
    QCOMPARE(windowSize, WeChatPayDialog::windowSize());
    QVERIFY(m_urls.urls.isEmpty());
    QCOMPARE(orders().size(), 1);
    const QStringList codeRequests =
        m_service.paths().filter(QStringLiteral("core/unionpay/get_qrcode_url_orvane?order="));
    QCOMPARE(codeRequests.size(), 1);
    // The picture was fetched once, however long the window stood.
    QCOMPARE(m_service.service()->requestCount(QStringLiteral("api/orv/wechat_qr")), 1);
    QVERIFY(m_checkout->buyNowButton->isEnabled());
}

// Only http and https addresses may be fetched. A file on this computer, an address without a
// scheme and an empty one are turned down before any request is made.
void PurchaseScreensTest::pictureAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("http") << "http://127.0.0.1:8080/api/orv/wechat_qr?order=1" << true;
    QTest::newRow("https") << "https://127.0.0.1/qr.png" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("no scheme") << "127.0.0.1/qr.png" << false;
    QTest::newRow("empty") << "" << false;
}

void PurchaseScreensTest::pictureAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, fetched);
    QCOMPARE(WeChatPayDialog::isPictureAddress(address), fetched);
}

// Three ways to end without a picture: the service knows no such order, the answer is a page and
// not an image, or the address is a local file and is not fetched. The last row has no service
// path, so no requests are counted for it.
void PurchaseScreensTest::codeWindowWithoutPicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("fetches");
    QTest::newRow("unknown order") << "api/orv/wechat_qr"
                                   << "api/orv/wechat_qr?order=none" << 1;
    QTest::newRow("a page, not a picture") << "api/orv/mac_ali"
                                           << "api/orv/mac_ali?order=x" << 1;
    QTest::newRow("local file") << ""
                                << "file:///etc/hostname" << 0;
}

void PurchaseScreensTest::codeWindowWithoutPicture()
{
    QFETCH(QString, path);
    QFETCH(QString, address);
    QFETCH(int, fetches);
    const QString base = m_service.service()->baseAddress();
    // Compared as a difference, since earlier tests have asked for these paths too:
    // alipayOpensTheCashierPage fetches the cashier page itself.
    const int before = path.isEmpty() ? 0 : m_service.service()->requestCount(path);
    WeChatPayDialog window;
    // Local addresses are used as they stand; the others are paths on the test service and get its
    // base address in front.
    window.imageUrl = address.startsWith(QLatin1String("file:")) ? address : base + address;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitFor([&window] { return !window.isLoadingImage(); }));
    QVERIFY(m_service.waitIdle());
    // Nothing is reported; the place of the code stays empty.
    QVERIFY(window.qrImage->pixmap().isNull());
    // Neither a picture nor an error text may stand in the place of the code.
    QVERIFY(window.qrImage->text().isEmpty());
    if (!path.isEmpty())
        QCOMPARE(m_service.service()->requestCount(path) - before, fetches);
}

QTEST_MAIN(PurchaseScreensTest)
#include "tst_PurchaseScreens.moc"
