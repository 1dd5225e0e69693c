// The NetworkManager backend against a NetworkManager on a private system bus (python-dbusmock
// with our VPN template, started by nm-mock.sh): the profile written, replaced and removed,
// the tunnel started and stopped with the states the screens see, the secrets handed over
// only at the start and only to NetworkManager, and the messages when something is missing.
#include "VPN/NetworkManagerBackend.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Storage/SecretStore.h"
#include "Storage/VpnSecretStore.h"
#include "VPN/NetworkManagerProfile.h"
#include "VPN/VpnManager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

using Settings = QMap<QString, QVariantMap>;
using StringMap = QMap<QString, QString>;

namespace {

// Milliseconds. The polling loops below sleep 10 ms per turn, so kWait / 10 allows 500 turns,
// about five seconds, before they give up; the QTRY macros and QSignalSpy::wait() take the value
// as it is.
constexpr int kWait = 5000;
const QString Service = QStringLiteral("org.freedesktop.NetworkManager");
// Stored in the secret store, expected back from NetworkManager's side, and searched for in the
// written profile. It has to stay a text that no other profile value contains, or that search
// would fail for the wrong reason.
const QString AccountPassword = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString SharedSecret = QStringLiteral("shared-secret-17c");

// The mock's own controls and what it stored, on /org/freedesktop.
class Mock
{
public:
    // Talks to the mock under the well-known service name, so these calls reach it only while it
    // owns that name; reappear() has to take another way.
    Mock()
        : m_mock(Service, QStringLiteral("/org/freedesktop"),
                 QStringLiteral("org.freedesktop.DBus.Mock"), QDBusConnection::systemBus())
    {}

    // Connection ids, not UUIDs. A failed call gives an empty list as well, because QDBusReply
    // then holds a default value.
    QStringList storedIds()
    {
        return QDBusReply<QStringList>(m_mock.call(QStringLiteral("StoredConnectionIds")));
    }

    // Everything NetworkManager keeps of a profile, secrets included.
    Settings stored(const QString &id)
    {
        const QDBusMessage reply = m_mock.call(QStringLiteral("StoredSettings"), id);
        // An error reply, such as for an id that is not stored, becomes an empty map. Lookups in
        // it give default values, so the caller's comparisons fail in the ordinary way.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        Settings settings;
        // The cast opens the two map levels only. A compound value inside a variant can still be
        // an undecoded QDBusArgument afterwards, which the inner loop takes care of.
        const auto outer = qdbus_cast<QMap<QString, QVariantMap>>(reply.arguments().value(0));
        for (auto s = outer.cbegin(); s != outer.cend(); ++s) {
            for (auto p = s->cbegin(); p != s->cend(); ++p) {
                QVariant value = p.value();
                // The D-Bus signature picks the target type: the VPN data map comes as a{ss} and
                // becomes a StringMap, a list of strings such as the permissions becomes a
                // QStringList. Other signatures stay undecoded, so a test that reads a new
                // compound type needs a branch here.
                if (value.userType() == qMetaTypeId<QDBusArgument>()) {
                    const auto argument = value.value<QDBusArgument>();
                    if (argument.currentSignature() == QLatin1String("a{ss}"))
                        value = QVariant::fromValue(qdbus_cast<StringMap>(argument));
                    else if (argument.currentSignature() == QLatin1String("as"))
                        value = qdbus_cast<QStringList>(argument);
                }
                // The section is created by its first key, so a section without keys does not
                // appear in the result.
                settings[s.key()][p.key()] = value;
            }
        }
        return settings;
    }

    // Maps a secret's name to its value, as the mock got them from the agent; compared whole, it
    // also shows that nothing else was handed over.
    StringMap receivedSecrets()
    {
        return qdbus_cast<StringMap>(
            m_mock.call(QStringLiteral("ReceivedSecrets")).arguments().value(0));
    }
    QStringList agents()
    {
        return QDBusReply<QStringList>(m_mock.call(QStringLiteral("RegisteredAgents")));
    }
    // Unique bus names, where agents() gives the identifiers the agents registered with. Only the
    // owner tells two backends apart, or a new backend from the one before it.
    QStringList agentOwners()
    {
        return QDBusReply<QStringList>(m_mock.call(QStringLiteral("RegisteredAgentOwners")));
    }
    void setPluginInstalled(bool installed)
    {
        m_mock.call(QStringLiteral("SetStrongswanPluginInstalled"), installed);
    }
    void setServerPassword(const QString &password)
    {
        m_mock.call(QStringLiteral("SetServerPassword"), password);
    }
    // How many VPN activations NetworkManager began so far.
    uint activations() { return QDBusReply<uint>(m_mock.call(QStringLiteral("Activations"))); }
    // NetworkManager signals the active connection's change first; true: the VPN's first.
    void setVpnSignalFirst(bool first) { m_mock.call(QStringLiteral("SetVpnSignalFirst"), first); }
    void setBaseConnection(bool present)
    {
        m_mock.call(QStringLiteral("SetBaseConnection"), present);
    }
    void setPluginRefusesConfiguration(bool refuses)
    {
        m_mock.call(QStringLiteral("SetPluginRefusesConfiguration"), refuses);
    }
    // The reason is NetworkManager's numeric VPN state reason, passed as uint to fit the D-Bus
    // call.
    void dropTunnels(uint reason) { m_mock.call(QStringLiteral("DropVpnConnections"), reason); }
    // NetworkManager leaves the bus; answers the mock's unique name to bring it back with.
    QString vanish()
    {
        // Has to be read before the call: once the mock has given up the service name, the bus can
        // no longer tell who owned it.
        const QString owner = QDBusConnection::systemBus().interface()->serviceOwner(Service);
        m_mock.call(QStringLiteral("Vanish"));
        return owner;
    }
    void reappear(const QString &owner)
    {
        // Addressed by unique name, since the well-known name that m_mock uses has no owner until
        // this call has done its work.
        QDBusInterface(owner, QStringLiteral("/org/freedesktop"),
                       QStringLiteral("org.freedesktop.DBus.Mock"), QDBusConnection::systemBus())
            .call(QStringLiteral("Reappear"));
    }

private:
    QDBusInterface m_mock;
};

// Relies on stored() having turned the a{ss} value into a StringMap. A missing section or key
// gives an empty map.
StringMap vpnData(const Settings &settings)
{
    return settings.value(QStringLiteral("vpn")).value(QStringLiteral("data")).value<StringMap>();
}

// Stores a secret under identifier in the VPN secret store; answers its reference.
QByteArray storeSecret(const QString &identifier, const QString &secret)
{
    VpnSecretStore keychain;
    bool stored = false;
    keychain.storeSecret(secret, identifier, [&](bool ok) { stored = ok; });
    // The store answers through a callback, and qWait() runs the event loop that can deliver it.
    // The loop ends early on success; a failed store leaves the flag false and uses up the whole
    // time.
    for (int i = 0; i < kWait / 10 && !stored; ++i)
        QTest::qWait(10);
    // The outer optional says whether the answer has come, the inner one whether a reference
    // exists. The wait ends at either answer; no answer and no reference both come back as an
    // empty array, which init() checks for the password.
    std::optional<std::optional<QByteArray>> reference;
    keychain.findReference(identifier, [&](const std::optional<QByteArray> &r) { reference = r; });
    for (int i = 0; i < kWait / 10 && !reference; ++i)
        QTest::qWait(10);
    return reference && *reference ? **reference : QByteArray();
}

// The account-bound profile: no shared secret reference, and disconnectOnSleep left unset, which
// is not the same as false. The tests expect the plugin's "eap" method for it.
VpnConfiguration accountProfile(const QByteArray &passwordReference)
{
    VpnProtocolIKEv2 protocol;
    protocol.username = QStringLiteral("subscriber01");
    protocol.passwordReference = passwordReference;
    protocol.serverAddress = QStringLiteral("127.0.0.21");
    protocol.remoteIdentifier = QStringLiteral("127.0.0.21");
    VpnConfiguration configuration;
    configuration.protocolConfiguration = protocol;
    configuration.localizedDescription = QStringLiteral("Orvane代理");
    configuration.enabled = true;
    configuration.onDemandEnabled = true;
    return configuration;
}

// Sets the two fields that accountProfile() leaves out, the shared secret reference and
// disconnectOnSleep, so a replacement can be checked for leftovers. The tests expect the "psk"
// method for it.
VpnConfiguration fixedProfile(const QByteArray &passwordReference,
                              const QByteArray &sharedSecretReference)
{
    VpnProtocolIKEv2 protocol;
    protocol.username = QStringLiteral("fixuser");
    protocol.passwordReference = passwordReference;
    protocol.serverAddress = QStringLiteral("127.0.0.99");
    protocol.sharedSecretReference = sharedSecretReference;
    protocol.remoteIdentifier = QStringLiteral("127.0.0.99");
    protocol.disconnectOnSleep = false;
    VpnConfiguration configuration;
    configuration.protocolConfiguration = protocol;
    configuration.localizedDescription = QStringLiteral("Quessa代理");
    configuration.enabled = true;
    configuration.onDemandEnabled = true;
    return configuration;
}

} // namespace

// Each test gets a new backend with two signal spies from init(), while the mock lives on through
// the whole run. So init() puts the mock's switches back and cleanup() takes the tunnel down and
// removes the profile; a test that adds another kind of lasting state has to undo it too.
class NetworkManagerBackendTest : public QObject
{
    Q_OBJECT

private:
    // Runs the backend's save to its answer.
    QString save(const VpnConfiguration &configuration)
    {
        // Unset means no answer yet, while an empty string is the answer for success. The
        // placeholder returned after the time limit is not empty, so a silent backend cannot pass
        // as a successful save.
        std::optional<QString> error;
        m_backend->save(configuration, [&](const QString &e) { error = e; });
        for (int i = 0; i < kWait / 10 && !error; ++i)
            QTest::qWait(10);
        return error.value_or(QStringLiteral("<no answer>"));
    }

    std::pair<VpnConfiguration, QString> load()
    {
        std::optional<std::pair<VpnConfiguration, QString>> result;
        // Profile and error come in one callback and are kept as a pair. Finding no profile is not
        // an error: the error is empty and the configuration has no protocolConfiguration.
        m_backend->load(
            [&](const VpnConfiguration &c, const QString &e) { result = std::pair(c, e); });
        for (int i = 0; i < kWait / 10 && !result; ++i)
            QTest::qWait(10);
        return result.value_or(std::pair(VpnConfiguration(), QStringLiteral("<no answer>")));
    }

    // A new backend, as after a restart of the client.
    void restart()
    {
        // The spies go first, then the backend they watch, and only then is the new one made, so
        // two backends never overlap here.
        m_statuses.reset();
        m_problems.reset();
        m_backend.reset();
        // The mock may still list the old backend's agent at this point. With one old owner in
        // this list, the wait below passes neither while that owner stands alone nor while old and
        // new stand together, only when a single new name is left.
        const QStringList before = m_mock.agentOwners();
        m_backend = std::make_unique<NetworkManagerBackend>();
        // Attached before the event loop runs again, so what the backend reports on later D-Bus
        // answers is recorded from the start.
        m_statuses = std::make_unique<QSignalSpy>(m_backend.get(), &VpnBackend::statusChanged);
        m_problems = std::make_unique<QSignalSpy>(m_backend.get(), &VpnBackend::problem);
        // Ready once NetworkManager knows the new backend's agent, and only that one.
        QTRY_VERIFY_WITH_TIMEOUT(m_mock.agentOwners().size() == 1 &&
                                     !before.contains(m_mock.agentOwners().value(0)),
                                 kWait);
    }

    // Statuses in the order they were signalled, repeats included. Tests clear the spy before the
    // step they look at, then compare the whole list, so an extra or doubled status fails them.
    QList<int> statuses() const
    {
        QList<int> out;
        for (const auto &arguments : *m_statuses)
            out << arguments.at(0).toInt();
        return out;
    }

    // Joined into one text so that a test can search all messages at once; the empty string is how
    // tests state that no problem was reported.
    QString problems() const
    {
        QStringList out;
        for (const auto &arguments : *m_problems)
            out << arguments.at(0).toString();
        return out.join(QLatin1Char('\n'));
    }

    // A true result from start() means only that the start was accepted. The connection itself
    // comes later through D-Bus signals, hence the wait.
    void connectNow()
    {
        QString error;
        QVERIFY2(m_backend->start(&error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->status(), VpnBackend::Connected, kWait);
    }

    Mock m_mock;
    std::unique_ptr<NetworkManagerBackend> m_backend;
    std::unique_ptr<QSignalSpy> m_statuses;
    std::unique_ptr<QSignalSpy> m_problems;
    // References into the secret store, not the secrets; init() renews both for each test because
    // it empties the store first.
    QByteArray m_passwordReference;
    QByteArray m_sharedSecretReference;
    QString m_vanishedOwner; // NetworkManager's unique name while it is off the bus

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class, so a run without the private bus
        // ends without failures from missing D-Bus answers.
        if (!NetworkManagerBackend::isAvailable())
            QSKIP("no NetworkManager on the system bus: run through tests/support/nm-mock.sh");
        ServiceSettings settings = ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1"));
        // The path that the written profile is expected to carry unchanged as its certificate.
        // These settings hold for the whole run, so a test that installs others has to put them
        // back.
        settings.caCertificate = QStringLiteral("/etc/orvaneip/ca.pem");
        ServiceSettings::install(settings);
    }

    void init()
    {
        // One of the failure cases removes the password, so each test begins with an emptied store
        // and stores both secrets anew.
        SecretStore::clearMemory();
        m_passwordReference = storeSecret(QStringLiteral("password"), AccountPassword);
        m_sharedSecretReference = storeSecret(QStringLiteral("PSK"), SharedSecret);
        QVERIFY(!m_passwordReference.isEmpty());
        // Undoes whatever an earlier test switched in the mock. This comes before restart(), so
        // the new backend meets the normal state from its first call on.
        m_mock.setPluginInstalled(true);
        m_mock.setServerPassword(QString());
        m_mock.setVpnSignalFirst(false);
        m_mock.setBaseConnection(true);
        m_mock.setPluginRefusesConfiguration(false);
        restart();
    }

    void cleanup()
    {
        // Still set only when a test ended between vanish() and reappear(), as after a failed
        // check. NetworkManager has to be back, with the agent registered again, before the tunnel
        // and profile below can be cleared away.
        if (!m_vanishedOwner.isEmpty()) {
            m_mock.reappear(std::exchange(m_vanishedOwner, QString()));
            QTRY_VERIFY_WITH_TIMEOUT(
                m_mock.agents().contains(QStringLiteral("org.orvaneip.client")), kWait);
        }
        // Invalid stands for no known profile, so there is nothing to stop or remove. Otherwise
        // the tunnel has to be down before the empty configuration is saved, which removes the
        // profile and leaves the next test an empty NetworkManager.
        if (m_backend && m_backend->status() != VpnBackend::Invalid) {
            m_backend->stop();
            QTRY_VERIFY_WITH_TIMEOUT(m_backend->status() == VpnBackend::Disconnected ||
                                         m_backend->status() == VpnBackend::Invalid,
                                     kWait);
            QCOMPARE(save(VpnConfiguration()), QString());
        }
        m_statuses.reset();
        m_problems.reset();
        m_backend.reset();
    }

    void writesAccountProfileWithoutSecrets()
    {
        // With nothing stored, loading succeeds with an empty error and the status stays Invalid;
        // only the save turns it into Disconnected.
        QCOMPARE(load().second, QString());
        QCOMPARE(m_backend->status(), VpnBackend::Invalid);
        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        QCOMPARE(m_backend->status(), VpnBackend::Disconnected);

        // The localized description serves as the connection id, which is why the tests look
        // profiles up by that text.
        QCOMPARE(m_mock.storedIds(), QStringList{QStringLiteral("Orvane代理")});
        const Settings stored = m_mock.stored(QStringLiteral("Orvane代理"));
        const QVariantMap connection = stored.value(QStringLiteral("connection"));
        QCOMPARE(connection.value(QStringLiteral("type")).toString(), QStringLiteral("vpn"));
        // Off although the configuration has onDemandEnabled set: NetworkManager must not bring
        // the tunnel up by itself.
        QCOMPARE(connection.value(QStringLiteral("autoconnect")).toBool(), false);
        // Restricts the connection to the current user instead of offering it to every user of the
        // machine.
        QCOMPARE(connection.value(QStringLiteral("permissions")).toStringList(),
                 QStringList{QStringLiteral("user:") + NetworkManagerProfile::currentUser()});
        QCOMPARE(
            stored.value(QStringLiteral("vpn")).value(QStringLiteral("service-type")).toString(),
            QStringLiteral("org.freedesktop.NetworkManager.strongswan"));
        const StringMap data = vpnData(stored);
        QCOMPARE(data.value(QStringLiteral("address")), QStringLiteral("127.0.0.21"));
        QCOMPARE(data.value(QStringLiteral("remote-identity")), QStringLiteral("127.0.0.21"));
        QCOMPARE(data.value(QStringLiteral("user")), QStringLiteral("subscriber01"));
        QCOMPARE(data.value(QStringLiteral("method")), QStringLiteral("eap"));
        QCOMPARE(data.value(QStringLiteral("virtual")), QStringLiteral("yes"));
        QCOMPARE(data.value(QStringLiteral("certificate")), QStringLiteral("/etc/orvaneip/ca.pem"));
        // Agent-owned: NetworkManager neither stores the password nor expects it in the profile.
        QCOMPARE(data.value(QStringLiteral("password-flags")), QStringLiteral("1"));
        QVERIFY(!stored.value(QStringLiteral("vpn")).contains(QStringLiteral("secrets")));
        // The data map is stored in the clear, so its values are searched too; a missing secrets
        // section alone would not show that the password was kept out of them.
        for (const QString &value : data)
            QVERIFY(!value.contains(AccountPassword));
    }

    // A CA given as PEM text reaches the plugin as a file, which is what it reads.
    void keepsPemCertificateAsFile()
    {
        QTemporaryDir data;
        DataDirectory::setPath(data.path());
        const QString pem =
            QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
        ServiceSettings settings = ServiceSettings::current();
        const QString before = settings.caCertificate;
        settings.caCertificate = pem;
        ServiceSettings::install(settings);
        // The result is kept and compared only after the old settings are back. QCOMPARE leaves
        // the function on failure, and comparing here would then leave the PEM text installed for
        // the tests that follow.
        const QString error = save(accountProfile(m_passwordReference));
        settings.caCertificate = before;
        ServiceSettings::install(settings);
        QCOMPARE(error, QString());

        const QString path = vpnData(m_mock.stored(QStringLiteral("Orvane代理")))
                                 .value(QStringLiteral("certificate"));
        // The stored value has to be a path below the data directory and not the PEM text; reading
        // the file back then shows that its content is unchanged.
        QVERIFY(path.startsWith(data.path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), pem);
    }

    void profileSurvivesRestart()
    {
        const VpnConfiguration configuration = accountProfile(m_passwordReference);
        QCOMPARE(save(configuration), QString());
        // Nothing held in memory by the old backend carries over, so an equal configuration has to
        // have been rebuilt from what was stored outside it.
        restart();
        const auto [loaded, error] = load();
        QCOMPARE(error, QString());
        QVERIFY(loaded == configuration);
        QCOMPARE(m_backend->status(), VpnBackend::Disconnected);
    }

    void accountProfileReplacesFixedOne()
    {
        QCOMPARE(save(fixedProfile(m_passwordReference, m_sharedSecretReference)), QString());
        StringMap data = vpnData(m_mock.stored(QStringLiteral("Quessa代理")));
        QCOMPARE(data.value(QStringLiteral("method")), QStringLiteral("psk"));
        QCOMPARE(data.value(QStringLiteral("user")), QStringLiteral("fixuser"));
        // The fixed profile names no certificate although the settings have one; the account
        // profile written next does.
        QVERIFY(!data.contains(QStringLiteral("certificate")));

        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        // One profile of the application, now the account-bound one; nothing of the fixed one.
        QCOMPARE(m_mock.storedIds(), QStringList{QStringLiteral("Orvane代理")});
        const Settings stored = m_mock.stored(QStringLiteral("Orvane代理"));
        data = vpnData(stored);
        QCOMPARE(data.value(QStringLiteral("method")), QStringLiteral("eap"));
        QCOMPARE(data.value(QStringLiteral("user")), QStringLiteral("subscriber01"));
        // The application's own values lie in the data map of the "user" section, beside the VPN
        // data. A save that merged into the old profile instead of replacing it would leave the
        // fixed profile's keys here.
        const StringMap own =
            stored.value(QStringLiteral("user")).value(QStringLiteral("data")).value<StringMap>();
        QVERIFY(!own.contains(QStringLiteral("org.orvaneip.shared-secret-reference")));
        QVERIFY(!own.contains(QStringLiteral("org.orvaneip.disconnect-on-sleep")));

        restart();
        const auto [loaded, error] = load();
        QCOMPARE(error, QString());
        QVERIFY(loaded.protocolConfiguration);
        QVERIFY(loaded.protocolConfiguration->sharedSecretReference.isEmpty());
        // Unset, not false: the fixed profile had stored false, and reading that back would be a
        // leftover of it.
        QVERIFY(!loaded.protocolConfiguration->disconnectOnSleep.has_value());
        QCOMPARE(loaded.protocolConfiguration->username, QStringLiteral("subscriber01"));
    }

    void removesProfile()
    {
        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        // A configuration without protocolConfiguration is the request to remove the profile.
        QCOMPARE(save(VpnConfiguration()), QString());
        QCOMPARE(m_mock.storedIds(), QStringList());
        QCOMPARE(m_backend->status(), VpnBackend::Invalid);
        const auto [loaded, error] = load();
        QCOMPARE(error, QString());
        QVERIFY(!loaded.protocolConfiguration);
        // Without a profile the start fails at once, with a false result and a message, and not
        // later through the problem signal.
        QString startError;
        QVERIFY(!m_backend->start(&startError));
        QVERIFY2(startError.contains(QLatin1String("No VPN profile")), qPrintable(startError));
    }

    void startsAndStops_data()
    {
        // NetworkManager reports a change both on the active connection and on the VPN. The
        // statuses must come out the same whichever signal arrives first, so the test runs once
        // for each order.
        QTest::addColumn<bool>("vpnSignalFirst");
        QTest::newRow("NetworkManager's order") << false;
        QTest::newRow("VPN state first") << true;
    }

    void startsAndStops()
    {
        QFETCH(bool, vpnSignalFirst);
        m_mock.setVpnSignalFirst(vpnSignalFirst);
        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        // Drops what saving the profile reported, so that the exact list below holds only the
        // statuses of the start.
        m_statuses->clear();

        connectNow();
        QCOMPARE(statuses(), (QList<int>{VpnBackend::Connecting, VpnBackend::Connected}));
        QCOMPARE(m_mock.receivedSecrets(),
                 (StringMap{{QStringLiteral("password"), AccountPassword}}));
        // Handed over for this start only: still nothing in what NetworkManager stores.
        const Settings stored = m_mock.stored(QStringLiteral("Orvane代理"));
        QVERIFY(!stored.value(QStringLiteral("vpn")).contains(QStringLiteral("secrets")));

        m_statuses->clear();
        m_backend->stop();
        // Disconnecting is already set when stop() returns, without the event loop having run;
        // Disconnected needs NetworkManager's answer and is waited for.
        QCOMPARE(m_backend->status(), VpnBackend::Disconnecting);
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->status(), VpnBackend::Disconnected, kWait);
        QCOMPARE(statuses(), (QList<int>{VpnBackend::Disconnecting, VpnBackend::Disconnected}));
        QCOMPARE(problems(), QString());
    }

    // The connection cycle stops and at once starts again: the old tunnel's end comes first.
    void restartsAfterTheOldTunnelEnded()
    {
        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        connectNow();
        m_statuses->clear();
        m_backend->stop();
        QString error;
        // Accepted while the old tunnel is still going down. As stop() has already moved the
        // status to Disconnecting, the wait below cannot be met by the old tunnel, and the list
        // demands its Disconnected before the new Connecting.
        QVERIFY2(m_backend->start(&error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->status(), VpnBackend::Connected, kWait);
        QCOMPARE(statuses(), (QList<int>{VpnBackend::Disconnecting, VpnBackend::Disconnected,
                                         VpnBackend::Connecting, VpnBackend::Connected}));
    }

    // NetworkManager holds one tunnel of ours at a time, so a change of line breaks before it
    // makes: the next line's profile is written while the tunnel is up, the tunnel goes down,
    // and the start after the teardown brings up the next line (never the old one again).
    void changeOfLineBreaksBeforeItMakes()
    {
        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        connectNow();
        // replace() would need the old and new tunnel side by side, so it refuses with a message
        // and leaves the running tunnel as it was.
        QVERIFY(!m_backend->canReplace());
        QString error;
        QVERIFY(!m_backend->replace(&error));
        QVERIFY2(error.contains(QStringLiteral("two tunnels")), qPrintable(error));
        const QString first = m_backend->tunnelServer();
        QVERIFY(!first.isEmpty());

        VpnConfiguration next = accountProfile(m_passwordReference);
        next.protocolConfiguration->serverAddress = QStringLiteral("10.77.0.9");
        next.protocolConfiguration->remoteIdentifier = QStringLiteral("10.77.0.9");
        QCOMPARE(save(next), QString());
        // Written, not yet in use: the tunnel still leads to the first line.
        QCOMPARE(m_backend->tunnelServer(), first);
        m_statuses->clear();
        m_backend->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->status(), VpnBackend::Disconnected, kWait);
        connectNow();
        QCOMPARE(statuses(), (QList<int>{VpnBackend::Disconnecting, VpnBackend::Disconnected,
                                         VpnBackend::Connecting, VpnBackend::Connected}));
        QCOMPARE(m_backend->tunnelServer(), QStringLiteral("10.77.0.9"));
    }

    // Quitting leaves the tunnel up; the next start of the client finds it connected.
    void findsTunnelAfterRestart()
    {
        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        connectNow();
        // Destroying the backend must not stop the tunnel; the new one learns of it from
        // NetworkManager when it loads.
        restart();
        QCOMPARE(load().second, QString());
        QCOMPARE(m_backend->status(), VpnBackend::Connected);

        // A command that only asks for the state (disconnect, status) learns it too.
        restart();
        // A new backend asks for nothing by itself: the status stays Invalid until load() or
        // refresh() has answered. Here refresh() alone has to be enough for stop() to find the
        // tunnel.
        QCOMPARE(m_backend->status(), VpnBackend::Invalid);
        bool refreshed = false;
        m_backend->refresh([&] { refreshed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(refreshed, kWait);
        QCOMPARE(m_backend->status(), VpnBackend::Connected);
        m_backend->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->status(), VpnBackend::Disconnected, kWait);
    }

    // charon-nm's "psk" method would log the client in by the key too (and refuses the
    // service's 17 characters): the fixed profile is refused before anything is started.
    void fixedProfileIsRefusedNamingTheWay()
    {
        // Saving the fixed profile is accepted; only the start refuses it.
        QCOMPARE(save(fixedProfile(m_passwordReference, m_sharedSecretReference)), QString());
        m_statuses->clear();
        // The mock counts over the whole run, so the test compares with the count before the start
        // and not with zero.
        const uint activationsBefore = m_mock.activations();
        QString error;
        QVERIFY(!m_backend->start(&error));
        QVERIFY2(error.contains(QLatin1String("fixed server")) &&
                     error.contains(QLatin1String("backend = strongswan")),
                 qPrintable(error));
        // Gives a wrongly begun activation time to show itself; without the pause the two checks
        // below could pass before any signal had arrived.
        QTest::qWait(100);
        QCOMPARE(statuses(), QList<int>());
        QCOMPARE(m_mock.activations(), activationsBefore);
    }

    void failuresEndDisconnectedWithAdvice_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("vpnSignalFirst");
        QTest::addColumn<QString>("advice");
        // Each failure with a part of the message it must produce. Six failures in two signal
        // orders make twelve rows; a new failure needs an entry here and, if the mock has to be
        // prepared for it, a branch in the test.
        const QList<std::pair<const char *, const char *>> failures{
            {"no-secret", "secret store"},
            {"wrong-password", "refused the login"},
            {"refused-configuration", "refused the VPN profile's configuration"},
            {"no-plugin", "network-manager-strongswan"},
            {"no-base-connection", "NetworkManager has no active network connection"},
            {"timeout", "did not answer"},
        };
        for (const auto &[failure, advice] : failures)
            for (const bool vpnFirst : {false, true})
                QTest::addRow("%s, %s", failure, vpnFirst ? "VPN state first" : "NM's order")
                    << QString::fromLatin1(failure) << vpnFirst << QString::fromUtf8(advice);
    }

    void failuresEndDisconnectedWithAdvice()
    {
        QFETCH(QString, failure);
        QFETCH(bool, vpnSignalFirst);
        QFETCH(QString, advice);
        m_mock.setVpnSignalFirst(vpnSignalFirst);
        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        // The profile is saved while all is well and one thing is broken afterwards, so the
        // failure belongs to the start and not to the save.
        if (failure == QLatin1String("no-secret")) {
            bool removed = false;
            // The profile keeps its password reference, but the secret behind it is gone when
            // NetworkManager asks for it.
            VpnSecretStore().removeSecret(QStringLiteral("password"),
                                          [&](bool) { removed = true; });
            QTRY_VERIFY_WITH_TIMEOUT(removed, kWait);
        } else if (failure == QLatin1String("wrong-password")) {
            m_mock.setServerPassword(QStringLiteral("something else"));
        } else if (failure == QLatin1String("no-plugin")) {
            m_mock.setPluginInstalled(false);
        } else if (failure == QLatin1String("refused-configuration")) {
            m_mock.setPluginRefusesConfiguration(true);
        } else if (failure == QLatin1String("no-base-connection")) {
            m_mock.setBaseConnection(false);
        }
        m_statuses->clear();
        // Whoever waits for the end reads why at the moment it comes.
        qsizetype problemsAtTheEnd = -1;
        // Called directly while the status is being signalled, so it counts the problems known at
        // that very moment. The test for a negative value keeps the first Disconnected and ignores
        // later ones.
        connect(m_backend.get(), &VpnBackend::statusChanged, this, [&](VpnBackend::Status status) {
            if (status == VpnBackend::Disconnected && problemsAtTheEnd < 0)
                problemsAtTheEnd = m_problems->count();
        });
        QString error;
        // The start is accepted in all these cases; the failure follows later as a problem signal
        // and not through the error text.
        QVERIFY2(m_backend->start(&error), qPrintable(error));
        // The only case that connects first: the mock then drops the tunnel and gives a connect
        // timeout as the reason.
        if (failure == QLatin1String("timeout")) {
            QTRY_COMPARE_WITH_TIMEOUT(m_backend->status(), VpnBackend::Connected, kWait);
            m_mock.dropTunnels(uint(NetworkManager::VpnStateReason::ConnectTimeout));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->status(), VpnBackend::Disconnected, kWait);
        QCOMPARE(statuses().first(), int(VpnBackend::Connecting));
        // Invalid would mean that the profile was lost; a failed start has to leave it in place
        // for another try.
        QVERIFY(!statuses().contains(VpnBackend::Invalid));
        QVERIFY2(problems().contains(advice), qPrintable(problems()));
        // The end is signalled on both the active connection and the VPN, yet the user gets one
        // message.
        QCOMPARE(m_problems->count(), 1);
        // One means that the problem came before the status. Zero would mean that the message came
        // after Disconnected, and -1 that no Disconnected was signalled.
        QCOMPARE(problemsAtTheEnd, 1);
    }

    // Stopped while NetworkManager has not yet answered the start: the tunnel does not stay up.
    void stopsActivationInFlight()
    {
        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        QString error;
        QVERIFY2(m_backend->start(&error), qPrintable(error));
        // The event loop does not run between start() and stop(), so the backend cannot have
        // handled a status signal from the new tunnel yet and has to remember the stop.
        m_backend->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->status(), VpnBackend::Disconnected, kWait);
        QTest::qWait(200); // the mock's later steps, had the tunnel been left running
        QCOMPARE(m_backend->status(), VpnBackend::Disconnected);
        // The spy is not cleared in this test, so this covers everything since the backend was
        // made.
        QVERIFY(!statuses().contains(VpnBackend::Connected));
    }

    void managerStopsAndReturns()
    {
        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        connectNow();
        // Kept in a member and not in a local variable, so that cleanup() can bring NetworkManager
        // back when a check below fails.
        m_vanishedOwner = m_mock.vanish();
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->status(), VpnBackend::Disconnected, kWait);
        QVERIFY2(problems().contains(QLatin1String("NetworkManager stopped")),
                 qPrintable(problems()));

        QString error;
        // With no NetworkManager on the bus, the start fails at once and names the command that
        // helps; loading reports the absence as well instead of an empty profile.
        QVERIFY(!m_backend->start(&error));
        QVERIFY2(error.contains(QLatin1String("systemctl start NetworkManager")),
                 qPrintable(error));
        QVERIFY2(load().second.contains(QLatin1String("NetworkManager is not running")),
                 qPrintable(error));

        // Emptied in the same step, so cleanup() does not ask the mock to reappear a second time.
        m_mock.reappear(std::exchange(m_vanishedOwner, QString()));
        // The backend registers its agent again by itself once the name is back, so the agent's
        // return shows that it has noticed.
        QTRY_VERIFY_WITH_TIMEOUT(m_mock.agents().contains(QStringLiteral("org.orvaneip.client")),
                                 kWait);
        // The tunnel outlived NetworkManager's absence: found again, still up.
        QCOMPARE(load().second, QString());
        QCOMPARE(m_backend->status(), VpnBackend::Connected);
    }

    // Each backend has its own bus connection and so its own agent: a second one (another
    // manager in the same process) does not take the first one's place.
    void backendsSideBySide()
    {
        NetworkManagerBackend second;
        // Both agents have to be known before the start, or the test would not show which one
        // NetworkManager turns to when there are two.
        QTRY_COMPARE_WITH_TIMEOUT(m_mock.agentOwners().size(), 2, kWait);
        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        connectNow();
        QCOMPARE(m_mock.receivedSecrets().value(QStringLiteral("password")), AccountPassword);
        QCOMPARE(problems(), QString());
    }

    // Any process on the bus may call an agent; the password goes to NetworkManager only.
    void agentAnswersNetworkManagerOnly()
    {
        QCOMPARE(save(accountProfile(m_passwordReference)), QString());
        // A named connection of its own gives the caller another unique name on the same private
        // bus, so the agent sees a sender that is not NetworkManager.
        QDBusConnection outsider = QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("outsider"));
        QVERIFY(outsider.isConnected());
        // Needed before the nested map can be sent as a D-Bus argument.
        qDBusRegisterMetaType<Settings>();
        Settings connection;
        // The UUID of the application's own profile, so the refusal cannot come from asking about
        // a connection the agent does not know.
        connection[QStringLiteral("connection")] =
            QVariantMap{{QStringLiteral("uuid"),
                         NetworkManagerProfile::uuidFor(NetworkManagerProfile::currentUser())}};
        // Sent straight to the backend's unique name, with the path and interface that
        // NetworkManager itself uses for agents.
        auto call = QDBusMessage::createMethodCall(
            m_mock.agentOwners().value(0),
            QStringLiteral("/org/freedesktop/NetworkManager/SecretAgent"),
            QStringLiteral("org.freedesktop.NetworkManager.SecretAgent"),
            QStringLiteral("GetSecrets"));
        // Connection, object path, setting name, hints and flags, in the order and with the D-Bus
        // types GetSecrets expects; with other types the call could fail before the sender is
        // looked at.
        call << QVariant::fromValue(connection) << QVariant::fromValue(QDBusObjectPath("/x"))
             << QStringLiteral("vpn") << QStringList() << uint(0);
        // The agent lives in this same thread, so the call has to be asynchronous: a blocking one
        // would keep the agent from answering until it timed out.
        QDBusPendingCallWatcher watcher(outsider.asyncCall(call));
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        QVERIFY(finished.wait(kWait));
        QVERIFY(watcher.isError());
        // The exact error name matters, since a missing object or a timeout would be an error too.
        QCOMPARE(watcher.error().name(),
                 QStringLiteral("org.freedesktop.NetworkManager.SecretAgent.PermissionDenied"));
        // Qt keeps a named connection until it is closed by that name.
        QDBusConnection::disconnectFromBus(QStringLiteral("outsider"));
    }
};

// Runs with a QCoreApplication, which gives the event loop that D-Bus needs without a display.
QTEST_GUILESS_MAIN(NetworkManagerBackendTest)
#include "NetworkManagerBackendTest.moc"
