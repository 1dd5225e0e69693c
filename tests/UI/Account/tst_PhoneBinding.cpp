// Phone binding against the reference service: the form's checks in their order, refusals
// through the main window's notice with a fresh captcha, and a whole binding from the offer to
// the success window, as the windows open and close one after another.
#include "../Connection/ConnectionScreenFixture.h"

#include "Client/AccountClient.h"
#include "Storage/Settings.h"
#include "UI/Account/PhoneBindingDialog.h"
#include "UI/Account/PhoneBindingOfferDialog.h"
#include "UI/Account/PhoneBindingPrompts.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {
const QString SmsPath = QStringLiteral("api/account/get_code_new");
const QString BindPath = QStringLiteral("api/account/set_phone");
const QString NewPhone = QStringLiteral("13912345678");
const QString BoundPhone = QStringLiteral("13912340000");

// Another code of the same length, so the service refuses it.
QString wrong(const QString &code)
{
    QString other = code;
    for (QChar &c : other)
        c = QChar(u'0' + (c.digitValue() + 1) % 10);
    return other.isEmpty() ? QStringLiteral("0000") : other;
}
} // namespace

class tst_PhoneBinding : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void inputChecks_data();
    void inputChecks();
    void refusalsGoToTheMainWindowWithANewCaptcha();
    void transportFailuresAreSaidOnTheForm_data();
    void transportFailuresAreSaidOnTheForm();
    void bindingFromTheOfferToTheSuccessWindow();

private:
    PhoneBindingDialog *openForm();

    ConnectionScreenFixture m_fx;
    std::unique_ptr<PhoneBindingDialog> m_form;
    // The bindings the account client announced during a case.
    std::unique_ptr<QSignalSpy> m_bound;
};

void tst_PhoneBinding::initTestCase()
{
    QVERIFY(m_fx.start(QStringLiteral("guest01"), QStringLiteral("guest123456")));
    QVERIFY(Settings::text(Settings::Phone).isEmpty());
    // No time left and no phone: the connection screen's first appearance offers the binding,
    // once.
    QVERIFY(ShellFixture::waitFor([this] { return !m_fx.prompts.seen.isEmpty(); }));
    QCOMPARE(m_fx.prompts.seen, QStringList{QStringLiteral("PhoneBindingOfferDialog")});
    QCOMPARE(m_fx.postCount(QStringLiteral("JumpToBindPhone")), 1);
}

void tst_PhoneBinding::cleanupTestCase()
{
    m_fx.stop();
}

void tst_PhoneBinding::init()
{
    m_fx.posts.clear();
    m_fx.prompts.clear();
    ShellFixture::clearToasts();
    m_bound = std::make_unique<QSignalSpy>(&AccountClient::shared(), &AccountClient::phoneBound);
}

void tst_PhoneBinding::cleanup()
{
    m_form.reset();
}

PhoneBindingDialog *tst_PhoneBinding::openForm()
{
    m_form = std::make_unique<PhoneBindingDialog>();
    m_form->resize(245, 190);
    m_form->show();
    if (!ShellFixture::waitFor([this] { return m_form->captchaPicturesLoaded() >= 1; }))
        return nullptr;
    m_form->acceptOffer();
    return m_form.get();
}

void tst_PhoneBinding::inputChecks_data()
{
    QTest::addColumn<bool>("bind"); // false: ask for the SMS code
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("captcha");
    QTest::addColumn<QString>("sms");
    QTest::addColumn<QString>("message");
    const QString phone = NewPhone;
    QTest::newRow("send: no phone") << false << ""
                                    << "1234"
                                    << ""
                                    << "请输入手机号";
    QTest::newRow("send: ten digits") << false << "1391234567"
                                      << "1234"
                                      << ""
                                      << "请输入正确的手机号";
    QTest::newRow("send: a space") << false << "139 1234567"
                                   << "1234"
                                   << ""
                                   << "请输入正确的手机号";
    QTest::newRow("send: a plus") << false << "+8613912345"
                                  << "1234"
                                  << ""
                                  << "请输入正确的手机号";
    QTest::newRow("send: no captcha") << false << phone << ""
                                      << ""
                                      << "请输入图片验证码";
    QTest::newRow("send: letters") << false << phone << "abcd"
                                   << ""
                                   << "请输入正确的验证码";
    QTest::newRow("bind: no phone") << true << ""
                                    << ""
                                    << ""
                                    << "请输入手机号";
    QTest::newRow("bind: no captcha") << true << phone << ""
                                      << "1234"
                                      << "请输入图片验证码";
    QTest::newRow("bind: captcha before code") << true << phone << "ab"
                                               << "12x4"
                                               << "请输入正确的验证码";
    QTest::newRow("bind: no SMS code") << true << phone << "1234"
                                       << ""
                                       << "请输入短信验证码";
    QTest::newRow("bind: SMS letters") << true << phone << "1234"
                                       << "12x4"
                                       << "请输入正确的验证码";
}

void tst_PhoneBinding::inputChecks()
{
    QFETCH(bool, bind);
    QFETCH(QString, phone);
    QFETCH(QString, captcha);
    QFETCH(QString, sms);
    QFETCH(QString, message);
    PhoneBindingDialog *form = openForm();
    QVERIFY(form);
    form->phoneNumberTextField->setText(phone);
    form->captchaField->setText(captcha);
    form->smsCodeField->setText(sms);
    const int sent = m_fx.service()->requestCount(SmsPath) + m_fx.service()->requestCount(BindPath);
    (bind ? form->confirmButton : form->sendButton)->click();
    QCOMPARE(ShellFixture::toastsOn(form), QStringList{message});
    QTest::qWait(50);
    QCOMPARE(m_fx.service()->requestCount(SmsPath) + m_fx.service()->requestCount(BindPath), sent);
}

void tst_PhoneBinding::refusalsGoToTheMainWindowWithANewCaptcha()
{
    PhoneBindingDialog *form = openForm();
    QVERIFY(form);
    QCOMPARE(form->titleTextLabel->text(), QStringLiteral("绑定手机"));
    form->phoneNumberTextField->setText(NewPhone);
    form->captchaField->setText(wrong(m_fx.service()->lastCaptchaCode()));
    int pictures = form->captchaPicturesLoaded();
    form->sendButton->click();
    QTRY_COMPARE(m_fx.hubMessages().size(), 1);
    QVERIFY(!m_fx.hubMessages().first().isEmpty());
    // The main window's notice would stand behind the form; the form says it too.
    QCOMPARE(ShellFixture::toastsOn(form), m_fx.hubMessages());
    ShellFixture::clearToasts();
    QTRY_COMPARE(form->captchaPicturesLoaded(), pictures + 1);
    QCOMPARE(form->phoneNumberTextField->text(), NewPhone); // the entries stay

    // The new captcha is the one that counts; each press sends its own request, and a sent
    // code brings a fresh captcha.
    const int requests = m_fx.service()->requestCount(SmsPath);
    pictures = form->captchaPicturesLoaded();
    form->captchaField->setText(m_fx.service()->lastCaptchaCode());
    pictures = form->captchaPicturesLoaded();
    form->sendButton->click();
    QTRY_COMPARE(ShellFixture::toastsOn(form), QStringList{QStringLiteral("已发送")});
    QCOMPARE(m_fx.service()->requestCount(SmsPath), requests + 1);
    QTRY_COMPARE(form->captchaPicturesLoaded(), pictures + 1);
    const QString code = m_fx.service()->lastSmsCode(NewPhone);
    QVERIFY(!code.isEmpty());
    // The code's request used the captcha up: a new one is shown (counted before the next
    // step, which brings one more).
    QTRY_COMPARE(form->captchaPicturesLoaded(), pictures + 1);

    // A wrong SMS code is refused by the service: the notice, a new captcha, nothing stored.
    pictures = form->captchaPicturesLoaded();
    form->captchaField->setText(m_fx.service()->lastCaptchaCode());
    form->smsCodeField->setText(wrong(code));
    form->confirmButton->click();
    QTRY_COMPARE(m_fx.hubMessages().size(), 2);
    QTRY_COMPARE(form->captchaPicturesLoaded(), pictures + 1);
    QVERIFY(Settings::text(Settings::Phone).isEmpty());
    QVERIFY(m_bound->isEmpty());
}

void tst_PhoneBinding::transportFailuresAreSaidOnTheForm_data()
{
    QTest::addColumn<bool>("bind");
    QTest::newRow("SMS request") << false;
    QTest::newRow("binding") << true;
}

void tst_PhoneBinding::transportFailuresAreSaidOnTheForm()
{
    QFETCH(bool, bind);
    const QString path = bind ? BindPath : SmsPath;
    PhoneBindingDialog *form = openForm();
    QVERIFY(form);
    form->phoneNumberTextField->setText(NewPhone);
    form->captchaField->setText(m_fx.service()->lastCaptchaCode());
    form->smsCodeField->setText(QStringLiteral("123456"));
    // An answer that is no JSON at all: the error's description on the form, not the notice.
    m_fx.service()->setOddAnswer(path, OddAnswer::NotJson);
    const int pictures = form->captchaPicturesLoaded();
    const int requests = m_fx.service()->requestCount(path);
    (bind ? form->confirmButton : form->sendButton)->click();
    QTRY_COMPARE(ShellFixture::toastsOn(form).size(), 1);
    m_fx.service()->setOddAnswer(path, OddAnswer::None);
    QVERIFY(!ShellFixture::toastsOn(form).constFirst().isEmpty());
    QCOMPARE(m_fx.service()->requestCount(path), requests + 1);
    QVERIFY(m_fx.hubMessages().isEmpty());
    QTRY_COMPARE(form->captchaPicturesLoaded(), pictures + 1);
    QCOMPARE(form->phoneNumberTextField->text(), NewPhone);
    QVERIFY(Settings::text(Settings::Phone).isEmpty());
    QVERIFY(m_bound->isEmpty());
}

void tst_PhoneBinding::bindingFromTheOfferToTheSuccessWindow()
{
    QElapsedTimer clock;
    clock.start();
    qint64 formClosedAt = -1;
    qint64 successAt = -1;
    qint64 boundAt = -1;
    // The binding's answer leaves the service before the form hears of it.
    QObject::connect(m_fx.service(), &ReferenceService::requestHandled, this,
                     [&](const QString &path) {
                         if (path == BindPath && boundAt < 0)
                             boundAt = clock.elapsed();
                     });
    QString formTitle;
    m_fx.prompts.setAnswer([&](QWidget *content) {
        const QString name = content->objectName();
        if (name == QLatin1String("PhoneBindingOfferDialog")) {
            content->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
        } else if (name == QLatin1String("PhoneBindingDialog")) {
            auto *form = qobject_cast<PhoneBindingDialog *>(content);
            QObject::connect(form, &QObject::destroyed, [&] { formClosedAt = clock.elapsed(); });
            formTitle = form->titleTextLabel->text();
            // The user reads the captcha, asks for the code and types it in.
            form->acceptOffer();
            if (!QTest::qWaitFor([form] { return form->captchaPicturesLoaded() >= 1; }, 10000))
                return ModalSession::stopModal();
            form->phoneNumberTextField->setText(BoundPhone);
            form->captchaField->setText(m_fx.service()->lastCaptchaCode());
            form->sendButton->click();
            if (!QTest::qWaitFor([&] { return !m_fx.service()->lastSmsCode(BoundPhone).isEmpty(); },
                                 10000))
                return ModalSession::stopModal();
            form->smsCodeField->setText(m_fx.service()->lastSmsCode(BoundPhone));
            form->captchaField->setText(m_fx.service()->lastCaptchaCode());
            form->confirmButton->click();
        } else {
            successAt = clock.elapsed();
            content->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
        }
    });
    // A step that goes wrong must not leave a prompt waiting for ever.
    QTimer::singleShot(30000, this, [] {
        while (ModalSession::isRunning())
            ModalSession::stopModal();
    });
    PhoneBindingPrompts::showLater<PhoneBindingOfferDialog>();
    QVERIFY(ShellFixture::waitFor([this] { return m_fx.prompts.seen.size() == 3; }));
    QVERIFY(ShellFixture::waitFor([] { return !ModalSession::isRunning(); }));
    QCOMPARE(m_fx.prompts.seen, (QStringList{QStringLiteral("PhoneBindingOfferDialog"),
                                             QStringLiteral("PhoneBindingDialog"),
                                             QStringLiteral("PhoneBoundDialog")}));
    QCOMPARE(formTitle, QStringLiteral("绑定手机"));
    QCOMPARE(Settings::text(Settings::Phone), BoundPhone);
    QCOMPARE(m_bound->size(), 1);
    QCOMPARE(m_bound->first().first().toString(), BoundPhone);
    // The form closes at once; the success window follows half a second after the answer
    // (a coarse timer may fire 5% early; storing the phone may take a while on a busy machine).
    QVERIFY(boundAt >= 0 && formClosedAt >= boundAt);
    QVERIFY(successAt > formClosedAt);
    QVERIFY2(successAt - boundAt >= 475,
             qPrintable(QStringLiteral("%1 ms").arg(successAt - boundAt)));

    // The form opened again offers to change the binding.
    PhoneBindingDialog *again = openForm();
    QVERIFY(again);
    QCOMPARE(again->titleTextLabel->text(), QStringLiteral("更换绑定"));
}

QTEST_MAIN(tst_PhoneBinding)
#include "tst_PhoneBinding.moc"
