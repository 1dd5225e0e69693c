// The account overview in the main window against the reference service: what it shows of the
// account, the notices for what is missing, the VIP flag it hands the menu, silence on failed
// answers, and where its four buttons lead.
#include "UI/Connection/ConnectionPage.h"
#include "UI/ShellFixture.h"

#include "Client/AccountClient.h"
#include "Client/LoginClient.h"
#include "Network/JsonRecord.h"
#include "Network/LoginSession.h"
#include "Platform/NotificationCenter.h"
#include "Storage/Settings.h"
#include "UI/Account/AccountOverviewPage.h"
#include "UI/Login/AccountNotices.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/PaneStack.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/ModalSession.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {
// Widgets in this app carry their text colour in a property, not in the palette, so the test reads
// it there. If the property is absent or holds no colour, the result is an invalid QColor, which
// equals neither white nor the warning colour, and the comparison fails.
QColor textColorOf(const QLabel *label)
{
    return label->property("textColor").value<QColor>();
}
} // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase once, init before
// each test and each data row. The tests share one fixture, one main window and one login, so a
// test that alters the account, the settings or the session puts the old value back at its end.
// The last test is the exception: it logs in as another account, so new tests belong before it.
class AccountOverviewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void showsTheAccountOfTheService();
    void endedSuperPeriodClearsTheMenuBadge();
    void labelsFollowTheStoredAccount_data();
    void labelsFollowTheStoredAccount();
    void figuresAndCaption_data();
    void figuresAndCaption();
    void superFlagAtTheBoundary();
    void greetingNamesTheWeChatAccount();
    void failedAnswersKeepTheLabels();
    void phoneBindingRefreshesTheNumber();
    void buttonsLeadToTheirPlaces();
    void bindPhoneButtonOpensTheForm();
    void answersAskedForByAnEarlierLoginAreDropped();
    void accountWithoutOrdersOrPackage();

private:
    MainMenu *menu() const { return WindowManager::instance().mainMenu(); }
    PaneStack *right() const { return WindowManager::instance().paneStack(); }
    // Looked up afresh on each call. The cast yields null when section 2 is missing or is some
    // other widget; initTestCase checks this once so that the tests can use the pointer directly.
    AccountOverviewPage *overview() const
    {
        return qobject_cast<AccountOverviewPage *>(menu()->sections.value(2).data());
    }
    // False means that the login callback did not come in time or that the main window was never
    // exposed.
    bool logIn(const QString &username, const QString &password);
    // Opens the personal section afresh and waits until both answers were drawn.
    bool openOverview();

    ShellFixture m_fixture;
    // Notifications in the order they were posted, as name and payload. Filled by the connection
    // made in initTestCase; tests empty it just before the action they want to observe.
    QList<QPair<QString, QVariantMap>> m_posts;
};

bool AccountOverviewTest::logIn(const QString &username, const QString &password)
{
    bool done = false;
    AccountNotices::login(username, password, [&done] { done = true; });
    if (!ShellFixture::waitFor([&done] { return done; }))
        return false;
    WindowManager::instance().enterMainWindow();
    return QTest::qWaitForWindowExposed(ShellFixture::mainWindow());
}

bool AccountOverviewTest::openOverview()
{
    // Leaving for another section first makes the later click a real change of section, so the
    // page loads its data again. The spy and the emptied post list come after this step, so they
    // hold only what the reopening causes.
    menu()->clickButton(MainMenu::ChangeIPTag);
    QSignalSpy refreshed(overview(), &AccountOverviewPage::refreshed);
    m_posts.clear();
    menu()->clickButton(MainMenu::PersonalTag);
    // The last order is asked for after the usage summary; its answer redraws the labels.
    return ShellFixture::waitFor([&] { return refreshed.count() > 0; });
}

void AccountOverviewTest::initTestCase()
{
    QVERIFY(m_fixture.start());
    // Stays connected for the whole run, so posts made by earlier tests or by the login also land
    // in the list until someone clears it.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString &name, const QVariantMap &info) {
                m_posts.append({name, info});
            });
    // The connection pane's one-time phone check fires a second after the pane first shows,
    // for whichever account is logged in by then; for guest01 (no time, no phone) it would
    // open the binding offer's modal run in the middle of a test.
    ConnectionPage::setPhoneBindingChecked(true);
    // logIn already shows the main window, so the phone check has to be switched off before this
    // line.
    QVERIFY(logIn(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    QVERIFY(overview());
}

void AccountOverviewTest::init()
{
    // Toasts left by one test would break the check in failedAnswersKeepTheLabels that none are on
    // the window.
    ShellFixture::clearToasts();
    m_posts.clear();
}

void AccountOverviewTest::showsTheAccountOfTheService()
{
    // This is the service's own record, not a copy: changes made through the pointer show up in
    // the next answer, so they have to be made before openOverview.
    ServiceAccount *account = m_fixture.service()->accounts().findByName(QStringLiteral("demo01"));
    QVERIFY(account);
    account->totalHours = 200;
    // 37.5 of 200 hours is 18.75 percent. The label below must read 19%, which rounding gives,
    // while cutting off the fraction would give 18%. The half hour also shows that the hours label
    // keeps its decimal.
    account->lastHours = 37.5;
    // An hour ahead, so the period is still running when the answer is drawn. The expected date is
    // formatted from this stored value, not from the clock, so a run around midnight still
    // compares the right day.
    account->superVipUntil = QDateTime::currentSecsSinceEpoch() + 3600;
    QVERIFY(openOverview());

    AccountOverviewPage *vc = overview();
    QCOMPARE(vc->nameLabel->text(), QStringLiteral("Hi，demo01"));
    QCOMPARE(vc->vipBadge->property("assetName").toString(), QStringLiteral("VIP"));
    QCOMPARE(vc->remainingPercentLabel->text(), QStringLiteral("19%")); // 38 of 200 hours, rounded
    QCOMPARE(vc->remainingTimeLabel->text(), QStringLiteral("37.5"));
    QCOMPARE(vc->remainingTimeUnitLabel->text(), QStringLiteral("剩余时间（小时）"));
    QCOMPARE(vc->expiryLabel->text(), QDateTime::fromSecsSinceEpoch(account->superVipUntil)
                                          .toString(QStringLiteral("yyyy年MM月dd日")));
    QCOMPARE(textColorOf(vc->expiryLabel), QColor(Qt::white));
    QCOMPARE(vc->boundPhoneLabel->text(), account->phone);
    QCOMPARE(vc->bindPhoneButton->text(), QStringLiteral("更换绑定"));
    // constLast needs a non-empty list, so the demo account must come with at least one order.
    const ServiceOrder &last = account->orders.constLast();
    // The label holds more than these two values, so the test looks for each inside the text and
    // prints the whole label on failure.
    QVERIFY2(vc->lastOrderLabel->text().contains(last.packageName) &&
                 vc->lastOrderLabel->text().contains(last.money),
             qPrintable(vc->lastOrderLabel->text()));

    // The menu learns that the super-VIP period runs.
    const auto flag = std::find_if(m_posts.cbegin(), m_posts.cend(), [](const auto &p) {
        return p.first == QLatin1String("ISSuper");
    });
    QVERIFY(flag != m_posts.cend());
    QCOMPARE(flag->second.value(QStringLiteral("info")).toString(), QStringLiteral("1"));
    QCOMPARE(menu()->vipBadge->property("assetName").toString(), QStringLiteral("VIP"));
}

void AccountOverviewTest::endedSuperPeriodClearsTheMenuBadge()
{
    ServiceAccount *account = m_fixture.service()->accounts().findByName(QStringLiteral("demo01"));
    const qint64 until = account->superVipUntil;
    // Five seconds in the past is enough to count as ended. The badge is then checked again with a
    // running period, so a badge stuck in either state fails.
    account->superVipUntil = QDateTime::currentSecsSinceEpoch() - 5;
    QVERIFY(openOverview());
    QCOMPARE(menu()->vipBadge->property("assetName").toString(), QStringLiteral("VIP-none"));
    account->superVipUntil = QDateTime::currentSecsSinceEpoch() + 3600;
    QVERIFY(openOverview());
    QCOMPARE(menu()->vipBadge->property("assetName").toString(), QStringLiteral("VIP"));
    account->superVipUntil = until;
}

// Only the exact text "true" counts as paid: the empty flag and "TRUE" must both hide the expiry.
// The phone varies separately, and the "pay flag empty" row has a bound number without payment,
// which shows that the two labels do not depend on each other.
void AccountOverviewTest::labelsFollowTheStoredAccount_data()
{
    QTest::addColumn<QString>("isPay");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("expiryShown");
    QTest::newRow("paid, phone bound") << "true"
                                       << "13800138000" << true;
    QTest::newRow("not paid, no phone") << "false"
                                        << "" << false;
    QTest::newRow("pay flag empty") << ""
                                    << "13800138000" << false;
    QTest::newRow("pay flag TRUE is not true") << "TRUE"
                                               << "" << false;
}

void AccountOverviewTest::labelsFollowTheStoredAccount()
{
    QFETCH(QString, isPay);
    QFETCH(QString, phone);
    QFETCH(bool, expiryShown);
    const QString storedPay = LoginSession::share().isPay();
    const QString storedPhone = Settings::text(Settings::Phone);
    LoginSession::share().setIsPay(isPay);
    Settings::setValue(Settings::Phone, phone);

    AccountOverviewPage *vc = overview();
    // Every row gets the same expiry date, and refreshView draws it without asking the service.
    // Only the pay flag and the phone can therefore cause a difference between rows.
    AccountTime user;
    user.expire_time_format = QStringLiteral("2030年01月02日");
    vc->accountTime = user;
    vc->refreshView();

    // Whatever the service sent, the expiry shows only for an account that has paid.
    QCOMPARE(vc->expiryLabel->text(),
             expiryShown ? QStringLiteral("2030年01月02日") : QStringLiteral("尚未购买套餐"));
    QCOMPARE(textColorOf(vc->expiryLabel), expiryShown ? QColor(Qt::white) : vc->warningColor);
    QCOMPARE(vc->boundPhoneLabel->text(), phone.isEmpty() ? QStringLiteral("暂未绑定") : phone);
    QCOMPARE(textColorOf(vc->boundPhoneLabel),
             phone.isEmpty() ? vc->warningColor : QColor(Qt::white));
    QCOMPARE(vc->bindPhoneButton->text(),
             phone.isEmpty() ? QStringLiteral("绑定手机") : QStringLiteral("更换绑定"));
    // The comparisons above use the page's own warningColor and would pass with any colour in it;
    // this line pins the actual value.
    QCOMPARE(vc->warningColor, QColor(228, 126, 95));

    LoginSession::share().setIsPay(storedPay);
    Settings::setValue(Settings::Phone, storedPhone);
}

// Each row is a piece of the service's answer. A whole number loses its point (12.0 is drawn as
// "12"), a fraction stays as it is, a missing unit also removes the brackets from the caption, and
// a missing number becomes a dash, not a zero.
void AccountOverviewTest::figuresAndCaption_data()
{
    QTest::addColumn<QByteArray>("userJson");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("caption");
    QTest::newRow("whole number") << QByteArray(R"({"last_time":12,"last_time_type":"小时"})")
                                  << "12"
                                  << "剩余时间（小时）";
    QTest::newRow("whole number with a point")
        << QByteArray(R"({"last_time":12.0,"last_time_type":"天"})") << "12"
        << "剩余时间（天）";
    QTest::newRow("fraction") << QByteArray(R"({"last_time":0.25,"last_time_type":"hours"})")
                              << "0.25"
                              << "剩余时间（hours）";
    QTest::newRow("unit left out") << QByteArray(R"({"last_time":3})") << "3"
                                   << "剩余时间";
    QTest::newRow("nothing sent") << QByteArray("{}") << "—"
                                  << "剩余时间";
}

void AccountOverviewTest::figuresAndCaption()
{
    QFETCH(QByteArray, userJson);
    QFETCH(QString, time);
    QFETCH(QString, caption);
    QString why;
    // Going through the JSON parser, not setting fields by hand, keeps the difference between 12
    // and 12.0 and between an absent and a present key. On failure the result is empty and the
    // reason is in why.
    const auto user = JsonRecord::fromJson<AccountTime>(userJson, &why);
    QVERIFY2(user, qPrintable(why));
    AccountOverviewPage *vc = overview();
    vc->accountTime = *user;
    vc->refreshView();
    QCOMPARE(vc->remainingTimeLabel->text(), time);
    QCOMPARE(vc->remainingTimeUnitLabel->text(), caption);
}

void AccountOverviewTest::superFlagAtTheBoundary()
{
    using VC = AccountOverviewPage;
    // The current time is passed in, so the boundary is tested without depending on the clock. The
    // period counts as running only while its end lies strictly after now: an end equal to now
    // gives "0", one second later gives "1".
    const qint64 now = 1'800'000'000;
    QCOMPARE(VC::superFlag(JsonNumber::fromInteger(now), now), QStringLiteral("0"));
    QCOMPARE(VC::superFlag(JsonNumber::fromInteger(now + 1), now), QStringLiteral("1"));
    // Half a second past now must still give "1". If the end were cut to whole seconds it would
    // equal now and give "0".
    QCOMPARE(VC::superFlag(JsonNumber::fromDouble(now + 0.5), now), QStringLiteral("1"));
    // A zero that was sent is an answer and gives "0", unlike the absent value below, which gives
    // no flag at all.
    QCOMPARE(VC::superFlag(JsonNumber::fromInteger(0), now), QStringLiteral("0"));
    // An answer without the period says nothing about it: the menu keeps its badge.
    QVERIFY(!VC::superFlag(std::nullopt, now));
    m_posts.clear();
    // An AccountTime with no fields set stands for an answer without the period; drawing it must
    // not post ISSuper.
    overview()->accountTime = AccountTime();
    overview()->refreshView();
    QVERIFY(std::none_of(m_posts.cbegin(), m_posts.cend(),
                         [](const auto &p) { return p.first == QLatin1String("ISSuper"); }));
}

void AccountOverviewTest::greetingNamesTheWeChatAccount()
{
    Settings::setValue(Settings::WeChatName, QStringLiteral("微信用户"));
    // The greeting is set as the section is shown, before any answer.
    LoginSession::share().setIsWeChatLogin(true);
    // openOverview is not used here because it waits for the answers, while this text has to be
    // right before they come.
    menu()->clickButton(MainMenu::ChangeIPTag);
    menu()->clickButton(MainMenu::PersonalTag);
    const QString wechat = overview()->nameLabel->text();
    // The flag is reset before the comparison, since a failing QCOMPARE leaves the function at
    // once and later tests would then run as a WeChat login.
    LoginSession::share().setIsWeChatLogin(false);
    QCOMPARE(wechat, QStringLiteral("Hi，微信用户"));
    QVERIFY(openOverview());
    QCOMPARE(overview()->nameLabel->text(), QStringLiteral("Hi，demo01"));
}

void AccountOverviewTest::failedAnswersKeepTheLabels()
{
    QVERIFY(openOverview());
    AccountOverviewPage *vc = overview();
    const QStringList before{vc->remainingPercentLabel->text(), vc->remainingTimeLabel->text(),
                             vc->lastOrderLabel->text(), vc->expiryLabel->text()};
    ReferenceService *service = m_fixture.service();
    // Both requests get the odd answer. That the wait below succeeds also shows that the last
    // order is still asked for after the usage summary has failed.
    for (OddAnswer odd : {OddAnswer::Refused, OddAnswer::NotJson}) {
        service->setOddAnswer(QStringLiteral("api/orv/use_detail"), odd);
        service->setOddAnswer(QStringLiteral("api/orv/last_order"), odd);
        const int asked = service->requestCount(QStringLiteral("api/orv/last_order"));
        menu()->clickButton(MainMenu::ChangeIPTag);
        menu()->clickButton(MainMenu::PersonalTag);
        // The refreshed signal is no help here, since a failed answer should redraw nothing. The
        // service's request counter shows instead that the page has asked.
        QVERIFY(ShellFixture::waitFor(
            [&] { return service->requestCount(QStringLiteral("api/orv/last_order")) > asked; }));
        // The counter only proves that the request arrived; this pause gives the answer time to
        // travel back and be handled before the labels are compared.
        QTest::qWait(100);
        const QStringList after{vc->remainingPercentLabel->text(), vc->remainingTimeLabel->text(),
                                vc->lastOrderLabel->text(), vc->expiryLabel->text()};
        QCOMPARE(after, before);
        QVERIFY(ShellFixture::toastsOn(ShellFixture::mainWindow()).isEmpty());
    }
    service->setOddAnswer(QStringLiteral("api/orv/use_detail"), OddAnswer::None);
    service->setOddAnswer(QStringLiteral("api/orv/last_order"), OddAnswer::None);
}

void AccountOverviewTest::phoneBindingRefreshesTheNumber()
{
    const QString stored = Settings::text(Settings::Phone);
    // The number is stored before the signal goes out, because the page draws the phone from the
    // settings. The labels are checked right after the emit, so the page has to update within it.
    Settings::setValue(Settings::Phone, QStringLiteral("13900139000"));
    Q_EMIT AccountClient::shared().phoneBound(QStringLiteral("13900139000"));
    QCOMPARE(overview()->boundPhoneLabel->text(), QStringLiteral("13900139000"));
    QCOMPARE(overview()->bindPhoneButton->text(), QStringLiteral("更换绑定"));
    Settings::setValue(Settings::Phone, stored);
    // A second signal with the old number redraws the page, so that the labels match the restored
    // setting again.
    Q_EMIT AccountClient::shared().phoneBound(stored);
}

void AccountOverviewTest::buttonsLeadToTheirPlaces()
{
    QVERIFY(openOverview());
    AccountOverviewPage *vc = overview();

    vc->settingsButton->click();
    QCOMPARE(right()->currentIndex(), 3);
    QCOMPARE(ShellFixture::mainWindow()->size(), QSize(711, 593));
    QVERIFY(WindowManager::instance().mainMenu()->settingsShown());

    // Emptied so that positions 0 and 1 are the posts of the next click. Their order is part of
    // the check: the main view is shown first, then the split view with its index, sent as the
    // text "2".
    m_posts.clear();
    // Clicked while the settings pane is open, so this also checks the way back: the window grows
    // from 711 to 951 wide and the menu no longer marks the settings as shown.
    vc->ordersButton->click();
    QCOMPARE(right()->currentIndex(), 2);
    QCOMPARE(ShellFixture::mainWindow()->size(), QSize(951, 593));
    QVERIFY(!WindowManager::instance().mainMenu()->settingsShown());
    QCOMPARE(m_posts.value(0).first, QStringLiteral("ShowRightMainView"));
    QCOMPARE(m_posts.value(1).first, QStringLiteral("ShowRightSplitView"));
    QCOMPARE(m_posts.value(1).second.value(QStringLiteral("index")), QVariant(QStringLiteral("2")));

    vc->rechargeButton->click();
    QCOMPARE(menu()->selectedIndex(), 1);
    QCOMPARE(menu()->buyHighlight->property("assetName").toString(), QStringLiteral("购买－选中"));
    for (QPushButton *button :
         {vc->rechargeButton, vc->bindPhoneButton, vc->ordersButton, vc->settingsButton})
        QCOMPARE(ControlStyle::titleTextColor(button), QColor(Qt::white));
}

void AccountOverviewTest::bindPhoneButtonOpensTheForm()
{
    QVERIFY(openOverview());
    QString shown;
    QSize size;
    // The form runs its own modal loop: look at it from inside, then close it.
    QTimer::singleShot(300, this, [&] {
        auto *window = qobject_cast<FramelessWindow *>(ModalSession::modalWindow());
        if (window && window->content()) {
            shown = window->content()->objectName();
            size = window->size();
        }
        // Called even if no suitable window was found. The run then ends, shown stays empty and
        // the comparison below fails, where the test would otherwise hang in the modal loop.
        ModalSession::stopModal();
    });
    overview()->bindPhoneButton->click();
    QCOMPARE(shown, QStringLiteral("PhoneBindingDialog"));
    QCOMPARE(size, QSize(245, 190));
}

void AccountOverviewTest::answersAskedForByAnEarlierLoginAreDropped()
{
    QVERIFY(openOverview());
    AccountOverviewPage *vc = overview();
    QSignalSpy refreshed(vc, &AccountOverviewPage::refreshed);
    const int asked = m_fixture.service()->requestCount(QStringLiteral("api/orv/last_order"));
    // Asks for the last order alone, so the one answer on its way belongs to the session that is
    // replaced next.
    vc->fetchLastOrder();
    // Another login begins while the answer is on its way (and the session comes back, so the
    // tests after this one keep theirs).
    LoginSession &source = LoginSession::share();
    const std::optional<QString> session = source.session();
    // The session ends up with the same value it had when the request was made. Comparing session
    // texts on arrival would therefore accept the answer; the page has to take note of the change
    // itself.
    source.setSession(QStringLiteral("another-login"));
    source.setSession(session);
    QVERIFY(ShellFixture::waitFor([&] {
        return m_fixture.service()->requestCount(QStringLiteral("api/orv/last_order")) > asked;
    }));
    // The request has reached the service by now; the pause lets its answer come back, so that a
    // count of zero means it was dropped and not merely late.
    QTest::qWait(150);
    QCOMPARE(refreshed.count(), 0);
    QVERIFY(!vc->accountTime);
    QCOMPARE(vc->remainingTimeLabel->text(), AccountOverviewPage::missingValueText());
}

void AccountOverviewTest::accountWithoutOrdersOrPackage()
{
    // Last: the plain account replaces the demo account's session.
    QVERIFY(openOverview());
    AccountOverviewPage *vc = overview();
    // The demo account's data must be there first, or finding it gone after the next login would
    // prove nothing.
    QVERIFY(vc->accountTime && vc->usage);
    bool done = false;
    // The login is made directly and not through logIn, which would also enter the main window.
    // This way the cleared page can be checked before anything is loaded for the new account.
    AccountNotices::login(QStringLiteral("guest01"), QStringLiteral("guest123456"),
                          [&done] { done = true; });
    QVERIFY(ShellFixture::waitFor([&done] { return done; }));
    // Nothing of the demo account stays on the screen for the next login.
    QVERIFY(!vc->accountTime && !vc->usage);
    QCOMPARE(vc->remainingTimeLabel->text(), AccountOverviewPage::missingValueText());
    QCOMPARE(vc->boundPhoneLabel->text(), AccountOverviewPage::missingValueText());
    QCOMPARE(vc->lastOrderLabel->text(), AccountOverviewPage::missingValueText());
    WindowManager::instance().enterMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(ShellFixture::mainWindow()));
    QVERIFY(openOverview());
    QCOMPARE(vc->nameLabel->text(), QStringLiteral("Hi，guest01"));
    QCOMPARE(vc->vipBadge->property("assetName").toString(), QStringLiteral("VIP-none"));
    // From here on the service has answered, so the page shows definite texts such as "no records"
    // and zeros, where just after the login it showed the placeholder for unknown values.
    QCOMPARE(vc->lastOrderLabel->text(), QStringLiteral("暂无记录"));
    QCOMPARE(vc->expiryLabel->text(), QStringLiteral("尚未购买套餐"));
    QCOMPARE(vc->boundPhoneLabel->text(), QStringLiteral("暂未绑定"));
    QCOMPARE(vc->bindPhoneButton->text(), QStringLiteral("绑定手机"));
    QCOMPARE(vc->remainingPercentLabel->text(), QStringLiteral("0%"));
    QCOMPARE(vc->remainingTimeLabel->text(), QStringLiteral("0"));
    QCOMPARE(menu()->vipBadge->property("assetName").toString(), QStringLiteral("VIP-none"));
}

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// defined in a .cpp, so its moc output has to be included below.
QTEST_MAIN(AccountOverviewTest)
#include "tst_AccountOverview.moc"
