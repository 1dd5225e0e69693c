// The login window against the reference service: the password login refused here or by the
// service, "overtop", success; the QR login confirmed after a few polls; registration.
#include "UI/Connection/ConnectionPage.h"
#include "UI/ShellFixture.h"

#include "Client/AccountClient.h"
#include "Network/LoginSession.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ServiceSettings.h"
#include "Storage/AccountPassword.h"
#include "Storage/Settings.h"
#include "UI/Login/LoginPage.h"
#include "UI/Login/RegistrationPage.h"
#include "UI/Shell/Logout.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Toolkit/Toast.h"
#include "UI/UrlCatcher.h"
#include "devservice/ServiceAnswer.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Fills in and clicks the login window opened by the fixture, then looks at what the service was
// asked, what was stored, which notices were posted and which windows stand. The tests share that
// window, the settings, the session and the service's request counts, and Qt Test runs them in the
// order of the slots, so that order matters. The checks that no main window exists come before
// successOpensANewMainWindow, and that test stores the password which
// rememberPasswordPrefillsTheNextAppearance reads back. A test that gets logged in calls logOut
// before it ends, so the next one begins without a session.
class LoginWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void loginRefusedBeforeSending_data();
    void loginRefusedBeforeSending();
    void loginRefusedByTheServiceShowsItsMessage();
    void overtopStoresTheSessionAndStays();
    void successOpensANewMainWindow();
    void rememberPasswordPrefillsTheNextAppearance();
    void registrationChecksInOrder_data();
    void registrationChecksInOrder();
    void registrationSuccessFillsTheLoginPage();
    void agreementWithoutAnAddressSaysSo();
    void forgottenPasswordWorksBeforeTheWebAddresses();
    void qrPanelClosedBeforeItsCodeStaysClosed();
    void qrCodeThatCannotBeShownSaysSo();
    void qrLoginConfirmedAfterAFewPolls();
    // Runs last, although its body stands earlier in the file, because Qt Test follows the
    // declarations. Its check that nobody is logged in relies on qrLoginConfirmedAfterAFewPolls
    // having logged out.
    void incompleteQrConfirmationStopsPolling();

private:
    LoginPage *page() const;
    RegistrationPage *registration() const;
    void loginWith(const QString &name, const QString &password);
    void logOut();

    ShellFixture m_fixture;
    // Texts of the LoginShowHubMsg notices in order of arrival, gathered by the connection made in
    // initTestCase and emptied by init.
    QStringList m_loginNotices;
};

LoginPage *LoginWindowTest::page() const
{
    return ShellFixture::loginBox()->loginPage();
}

RegistrationPage *LoginWindowTest::registration() const
{
    return ShellFixture::loginBox()->registrationPage();
}

void LoginWindowTest::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the test functions, so none of them has to deal
    // with a missing login or registration page.
    QVERIFY(m_fixture.start());
    QVERIFY(page());
    QVERIFY(registration());
    // The connection lasts for the whole run. Other notifications pass through the same signal, so
    // the name is compared before the text under "info" is kept.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString &name, const QVariantMap &info) {
                if (name == QLatin1String("LoginShowHubMsg"))
                    m_loginNotices << info.value(QStringLiteral("info")).toString();
            });
    // The page asks for the web addresses once the service address is settled.
    QVERIFY(ShellFixture::waitFor(
        [] { return ServiceAddressStore::helper().webAddresses().has_value(); }));
}

// Called before each test and each data row. Only the toasts, the gathered notices and the visible
// page are reset here; the session, the settings and the service's counts carry over.
void LoginWindowTest::init()
{
    ShellFixture::clearToasts();
    m_loginNotices.clear();
    ShellFixture::loginBox()->showLoginPage();
}

// Returns right after the click. What follows, be it a notice, a stored session or a new window,
// has to be waited for by the caller.
void LoginWindowTest::loginWith(const QString &name, const QString &password)
{
    page()->userNameTextField->setText(name);
    page()->passwordTextField->setText(password);
    QTest::mouseClick(page()->loginButton, Qt::LeftButton);
}

// Clears the session and brings the login window back, with the main window hidden but not deleted
// here. A failed QVERIFY leaves only this helper; the calling test goes on and meets its own
// checks.
void LoginWindowTest::logOut()
{
    bool done = false;
    // The clearing reports its end through a callback, so endLogin follows it and the flag tells
    // the wait below that both are through.
    Logout::clearSession([&done] {
        AccountClient::shared().endLogin();
        done = true;
    });
    QVERIFY(ShellFixture::waitFor([&done] { return done; }));
    WindowManager::instance().showLoginWindow();
    // There may be no main window at all: overtopStoresTheSessionAndStays logs out without ever
    // having opened one.
    if (QWidget *main = ShellFixture::mainWindow())
        main->hide();
}

// Each row spoils one entry and keeps the other acceptable, so the notice tells which check
// refused it. "12345a" has six characters and fails for its leading digit, "abcde" fails with
// five; passwords of 5 and of 31 characters are both refused.
void LoginWindowTest::loginRefusedBeforeSending_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("notice");
    const QString badName = QStringLiteral("请输入正确的用户名");
    const QString badPassword = QStringLiteral("请输入正确的密码");
    QTest::newRow("digits first") << "12345a"
                                  << "abcdef12" << badName;
    QTest::newRow("too short") << "abcde"
                               << "abcdef12" << badName;
    QTest::newRow("empty name") << ""
                                << "abcdef12" << badName;
    QTest::newRow("5 characters") << "demo01"
                                  << "12345" << badPassword;
    QTest::newRow("31 characters") << "demo01" << QString(31, QLatin1Char('a')) << badPassword;
}

void LoginWindowTest::loginRefusedBeforeSending()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, notice);
    // The service counts over the whole run, so the test compares with the count before the click
    // and not with zero.
    const int sent = m_fixture.service()->requestCount(QStringLiteral("api/account/login"));
    loginWith(name, password);
    // The standard notice stands on the key window, the login window.
    QVERIFY(ShellFixture::waitFor(
        [&] { return ShellFixture::toastsOn(ShellFixture::loginWindow()).contains(notice); }));
    // Gives a request that was sent by mistake time to reach the service; without the pause the
    // count could be compared too early and the test would pass wrongly.
    QTest::qWait(100);
    QCOMPARE(m_fixture.service()->requestCount(QStringLiteral("api/account/login")), sent);
    // Holds only as long as no earlier test has opened a main window, since logOut hides that
    // window and does not remove it here.
    QVERIFY(!WindowManager::instance().mainWindow());
    // A failed attempt leaves the entries as typed.
    QCOMPARE(page()->userNameTextField->text(), name);
}

void LoginWindowTest::loginRefusedByTheServiceShowsItsMessage()
{
    // An eleven-character password and a well-formed name pass the page's own checks, so this
    // refusal has to come from the service.
    loginWith(QStringLiteral("demo01"), QStringLiteral("wrongpass99"));
    QVERIFY(ShellFixture::waitFor([this] { return !m_loginNotices.isEmpty(); }));
    // The wording belongs to the service, so it is not spelled out here: the notice must carry
    // some text, and the toast on the login window must show that same text.
    const QString message = m_loginNotices.first();
    QVERIFY(!message.isEmpty());
    QVERIFY(ShellFixture::toastsOn(ShellFixture::loginBox()).contains(message));
    QVERIFY(!LoginSession::share().session());
    QVERIFY(!WindowManager::instance().mainWindow());
}

// The odd answer makes the login store a session without entering the main window, and nothing is
// said to the user.
void LoginWindowTest::overtopStoresTheSessionAndStays()
{
    m_fixture.service()->setOddAnswer(QStringLiteral("api/account/login"), OddAnswer::Overtop);
    loginWith(QStringLiteral("demo01"), QStringLiteral("demo123456"));
    QVERIFY(ShellFixture::waitFor([] { return LoginSession::share().session().has_value(); }));
    // The session is stored first; the pause leaves time for a window change or a notice that
    // should not come.
    QTest::qWait(300);
    // Put back ahead of the checks below, because a failing QVERIFY returns at once and would
    // leave the odd answer in force for the later tests.
    m_fixture.service()->setOddAnswer(QStringLiteral("api/account/login"), OddAnswer::None);
    QVERIFY(!WindowManager::instance().mainWindow());
    QVERIFY(ShellFixture::loginWindow()->isVisible());
    QVERIFY(m_loginNotices.isEmpty());
    QVERIFY(ShellFixture::toastsOn(ShellFixture::loginBox()).isEmpty());
    // The session is really stored, so it has to be cleared here or the following tests would
    // start logged in.
    logOut();
    QVERIFY(!LoginSession::share().session());
}

void LoginWindowTest::successOpensANewMainWindow()
{
    // A chosen line and a ticked phone binding check are planted before the login, so that the
    // checks further down prove that logging in resets both.
    Settings::setValue(Settings::ChosenLineName, QStringLiteral("北京 1"));
    ConnectionPage::setPhoneBindingChecked(true);
    loginWith(QStringLiteral("demo01"), QStringLiteral("demo123456"));
    QVERIFY(ShellFixture::waitFor([] {
        QWidget *main = ShellFixture::mainWindow();
        return main && main->isVisible();
    }));
    QVERIFY(!ShellFixture::loginWindow()->isVisible());
    QVERIFY(LoginSession::share().session().has_value());
    QCOMPARE(Settings::text(Settings::UserName), QStringLiteral("demo01"));
    QVERIFY(!Settings::text(Settings::Uid).isEmpty());
    QCOMPARE(Settings::text(Settings::ChosenLineName), QString());
    QVERIFY(!ConnectionPage::phoneBindingChecked());
    // The stored password is handed over through a callback, so the test waits for the text to
    // arrive. It is kept although remembering was not asked for in this test.
    QString stored;
    AccountPassword::read(
        [&stored](const QString &password, const QString &) { stored = password; });
    QVERIFY(ShellFixture::waitFor([&stored] { return !stored.isEmpty(); }));
    QCOMPARE(stored, QStringLiteral("demo123456"));
    // The menu greets the account.
    QCOMPARE(WindowManager::instance().mainMenu()->userNameLabel->text(), QStringLiteral("demo01"));

    // A second login after logging out makes a new main window around the same screens.
    QPointer<MainWindow> first = WindowManager::instance().mainWindow();
    QWidget *content = first->content();
    logOut();
    QVERIFY(ShellFixture::loginWindow()->isVisible());
    loginWith(QStringLiteral("demo01"), QStringLiteral("demo123456"));
    QVERIFY(ShellFixture::waitFor(
        [&first] { return WindowManager::instance().mainWindow() != first.data(); }));
    // The content is the very same widget as before the logout: the frame is new while the screens
    // inside it are carried over.
    QCOMPARE(WindowManager::instance().mainWindow()->content(), content);
    // A new window may be set before it is shown, so its visibility is waited for separately.
    QVERIFY(ShellFixture::waitFor([] { return ShellFixture::mainWindow()->isVisible(); }));
    logOut();
}

// Relies on the password that successOpensANewMainWindow stored earlier; nothing is typed here.
// Changing pages away and back counts as a new appearance of the login page, and that is when the
// field is filled or left empty.
void LoginWindowTest::rememberPasswordPrefillsTheNextAppearance()
{
    LoginPage *login = page();
    // Sets a known state without a click, so the next click turns the box on whatever an earlier
    // run left in the settings.
    login->rememberButton->setChecked(false);
    QTest::mouseClick(login->rememberButton, Qt::LeftButton);
    QVERIFY(login->rememberButton->isChecked());
    QVERIFY(Settings::isOn(Settings::RememberPassword)); // stored at once, before any login
    ShellFixture::loginBox()->showRegistrationPage();
    ShellFixture::loginBox()->showLoginPage();
    // Waits, since the password is read through a callback and may arrive after the page is
    // already visible.
    QVERIFY(ShellFixture::waitFor(
        [login] { return login->passwordTextField->text() == QLatin1String("demo123456"); }));

    // The second click turns the setting off. The next appearance must then show an empty password
    // field and an unticked box.
    QTest::mouseClick(login->rememberButton, Qt::LeftButton);
    QVERIFY(!Settings::isOn(Settings::RememberPassword));
    ShellFixture::loginBox()->showRegistrationPage();
    ShellFixture::loginBox()->showLoginPage();
    QCOMPARE(login->passwordTextField->text(), QString());
    QVERIFY(!login->rememberButton->isChecked());
}

// The rows pin down the order name, format, equality. The first breaks all three rules and must
// hear only about the name.
void LoginWindowTest::registrationChecksInOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("notice");
    const QString format = QStringLiteral("密码格式不正确");
    QTest::newRow("name first") << "abc"
                                << "123"
                                << "456" << QStringLiteral("请输入正确的用户名");
    QTest::newRow("short password before mismatch") << "newuser01"
                                                    << "12345"
                                                    << "12345" << format;
    // These entries also differ from each other, yet the format notice is expected: the format of
    // both is checked before they are compared.
    QTest::newRow("short confirmation") << "newuser01"
                                        << "123456"
                                        << "12345" << format;
    QTest::newRow("31 characters")
        << "newuser01" << QString(31, QLatin1Char('a')) << QString(31, QLatin1Char('a')) << format;
    // Both have seven characters and differ only in the last, so the format passes and the
    // comparison alone refuses them.
    QTest::newRow("mismatch") << "newuser01"
                              << "abcdef1"
                              << "abcdef2" << QStringLiteral("两次密码输入不一致");
}

void LoginWindowTest::registrationChecksInOrder()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, notice);
    ShellFixture::loginBox()->showRegistrationPage();
    RegistrationPage *reg = registration();
    const int sent = m_fixture.service()->requestCount(QStringLiteral("api/account/reg"));
    reg->usernameText->setText(name);
    reg->passwordText->setText(password);
    reg->confirmText->setText(confirmation);
    QTest::mouseClick(reg->registerButton, Qt::LeftButton);
    // Compared without waiting, because the refusal happens within the click. The list must hold
    // exactly one notice, so checking stops at the first failure.
    QCOMPARE(m_loginNotices, QStringList{notice});
    QVERIFY(ShellFixture::toastsOn(ShellFixture::loginBox()).contains(notice));
    QCOMPARE(m_fixture.service()->requestCount(QStringLiteral("api/account/reg")), sent);
    QCOMPARE(reg->usernameText->text(), name); // entries keep their texts
}

// Registers a new account, follows it to the login page, then tries the same name again. The name
// stays in Settings::UserName, and the QR login test later reads it from there.
void LoginWindowTest::registrationSuccessFillsTheLoginPage()
{
    ShellFixture::loginBox()->showRegistrationPage();
    RegistrationPage *reg = registration();
    // 25 characters: more than a login accepts before the fix, fine for registration.
    const QString password = QStringLiteral("abcdefghij0123456789abcde");
    reg->usernameText->setText(QStringLiteral("newuser01"));
    reg->passwordText->setText(password);
    reg->confirmText->setText(password);
    QTest::mouseClick(reg->registerButton, Qt::LeftButton);
    // The return to the login page is the visible sign of success; the fields and settings are
    // looked at only after it.
    QVERIFY(ShellFixture::waitFor([this] { return page()->isVisible(); }));
    QCOMPARE(page()->userNameTextField->text(), QStringLiteral("newuser01"));
    QCOMPARE(reg->usernameText->text(), QString());
    QCOMPARE(reg->passwordText->text(), QString());
    QCOMPARE(Settings::text(Settings::UserName), QStringLiteral("newuser01"));
    QVERIFY(!LoginSession::share().session()); // not logged in by itself
    // An absolute count, which works because the refused rows before this test send nothing. A
    // test placed earlier that really registers would break it.
    QCOMPARE(m_fixture.service()->requestCount(QStringLiteral("api/account/reg")), 1);

    // The same name again is refused by the service, whose message is shown.
    ShellFixture::loginBox()->showRegistrationPage();
    // All three fields are filled again, as the successful registration emptied the form.
    reg->usernameText->setText(QStringLiteral("newuser01"));
    reg->passwordText->setText(password);
    reg->confirmText->setText(password);
    // Without this, a notice left from the first registration would satisfy the wait below before
    // the second answer came.
    m_loginNotices.clear();
    QTest::mouseClick(reg->registerButton, Qt::LeftButton);
    QVERIFY(ShellFixture::waitFor([this] { return !m_loginNotices.isEmpty(); }));
    QVERIFY(reg->isVisible());
    QCOMPARE(reg->usernameText->text(), QStringLiteral("newuser01"));
}

void LoginWindowTest::agreementWithoutAnAddressSaysSo()
{
    // The addresses are taken away for one click and put back afterwards. initTestCase has waited
    // for them to arrive, so the answer to that first request cannot fill them in again in
    // between.
    const auto held = ServiceAddressStore::helper().webAddresses();
    ServiceAddressStore::helper().setWebAddresses(std::nullopt);
    ShellFixture::loginBox()->showRegistrationPage();
    QTest::mouseClick(registration()->agreementButton, Qt::LeftButton);
    // This toast stands on the registration page itself, not on the login window as the refusals
    // do.
    QVERIFY(ShellFixture::toastsOn(registration()).contains(QStringLiteral("注册协议未获取到")));
    ServiceAddressStore::helper().setWebAddresses(held);
}

void LoginWindowTest::forgottenPasswordWorksBeforeTheWebAddresses()
{
    UrlCatcher catcher;
    // Hands every http address that Qt is asked to open to the local catcher, so no browser starts
    // and the address can be read.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    const auto held = ServiceAddressStore::helper().webAddresses();
    ServiceAddressStore::helper().setWebAddresses(std::nullopt);
    QTest::mouseClick(page()->forgotPasswordButton, Qt::LeftButton);
    ServiceAddressStore::helper().setWebAddresses(held);
    // The catcher lives only as long as this function. The handler is removed before the first
    // check, because a failing check returns and Qt would keep a pointer to a dead object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(catcher.urls.size(), 1);
    // The configured web address; before a login the token is empty.
    QCOMPARE(catcher.urls.first().toString(),
             ServiceSettings::current().defaultWebAddress +
                 QStringLiteral("index.php/api/client/jump_url?action=forget_pass&token="));
}

void LoginWindowTest::qrPanelClosedBeforeItsCodeStaysClosed()
{
    LoginPage *login = page();
    const int codes = m_fixture.service()->requestCount(QStringLiteral("api/wx/get_qr"));
    QTest::mouseClick(login->wechatLoginButton, Qt::LeftButton);
    // Closes the panel straight after the click, without waiting for the answer, so the code
    // arrives when nobody wants it any more.
    login->closeQrPanel();
    QVERIFY(ShellFixture::waitFor([&] {
        return m_fixture.service()->requestCount(QStringLiteral("api/wx/get_qr")) > codes;
    }));
    // The count shows only that the request reached the service. The answer still needs time to
    // come back before it can be seen to open no panel, start no timer and leave no scene id.
    QTest::qWait(400);
    QVERIFY(!login->qrPanel);
    QVERIFY(!login->qrPollTimer);
    QVERIFY(login->sceneId.isEmpty());
    QVERIFY(ShellFixture::loginWindow()->isVisible());
}

void LoginWindowTest::qrCodeThatCannotBeShownSaysSo()
{
    // An answer whose code is not "1" carries no code to show.
    LoginPage *login = page();
    // A scene id left over from an earlier test would let the polls below reach the service, so
    // the start must be clean.
    QVERIFY(login->sceneId.isEmpty());
    m_fixture.service()->setOddAnswer(QStringLiteral("api/wx/get_qr"), OddAnswer::Overtop);
    QTest::mouseClick(login->wechatLoginButton, Qt::LeftButton);
    // The outcome is kept in a variable so that the service is set back to normal answers before a
    // check can return.
    const bool said = ShellFixture::waitFor(
        [this] { return m_loginNotices.contains(QStringLiteral("获取二维码失败")); });
    m_fixture.service()->setOddAnswer(QStringLiteral("api/wx/get_qr"), OddAnswer::None);
    QVERIFY(said);
    QVERIFY(ShellFixture::toastsOn(ShellFixture::loginBox())
                .contains(QStringLiteral("获取二维码失败")));
    QVERIFY(!login->qrPanel);
    // The timer keeps running, but without a scene id a tick asks nothing.
    QVERIFY(login->qrPollTimer && login->qrPollTimer->isActive());
    const int polls = m_fixture.service()->requestCount(QStringLiteral("api/wx/scan_qr"));
    // Calls the tick directly and so does not have to wait three seconds for the timer.
    login->pollQrLogin();
    QTest::qWait(200);
    QCOMPARE(m_fixture.service()->requestCount(QStringLiteral("api/wx/scan_qr")), polls);
    // The timer outlives the failed code, so it is ended by hand here and does not run on into the
    // next test.
    login->cancelQrLogin();
    QVERIFY(!login->qrPollTimer);
}

void LoginWindowTest::incompleteQrConfirmationStopsPolling()
{
    // The scan is confirmed, but the answer carries neither session nor account: nothing is
    // stored, and the same answer is not asked for again every three seconds.
    LoginPage *login = page();
    // Set before the click, so that the first confirmation the page receives is already the
    // incomplete one.
    m_fixture.service()->setOddAnswer(QStringLiteral("api/wx/scan_qr"), OddAnswer::NoPayload);
    QTest::mouseClick(login->wechatLoginButton, Qt::LeftButton);
    const bool said = ShellFixture::waitFor(
        [this] { return m_loginNotices.contains(QStringLiteral("登录信息不完整，请重试")); },
        15000);
    m_fixture.service()->setOddAnswer(QStringLiteral("api/wx/scan_qr"), OddAnswer::None);
    QVERIFY(said);
    QVERIFY(!login->qrPollTimer);
    QVERIFY(!LoginSession::share().isLoggedIn());
    QVERIFY(ShellFixture::loginWindow()->isVisible());
    const int polls = m_fixture.service()->requestCount(QStringLiteral("api/wx/scan_qr"));
    // Longer than the three seconds between polls: a timer still running would ask at least once
    // more in this time and change the count.
    QTest::qWait(3500);
    QCOMPARE(m_fixture.service()->requestCount(QStringLiteral("api/wx/scan_qr")), polls);
    login->closeQrPanel();
    QVERIFY(!login->qrPanel);
}

void LoginWindowTest::qrLoginConfirmedAfterAFewPolls()
{
    LoginPage *login = page();
    const int polls = m_fixture.service()->requestCount(QStringLiteral("api/wx/scan_qr"));
    const int codes = m_fixture.service()->requestCount(QStringLiteral("api/wx/get_qr"));
    // Two clicks in a row must leave one timer and one panel, while each click asks the service
    // for its own code; the count of codes therefore rises by two.
    QTest::mouseClick(login->wechatLoginButton, Qt::LeftButton);
    QTest::mouseClick(login->wechatLoginButton, Qt::LeftButton);
    QCOMPARE(login->findChildren<QTimer *>(QStringLiteral("qrPollTimer")).size(), 1);
    QVERIFY(ShellFixture::waitFor([login] { return !login->sceneId.isEmpty(); }));
    QCOMPARE(login->findChildren<QWidget *>(QStringLiteral("qrPanel")).size(), 1);
    QVERIFY(login->qrImage && !login->qrImage->pixmap().isNull());
    QCOMPARE(m_fixture.service()->requestCount(QStringLiteral("api/wx/get_qr")), codes + 2);

    // The demo service confirms the scan on its second poll, three seconds apart.
    QVERIFY(ShellFixture::waitFor(
        [] {
            QWidget *main = ShellFixture::mainWindow();
            return main && main->isVisible();
        },
        15000));
    // Confirmation takes two polls, about six seconds, which fits into the 15 seconds allowed
    // above. More polls are accepted, as timing may add one.
    QVERIFY(m_fixture.service()->requestCount(QStringLiteral("api/wx/scan_qr")) >= polls + 2);
    QVERIFY(m_loginNotices.contains(QStringLiteral("扫码登录成功")));
    QVERIFY(!login->qrPollTimer);
    QVERIFY(LoginSession::share().isWeChatLogin());
    const QString wechatName = Settings::text(Settings::WeChatName);
    QVERIFY(!wechatName.isEmpty());
    QCOMPARE(WindowManager::instance().mainMenu()->userNameLabel->text(), wechatName);

    // The code is spent: the page no longer shows it.
    QVERIFY(!login->qrPanel);
    // The page's pointer is cleared at once, but the widget may live until the event loop deletes
    // it, so its disappearance is waited for if needed.
    QVERIFY(login->findChildren<QWidget *>(QStringLiteral("qrPanel")).isEmpty() ||
            ShellFixture::waitFor([login] {
                return login->findChildren<QWidget *>(QStringLiteral("qrPanel")).isEmpty();
            }));

    // After logging out the page offers the last password login's name, not the WeChat name
    // (which cannot log in by password), and no old code.
    const QString accountName = Settings::text(Settings::UserName);
    logOut();
    // Switching pages makes the login page appear anew, which is when it fills in the name.
    ShellFixture::loginBox()->showRegistrationPage();
    ShellFixture::loginBox()->showLoginPage();
    QCOMPARE(login->userNameTextField->text(), accountName);
    QVERIFY(login->userNameTextField->text() != wechatName);
    QVERIFY(!login->qrPanel);
    QVERIFY(!login->qrPollTimer);
}

// Each test file is a program of its own. The generated moc code is included below because the
// class with Q_OBJECT is declared in this source file.
QTEST_MAIN(LoginWindowTest)
#include "tst_LoginWindow.moc"
