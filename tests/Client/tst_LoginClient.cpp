// Login, registration, the list operations and the account check, against the reference
// service on loopback: what is checked before sending, what a login stores, how each outcome is
// reported, and that the session token the client makes is the one the service accepts.
#include "Client/LoginClient.h"
#include "Network/AccountCheckReply.h"
#include "Network/ApiTransport.h"
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Network/ServiceParameters.h"
#include "Platform/DataDirectory.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"
#include "Platform/UserNotice.h"
#include "Storage/AccountPassword.h"
#include "Storage/Settings.h"
#include "devservice/ReferenceService.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoreApplication>
#include <memory>

// One service lives through all the tests, while the login session and the collected notices start
// afresh in init. Accounts and request counts stay, so a test that counts requests compares with a
// reading taken at its own start.
class tst_LoginClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void inputChecks_data();
    void inputChecks();
    void refusedInputSendsNothing();
    void loginStoresTheAccount();
    void loginRefusedCarriesTheServicesMessage();
    void overtopKeepsTheSessionAndWaits();
    void loginAnswerWithoutSessionIsNotStored();
    void emptyVersionReadsAsZero();
    void longPasswordRegistersAndLogsIn();
    void registrationRefusalCarriesTheServicesMessage();
    void provinceAndCityLists();
    void listFailureShowsTheStandardNotice();
    void urlsAreFormedOnFirstUse();
    void tokenRoundTrip();
    void clearSessionEndsTheSession();

private:
    // Sends the account check with the current session token; returns the answer's
    // s_vip, or nothing when it was refused.
    std::optional<bool> checkAccount(QString *refusalCode = nullptr);
    bool login(const QString &user, const QString &password);
    // Waits for the outcome and returns it; when none comes in time, it returns a Failed result
    // with a text saying so, which shows up in the caller's comparison.
    AccountResult loginResult(const QString &user, const QString &password);
    AccountResult registration(const QString &user, const QString &password,
                               const QString &repassword);
    // For tests that need to know how many replies arrived, not only what the outcome was. Call it
    // right after sending, as it counts only from the call on.
    void waitForExchanges(int count);

    // Declared first and so destroyed last: the directory is removed after the service is gone.
    QTemporaryDir m_dataDir;
    std::unique_ptr<ReferenceService> m_service;
    QStringList m_notices; // standard notices (toasts)
};

void tst_LoginClient::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    // The data path comes first, ahead of the settings and of any login that stores something.
    DataDirectory::setPath(m_dataDir.path());
    // The address is only a placeholder, since the port is not known before the service listens.
    // The real address is set below.
    const ServiceSettings settings =
        ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/"));
    ServiceSettings::install(settings);
    // The service gets the same settings the client has installed, so both sides work from the
    // same generated values.
    m_service = std::make_unique<ReferenceService>(settings);
    // listen() gives the port, and 0 means that none was opened. QVERIFY in initTestCase then ends
    // the run before any test.
    QVERIFY(m_service->listen() != 0);
    ServiceAddressStore::helper().setServiceAddress(m_service->baseAddress());

    // Standard notices land in a list instead of on a screen, so a test can check that one was
    // shown or that none was.
    UserNotice::setPresenter([this](const QString &text) { m_notices << text; });
}

void tst_LoginClient::init()
{
    // Every test begins as a guest; those that need a session log in themselves.
    LoginSession::share().reset();
    m_notices.clear();
}

void tst_LoginClient::cleanup()
{
    // An odd answer stays set until it is taken back. Doing it here also covers a test that
    // returned early at a failed check, so the next one meets the normal service.
    m_service->setOddAnswer(QStringLiteral("api/account/login"), OddAnswer::None);
    m_service->setOddAnswer(QStringLiteral("api/server/get_city"), OddAnswer::None);
}

// The spy exists only from here on, so replies finished earlier are not counted. It waits up to
// 100 times 100 ms, ending as soon as the count is reached.
void tst_LoginClient::waitForExchanges(int count)
{
    QSignalSpy finished(&HttpClient::shared(), &HttpClient::replyFinished);
    for (int i = 0; i < 100 && finished.count() < count; ++i)
        finished.wait(100);
    // More replies than expected fail as well as fewer. A failure is recorded but returns only
    // from this helper, and the calling test goes on.
    QCOMPARE(finished.count(), count);
    // Lets handlers still queued behind the reply run before the caller looks at the results.
    QCoreApplication::processEvents();
}

AccountResult tst_LoginClient::loginResult(const QString &user, const QString &password)
{
    std::optional<AccountResult> result;
    LoginClient::share().login(user, password, [&result](const AccountResult &r) { result = r; });
    // Runs the event loop up to 100 times 50 ms, 5 s in all. An outcome delivered within the call,
    // as input refused before sending may be, skips the loop.
    for (int i = 0; i < 100 && !result; ++i)
        QTest::qWait(50);
    return result.value_or(AccountResult{AccountResult::Failed, AccountResult::None, QString(),
                                         QStringLiteral("no outcome within 5 s")});
}

// Only Succeeded counts: Refused, Invalid, Failed and Overtop all read as false, so use
// loginResult where the reason matters.
bool tst_LoginClient::login(const QString &user, const QString &password)
{
    return loginResult(user, password).outcome == AccountResult::Succeeded;
}

// Waits in the same way as loginResult, 100 times 50 ms, with the same Failed result when nothing
// comes.
AccountResult tst_LoginClient::registration(const QString &user, const QString &password,
                                            const QString &repassword)
{
    std::optional<AccountResult> result;
    LoginClient::share().registerAccount(user, password, repassword,
                                         [&result](const AccountResult &r) { result = r; });
    for (int i = 0; i < 100 && !result; ++i)
        QTest::qWait(50);
    return result.value_or(AccountResult{AccountResult::Failed, AccountResult::None, QString(),
                                         QStringLiteral("no outcome within 5 s")});
}

// Each row gives the expected problem twice, as login and registration use different checks. Login
// does not see the repeated password, so a row may pass there and still fail at registration.
void tst_LoginClient::inputChecks_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repassword");
    QTest::addColumn<int>("atLogin");        // the problem, None when accepted
    QTest::addColumn<int>("atRegistration"); // the problem, None when accepted

    const int ok = AccountResult::None;
    const int badName = AccountResult::BadUserName;
    const int badPassword = AccountResult::BadPassword;
    const int badFormat = AccountResult::BadPasswordFormat;
    const int differ = AccountResult::PasswordsDiffer;
    // Lengths at and around the limits: 6 and 30 are the shortest and longest accepted, 31 is
    // refused, and 20 and 21 must be treated alike.
    const QString p6 = QStringLiteral("abc123");
    const QString p20 = QString(20, QLatin1Char('x'));
    const QString p21 = QString(21, QLatin1Char('x'));
    const QString p30 = QString(30, QLatin1Char('x'));
    const QString p31 = QString(31, QLatin1Char('x'));

    // Letters and digits count together. The rows put the limit between five and six: "ab123" is
    // refused, "ABCDEF" is accepted without a digit.
    QTest::newRow("two letters and five digits") << "ab12345" << p6 << p6 << ok << ok;
    QTest::newRow("five digits") << "12345" << p6 << p6 << badName << badName;
    // The pattern is searched for, not matched against the whole name, so the leading "!!" does no
    // harm.
    QTest::newRow("match inside the text") << "!!abc1234" << p6 << p6 << ok << ok;
    QTest::newRow("upper case") << "ABCDEF" << p6 << p6 << ok << ok;
    QTest::newRow("too short a name") << "ab123" << p6 << p6 << badName << badName;
    QTest::newRow("empty name") << "" << p6 << p6 << badName << badName;
    // The same fault has two names: BadPassword at login, BadPasswordFormat at registration.
    QTest::newRow("password of 5") << "alice01"
                                   << "abc12"
                                   << "abc12" << badPassword << badFormat;
    QTest::newRow("password of 6") << "alice01" << p6 << p6 << ok << ok;
    QTest::newRow("password of 20") << "alice01" << p20 << p20 << ok << ok;
    // Login accepts what registration accepts, so such an account can log in.
    QTest::newRow("password of 21") << "alice01" << p21 << p21 << ok << ok;
    QTest::newRow("password of 30") << "alice01" << p30 << p30 << ok << ok;
    QTest::newRow("password of 31") << "alice01" << p31 << p31 << badPassword << badFormat;
    QTest::newRow("chinese password of 6") << "alice01" << QStringLiteral("密码密码密码")
                                           << QStringLiteral("密码密码密码") << ok << ok;
    // "e" with a combining acute accent is one character on the screen, two code points.
    const QString accented = QStringLiteral("e\u0301");
    // Ten code points but five characters. Counting QString's size would give 10 and let this
    // password through, so the refusal shows that visible characters are counted.
    QTest::newRow("five accented letters")
        << "alice01" << accented.repeated(5) << accented.repeated(5) << badPassword << badFormat;
    // The same at the upper limit: 60 code points are 30 characters, and still accepted.
    QTest::newRow("thirty accented letters")
        << "alice01" << accented.repeated(30) << accented.repeated(30) << ok << ok;
    // The repeat is checked for its own length before the two are compared, so "abc" against
    // "abc123" is a format problem and not PasswordsDiffer.
    QTest::newRow("repeat too short") << "alice01" << p6 << "abc" << ok << badFormat;
    QTest::newRow("passwords differ") << "alice01" << p6 << "abc124" << ok << differ;
    // Everything is wrong in this row, and only the first problem found is reported: the name's.
    QTest::newRow("name checked first") << "123"
                                        << "1"
                                        << "2" << badName << badName;
}

void tst_LoginClient::inputChecks()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, repassword);
    QFETCH(int, atLogin);
    QFETCH(int, atRegistration);

    // Both checks return nothing for acceptable input, which becomes None here to match the row.
    // They run without the service.
    QCOMPARE(int(LoginClient::loginInputProblem(username, password).value_or(AccountResult::None)),
             atLogin);
    QCOMPARE(int(LoginClient::registrationInputProblem(username, password, repassword)
                     .value_or(AccountResult::None)),
             atRegistration);
}

// A result of Invalid comes from the client's own checks, while Refused comes from the service.
// The caller learns of the problem from the result, and no notice is shown.
void tst_LoginClient::refusedInputSendsNothing()
{
    // Other tests log in and register at the same service, so the counts are read first and must
    // be unchanged at the end.
    const int logins = m_service->requestCount(QStringLiteral("api/account/login"));
    const int registrations = m_service->requestCount(QStringLiteral("api/account/reg"));
    const AccountResult login = loginResult(QStringLiteral("12345"), QStringLiteral("abc123"));
    QCOMPARE(login.outcome, AccountResult::Invalid);
    QCOMPARE(login.problem, AccountResult::BadUserName);
    const AccountResult registered =
        registration(QStringLiteral("alice01"), QStringLiteral("abc123"), QStringLiteral("abc124"));
    QCOMPARE(registered.outcome, AccountResult::Invalid);
    QCOMPARE(registered.problem, AccountResult::PasswordsDiffer);
    QVERIFY(m_notices.isEmpty());
    QCOMPARE(m_service->requestCount(QStringLiteral("api/account/login")), logins);
    QCOMPARE(m_service->requestCount(QStringLiteral("api/account/reg")), registrations);
}

// A successful login leaves its traces in three places: the session object, the settings that
// outlast the run, and the password store.
void tst_LoginClient::loginStoresTheAccount()
{
    QVERIFY(!LoginSession::share().isLoggedIn());
    QVERIFY(login(QStringLiteral("demo01"), QStringLiteral("demo123456")));

    const LoginSession &source = LoginSession::share();
    QVERIFY(source.isLoggedIn());
    QVERIFY(!source.session()->isEmpty());
    // The version the service reports is the number of this very build.
    QCOMPARE(source.netVersion(), QString::number(ORVANEIP_BUILD_NUMBER));
    QCOMPARE(source.loginInfo().value(QStringLiteral("username")).toString(),
             QStringLiteral("demo01"));
    QCOMPARE(Settings::text(Settings::UserName), QStringLiteral("demo01"));
    QCOMPARE(Settings::text(Settings::Phone), QStringLiteral("13800138000"));
    const QString uid = Settings::text(Settings::Uid);
    QVERIFY(!uid.isEmpty());
    // The id arrives as a JSON number and is kept in the settings as decimal text.
    QCOMPARE(uid, QString::number(source.loginInfo().value(QStringLiteral("id")).toInteger()));
    QCOMPARE(LoginSession::share().isSuper(),
             source.loginInfo().value(QStringLiteral("is_super")).toString());
    QString stored;
    bool read = false;
    // The password is handed over through a callback, possibly later, so the test waits for read
    // and not for a return value.
    AccountPassword::read([&](const QString &password, const QString &) {
        stored = password;
        read = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(read, 5000);
    QCOMPARE(stored, QStringLiteral("demo123456"));
    QVERIFY(m_notices.isEmpty());
}

void tst_LoginClient::loginRefusedCarriesTheServicesMessage()
{
    const AccountResult result =
        loginResult(QStringLiteral("demo01"), QStringLiteral("wrong-password"));
    // Refused with problem None: the input passed the client's checks, and the reason is in the
    // service's message, which is left to the caller to show.
    QCOMPARE(result.outcome, AccountResult::Refused);
    QCOMPARE(result.problem, AccountResult::None);
    QVERIFY(!result.message.isEmpty());
    QVERIFY(!LoginSession::share().isLoggedIn());
    QVERIFY(m_notices.isEmpty());
}

// Overtop is neither success nor refusal: the session is kept, but the account data of the answer
// is not taken over into the login session.
void tst_LoginClient::overtopKeepsTheSessionAndWaits()
{
    m_service->setOddAnswer(QStringLiteral("api/account/login"), OddAnswer::Overtop);
    // Marks set before the login, so that the checks below can tell values left alone from values
    // written again.
    LoginSession::share().setIsSuper(QStringLiteral("before"));
    LoginSession::share().setLoginInfo({{QStringLiteral("username"), QStringLiteral("earlier")}});
    // A list and not a single result, so that an outcome reported twice would be noticed.
    QList<AccountResult> results;
    LoginClient::share().login(QStringLiteral("demo01"), QStringLiteral("demo123456"),
                               [&results](const AccountResult &r) { results << r; });
    // Called directly after the login is sent, and expects exactly one reply: Overtop must not
    // lead to further requests within that wait.
    waitForExchanges(1);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
    QVERIFY(LoginSession::share().isLoggedIn());
    QCOMPARE(results.first().outcome, AccountResult::Overtop);
    QCOMPARE(LoginSession::share().isSuper(), QStringLiteral("before"));
    QCOMPARE(LoginSession::share().loginInfo().value(QStringLiteral("username")).toString(),
             QStringLiteral("earlier"));
    QCOMPARE(Settings::text(Settings::UserName), QStringLiteral("demo01"));
    QCOMPARE(results.size(), 1);
}

// Hands a made-up answer straight to storeLoginAnswer, without the service. The answer says
// success with ret 0 but carries no session_id, so it counts as incomplete and leaves the client
// logged out.
void tst_LoginClient::loginAnswerWithoutSessionIsNotStored()
{
    const auto answer = JsonRecord::fromJson<LoginReply>(
        R"({"ret":0,"code":"","msg":"","ret_data":{"info":{"username":"x"}}})");
    const auto failure = LoginClient::storeLoginAnswer(*answer, QStringLiteral("abc123"), true, {});
    // storeLoginAnswer returns a value only on failure; an empty optional means that the answer
    // was accepted.
    QVERIFY(failure);
    QCOMPARE(failure->outcome, AccountResult::Failed);
    QCOMPARE(failure->problem, AccountResult::IncompleteAnswer);
    QVERIFY(!LoginSession::share().isLoggedIn());
}

void tst_LoginClient::emptyVersionReadsAsZero()
{
    // An older version is set first, so that "0" can only come from the empty text in the answer
    // and not from an untouched field.
    LoginSession::share().setNetVersion(QStringLiteral("120"));
    const auto answer = JsonRecord::fromJson<LoginReply>(
        R"({"ret":0,"ret_data":{"session_id":"s-1","MAC_UP_VERSION_IN":"",
            "info":{"username":"alice01","id":77,"phone":null,"is_super":"0","is_pay":"true"}}})");
    bool stored = false;
    // Returning nothing means accepted, but storing ends later: the callback tells when, and the
    // checks wait for it.
    QVERIFY(!LoginClient::storeLoginAnswer(*answer, QStringLiteral("abc123"), true,
                                           [&stored] { stored = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(stored, 5000);
    QCOMPARE(LoginSession::share().netVersion(), QStringLiteral("0"));
    QCOMPARE(LoginSession::share().session(), QStringLiteral("s-1"));
    QCOMPARE(Settings::text(Settings::Uid), QStringLiteral("77"));
    // A phone of null is stored as an empty text, so a number from an earlier login does not
    // remain.
    QCOMPARE(Settings::text(Settings::Phone), QString());
    QCOMPARE(LoginSession::share().isPay(), QStringLiteral("true"));
}

void tst_LoginClient::longPasswordRegistersAndLogsIn()
{
    // The service keeps its accounts between tests, so the process id gives this one a name of its
    // own.
    const QString name = QStringLiteral("mender%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("a-password-of-25-letters!");
    // Guards the premise of the test: 25 lies above 20 and within the limit of 30 that
    // inputChecks_data establishes.
    QCOMPARE(password.size(), 25);
    QCOMPARE(registration(name, password, password).outcome, AccountResult::Succeeded);
    QVERIFY(login(name, password));
    QCOMPARE(LoginSession::share().accountName(), name);
}

void tst_LoginClient::registrationRefusalCarriesTheServicesMessage()
{
    // demo01 exists already.
    const AccountResult result =
        registration(QStringLiteral("demo01"), QStringLiteral("abc123"), QStringLiteral("abc123"));
    // The input is valid, so the request does go out, and it is the service that turns the name
    // down. As at login, the message comes with the result and not as a notice.
    QCOMPARE(result.outcome, AccountResult::Refused);
    QVERIFY(!result.message.isEmpty());
    QVERIFY(m_notices.isEmpty());
}

void tst_LoginClient::provinceAndCityLists()
{
    QStringList provinces;
    LoginClient::share().fetchProvinces(
        [&provinces](const QStringList &names) { provinces = names; });
    // An empty list doubles as "not answered yet", so the wait also fails when the service answers
    // with no names.
    QTRY_VERIFY_WITH_TIMEOUT(!provinces.isEmpty(), 5000);
    QVERIFY(provinces.size() >= 30);

    QStringList cities;
    // Cities are listed by province, so one of the names just received is used instead of a fixed
    // one.
    LoginClient::share().fetchCities(provinces.first(),
                                     [&cities](const QStringList &names) { cities = names; });
    QTRY_VERIFY_WITH_TIMEOUT(!cities.isEmpty(), 5000);
    QVERIFY(m_notices.isEmpty());
}

// For lists the client shows the notice itself and does not call the caller's function, so a
// caller gets no empty list to mistake for an answer. A refusal and an unreadable answer are
// treated alike.
void tst_LoginClient::listFailureShowsTheStandardNotice()
{
    m_service->setOddAnswer(QStringLiteral("api/server/get_city"), OddAnswer::Refused);
    bool called = false;
    LoginClient::share().fetchCities(QStringLiteral("广东"),
                                     [&called](const QStringList &) { called = true; });
    QTRY_COMPARE_WITH_TIMEOUT(m_notices.size(), 1, 5000);
    QVERIFY(!called);

    m_service->setOddAnswer(QStringLiteral("api/server/get_city"), OddAnswer::NotJson);
    LoginClient::share().fetchCities(QStringLiteral("广东"),
                                     [&called](const QStringList &) { called = true; });
    // Two in all: the notice of the refusal above is still in the list.
    QTRY_COMPARE_WITH_TIMEOUT(m_notices.size(), 2, 5000);
    QVERIFY(!called);
}

void tst_LoginClient::urlsAreFormedOnFirstUse()
{
    // Forgets the URLs that earlier tests have already formed, so that the first use happens here.
    ServiceEndpoints::resetForTesting();
    const QString first = ServiceAddressStore::helper().serviceAddress();
    QCOMPARE(ServiceEndpoints::url(ServiceEndpoints::UseDetail), first + "api/orv/use_detail");
    ServiceAddressStore::helper().setServiceAddress(QStringLiteral("http://127.0.0.2:9/"));
    // Already used: keeps its address for the rest of the run.
    QCOMPARE(ServiceEndpoints::url(ServiceEndpoints::UseDetail), first + "api/orv/use_detail");
    // Not used yet: takes the new address.
    QCOMPARE(ServiceEndpoints::url(ServiceEndpoints::LastOrder),
             QStringLiteral("http://127.0.0.2:9/api/orv/last_order"));
    ServiceAddressStore::helper().setServiceAddress(first);
    ServiceEndpoints::resetForTesting();
}

std::optional<bool> tst_LoginClient::checkAccount(QString *refusalCode)
{
    // Stays empty on a refusal, a transport error or a timeout; only an answer fills it. False
    // therefore means answered without s_vip, not refused.
    std::optional<bool> superVip;
    bool done = false;
    ApiTransport::share().request<AccountCheckReply>(
        ServiceEndpoints::url(ServiceEndpoints::CheckAccountEnable),
        ServiceParameters::accountCheck(),
        [&](const AccountCheckReply &answer) {
            // An answer without ret_data or without s_vip reads as false.
            superVip = answer.ret_data && answer.ret_data->s_vip.value_or(false);
            done = true;
        },
        [&](const QString &code, const QString &) {
            // Only callers interested in the reason pass a pointer.
            if (refusalCode)
                *refusalCode = code;
            done = true;
        },
        [&](const RequestError &) { done = true; });
    // Up to 5 s, as in loginResult; each of the three handlers ends the wait by setting done.
    for (int i = 0; i < 100 && !done; ++i)
        QTest::qWait(50);
    return superVip;
}

void tst_LoginClient::tokenRoundTrip()
{
    QVERIFY(login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    // Each token is new, and the service reads the session out of every one of them.
    const QString a = LoginSession::share().getToken();
    const QString b = LoginSession::share().getToken();
    QVERIFY(a != b);
    QCOMPARE(checkAccount(), std::optional<bool>(true));
    QCOMPARE(checkAccount(), std::optional<bool>(true));

    QVERIFY(login(QStringLiteral("guest01"), QStringLiteral("guest123456")));
    QCOMPARE(checkAccount(), std::optional<bool>(false));

    // A token of another session is refused.
    const QString guestSession = *LoginSession::share().session();
    // This login replaces the client's session, which is why the guest's was copied before it.
    QVERIFY(login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    const QString demoSession = *LoginSession::share().session();
    // getToken works from the current session, so the guest's is put in just long enough to make a
    // token from it and demo01's is put back afterwards.
    LoginSession::share().setSession(guestSession);
    const QString guestToken = LoginSession::share().getToken();
    LoginSession::share().setSession(demoSession);
    QString code;
    std::optional<bool> answer;
    bool done = false;
    // Sent with its parameters written out, since ServiceParameters::accountCheck() would not use
    // the token made above.
    ApiTransport::share().request<AccountCheckReply>(
        ServiceEndpoints::url(ServiceEndpoints::CheckAccountEnable),
        QJsonObject{{QStringLiteral("token"), guestToken}},
        [&](const AccountCheckReply &) { done = true; },
        [&](const QString &c, const QString &) {
            code = c;
            done = true;
        },
        [&](const RequestError &) { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    // Had the service answered, or the transport failed, code would still be empty and this would
    // fail.
    QCOMPARE(code, QStringLiteral("token"));
}

void tst_LoginClient::clearSessionEndsTheSession()
{
    QVERIFY(login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    bool cleared = false;
    ApiTransport::share().request<ReplyEnvelope>(
        ServiceEndpoints::url(ServiceEndpoints::ClearSession), ServiceParameters::clearSession(),
        [&cleared](const ReplyEnvelope &) {
            // The client gives up its session only once the service has confirmed the end of it.
            LoginSession::share().setSession(std::nullopt);
            cleared = true;
        },
        {}, {});
    // The other two handlers are empty, so a refusal or an error shows up here as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(cleared, 5000);
    // A guest now: the session operations are refused, the open ones answer.
    QString code;
    QCOMPARE(checkAccount(&code), std::nullopt);
    // checkAccount also returns nothing when the transport fails or no answer comes; a code is set
    // only by a refusal from the service.
    QVERIFY(!code.isEmpty());
}

// Runs with a QCoreApplication: an event loop for the network, and no display.
QTEST_GUILESS_MAIN(tst_LoginClient)
#include "tst_LoginClient.moc"
