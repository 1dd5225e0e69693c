// The connection settings pane on its own: what it shows from the stored values, which cycle
// lengths it accepts, and the tunnel going down when saved with the cycle on.
#include "Client/ConnectionManager.h"
#include "Platform/DataDirectory.h"
#include "Platform/NotificationCenter.h"
#include "Storage/SecretStore.h"
#include "Storage/Settings.h"
#include "UI/Connection/ConnectionSettingsPage.h"
#include "VPN/SimulatedBackend.h"
#include "VPN/VpnManager.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Drives a ConnectionSettingsPage through its widgets and reads the outcome from those widgets,
// the Settings store and the posted notifications. A listener connected once in initTestCase
// records the posts for the whole run, while init restores the two settings and empties the record
// before each test row. Each test builds its pane through makePane after the settings it needs are
// in place, and cleanup then removes the pane and any VPN backend from the shared manager.
class tst_ConnectionSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheStoredValues_data();
    void showsTheStoredValues();
    void cycleLength_data();
    void cycleLength();
    void savingWithTheCycleOnStopsTheTunnel_data();
    void savingWithTheCycleOnStopsTheTunnel();
    void closeHidesThePane();

private:
    std::unique_ptr<ConnectionSettingsPage> makePane();
    QStringList hubMessages() const;

    QTemporaryDir m_dir;
    QList<QPair<QString, QVariantMap>> m_posts;
    ConnectionManager m_connection;
    // Declared after m_connection and so destroyed before it, which keeps the pointer handed to
    // the pane valid for the pane's whole life.
    std::unique_ptr<ConnectionSettingsPage> m_pane;
};

void tst_ConnectionSettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    DataDirectory::setPath(m_dir.path());
    SecretStore::clearMemory();
    // Connected once for the run; doing this in init would add a listener per test and record each
    // post several times.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString &name, const QVariantMap &info) {
                m_posts.append({name, info});
            });
}

void tst_ConnectionSettings::init()
{
    // Emptied here and not in cleanup, so that a post caused by removing the backend cannot count
    // towards the next test.
    m_posts.clear();
    Settings::setValue(Settings::AutoConnect, false);
    // No accepted row of cycleLength uses 30, so a refused save can be told from a stored one.
    Settings::setValue(Settings::CycleSeconds, 30);
}

void tst_ConnectionSettings::cleanup()
{
    m_pane.reset();
    // The manager is shared between tests, so a simulated tunnel left in place would carry over
    // into the next one.
    VpnManager::sharedManager().setBackend(nullptr, QStringLiteral("test ended"));
}

std::unique_ptr<ConnectionSettingsPage> tst_ConnectionSettings::makePane()
{
    auto pane = std::make_unique<ConnectionSettingsPage>(&m_connection);
    pane->resize(364, 593);
    pane->show();
    return pane;
}

// Keeps order and repeats, so comparing with a one-entry list also proves that the message was
// shown exactly once.
QStringList tst_ConnectionSettings::hubMessages() const
{
    QStringList texts;
    for (const auto &post : m_posts) {
        if (post.first == QLatin1String("ShowHubMsg"))
            texts << post.second.value(QStringLiteral("info")).toString();
    }
    return texts;
}

void tst_ConnectionSettings::showsTheStoredValues_data()
{
    QTest::addColumn<bool>("autoConnect");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("field");
    QTest::newRow("on, 600 s") << true << 600 << "600";
    // A stored 5 lies under the lowest accepted length, so the field opens with 10 instead.
    QTest::newRow("off, below the floor") << false << 5 << "10";
}

void tst_ConnectionSettings::showsTheStoredValues()
{
    QFETCH(bool, autoConnect);
    QFETCH(int, stored);
    QFETCH(QString, field);
    Settings::setValue(Settings::AutoConnect, autoConnect);
    Settings::setValue(Settings::CycleSeconds, stored);
    m_pane = makePane();
    QVERIFY(m_pane);
    QCOMPARE(m_pane->autoToggle->isChecked(), autoConnect);
    QCOMPARE(m_pane->timeTextField->text(), field);
}

void tst_ConnectionSettings::cycleLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored"); // 0: refused, the stored 30 stays
    QTest::newRow("9") << "9" << 0;
    QTest::newRow("10001") << "10001" << 0;
    QTest::newRow("10") << "10" << 10;
    QTest::newRow("10000") << "10000" << 10000;
    QTest::newRow("0010") << "0010" << 10;
    // 20 is within the range, so this row and the next are refused for the form of the text, not
    // for its value.
    QTest::newRow("leading space") << " 20" << 0;
    QTest::newRow("trailing letter") << "20s" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("too large for an integer") << "99999999999" << 0;
    QTest::newRow("negative") << "-20" << 0;
}

void tst_ConnectionSettings::cycleLength()
{
    QFETCH(QString, text);
    QFETCH(int, stored);
    m_pane = makePane();
    QVERIFY(m_pane);
    m_pane->timeTextField->setText(text);
    m_pane->autoToggle->setChecked(false);
    m_pane->saveButton->click();
    // 0 lies outside 10-10000 and can therefore mark a refusal without hiding an accepted length.
    if (stored) {
        QCOMPARE(hubMessages(), QStringList{QStringLiteral("保存成功")});
        QCOMPARE(Settings::number(Settings::CycleSeconds), stored);
    } else {
        QCOMPARE(hubMessages(), QStringList{QStringLiteral("请输入10-10000之间的数字")});
        QCOMPARE(Settings::number(Settings::CycleSeconds), 30);
    }
    QVERIFY(!Settings::isOn(Settings::AutoConnect));
}

void tst_ConnectionSettings::savingWithTheCycleOnStopsTheTunnel_data()
{
    QTest::addColumn<bool>("autoConnect");
    QTest::newRow("cycle on: the tunnel goes down") << true;
    QTest::newRow("cycle off: the tunnel stays") << false;
}

void tst_ConnectionSettings::savingWithTheCycleOnStopsTheTunnel()
{
    QFETCH(bool, autoConnect);
    auto backend = std::make_unique<SimulatedBackend>();
    backend->setDelays(40, 20);
    VpnManager &manager = VpnManager::sharedManager();
    manager.setBackend(std::move(backend));
    VpnProtocolIKEv2 protocol;
    protocol.serverAddress = QStringLiteral("127.0.0.9");
    manager.setProtocolConfiguration(protocol);
    manager.setEnabled(true);
    bool saved = false;
    // An empty error string means success; the tunnel is started only after this callback has
    // reported it.
    manager.saveToPreferences([&saved](const QString &error) { saved = error.isEmpty(); });
    QTRY_VERIFY(saved);
    QVERIFY(manager.connection().start());
    QTRY_COMPARE(manager.connection().status(), VpnBackend::Connected);

    m_pane = makePane();
    QVERIFY(m_pane);
    m_pane->autoToggle->setChecked(autoConnect);
    m_pane->timeTextField->setText(QStringLiteral("45"));
    m_pane->saveButton->click();
    QCOMPARE(Settings::number(Settings::CycleSeconds), 45);
    QCOMPARE(Settings::isOn(Settings::AutoConnect), autoConnect);
    QCOMPARE(hubMessages(), QStringList{QStringLiteral("保存成功")});
    if (autoConnect) {
        QTRY_COMPARE(manager.connection().status(), VpnBackend::Disconnected);
    } else {
        // Polling would pass at once here, because the status is Connected already. The fixed wait
        // gives an unwanted stop time to show before the single comparison.
        QTest::qWait(100);
        QCOMPARE(manager.connection().status(), VpnBackend::Connected);
    }
}

void tst_ConnectionSettings::closeHidesThePane()
{
    m_pane = makePane();
    QVERIFY(m_pane);
    auto *close = m_pane->findChild<QPushButton *>(QStringLiteral("closeButton"));
    QVERIFY(close);
    close->click();
    // The request to hide is a notification without details, and it must be the only post since
    // init.
    QCOMPARE(m_posts.size(), 1);
    QCOMPARE(m_posts.first().first, QStringLiteral("HideRightMainView"));
    QVERIFY(m_posts.first().second.isEmpty());
}

QTEST_MAIN(tst_ConnectionSettings)
#include "tst_ConnectionSettings.moc"
