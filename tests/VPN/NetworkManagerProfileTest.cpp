// The application's profile as a NetworkManager connection, NetworkManager's tunnel states as
// the statuses the screens know, and the backend where there is no bus to reach.
#include "VPN/NetworkManagerProfile.h"
#include "VPN/NetworkManagerBackend.h"

#include <QDBusConnection>
#include <QTest>

#include <optional>

using namespace NetworkManager;
using Status = VpnBackend::Status;

// QTest stores table columns as QVariant, so both enums must be known to the meta-type system
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(NetworkManager::VpnState)
Q_DECLARE_METATYPE(NetworkManager::ActiveState)

class NetworkManagerProfileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QByteArray>("reference");
        QTest::newRow("account profile") << false << QByteArray("ref:password");
        QTest::newRow("fixed profile") << true << QByteArray("ref:password");
        // The length is given because the first byte is zero: without it the constructor would
        // stop there and yield an empty array. The six bytes include one that is not valid UTF-8,
        // a separator and a line break, so a reference written as plain text would not survive the
        // trip.
        QTest::newRow("reference of any bytes") << false << QByteArray("\x00\xff=\n:/", 6);
    }

    // What is written is what a restarted client reads back, field for field.
    void roundTrip()
    {
        QFETCH(bool, fixed);
        QFETCH(QByteArray, reference);
        VpnProtocolIKEv2 protocol;
        // A space and characters outside ASCII check that the user name comes back unchanged as
        // well.
        protocol.username = QStringLiteral("用户 one");
        protocol.passwordReference = reference;
        protocol.serverAddress = QStringLiteral("127.0.0.7");
        protocol.remoteIdentifier = QStringLiteral("127.0.0.7");
        if (fixed) {
            // The shared secret is what makes this a fixed profile: with it the method becomes
            // "psk", without it "eap". The flag below differs from row to row so that the
            // comparison covers it too.
            protocol.sharedSecretReference = QByteArray("ref:PSK");
            protocol.disconnectOnSleep = false;
        }
        VpnConfiguration configuration;
        configuration.protocolConfiguration = protocol;
        configuration.localizedDescription =
            fixed ? QStringLiteral("Quessa代理") : QStringLiteral("Orvane代理");
        configuration.enabled = true;
        configuration.onDemandEnabled = true;

        const ConnectionSettings settings = NetworkManagerProfile::settingsFor(
            configuration, QStringLiteral("u-1"), QStringLiteral("ann"), QString());
        const auto back = NetworkManagerProfile::configurationFrom(settings);
        QVERIFY(back);
        // Compares the complete configuration, so a field added to it but not carried through the
        // connection settings makes this fail, provided that its operator== covers the field and
        // the test gives it a value other than the default.
        QVERIFY(*back == configuration);
        const StringMap data = NetworkManagerProfile::stringMap(settings, QStringLiteral("vpn"),
                                                                QStringLiteral("data"));
        QCOMPARE(data.value(QStringLiteral("method")),
                 fixed ? QStringLiteral("psk") : QStringLiteral("eap"));
        // The fixed row has a password reference as well as a shared secret reference, and the
        // shared secret must win.
        QCOMPARE(NetworkManagerProfile::secretReference(protocol),
                 fixed ? QByteArray("ref:PSK") : reference);
        // Without a configured CA the plugin trusts the system's certificate store.
        QVERIFY(!data.contains(QStringLiteral("certificate")));
    }

    // A user's other VPN connections sit beside the application's own. One with another service
    // type must give no configuration, or the client could take it for its profile.
    void foreignConnectionIsNotOurs()
    {
        ConnectionSettings settings;
        settings[QStringLiteral("connection")] =
            QVariantMap{{QStringLiteral("id"), QStringLiteral("office")}};
        settings[QStringLiteral("vpn")] =
            QVariantMap{{QStringLiteral("service-type"),
                         QStringLiteral("org.freedesktop.NetworkManager.openvpn")}};
        QVERIFY(!NetworkManagerProfile::configurationFrom(settings));
    }

    // A restarted client finds its connection again by this identifier, so it has to depend on the
    // user name alone and not on chance. Two users must not end up on the same connection.
    void identityIsStablePerUser()
    {
        QCOMPARE(NetworkManagerProfile::uuidFor(QStringLiteral("ann")),
                 NetworkManagerProfile::uuidFor(QStringLiteral("ann")));
        QVERIFY(NetworkManagerProfile::uuidFor(QStringLiteral("ann")) !=
                NetworkManagerProfile::uuidFor(QStringLiteral("bob")));
    }

    // The status comes from the VPN state, the state of the active connection and the status
    // before. Columns hold the status as int, and the test casts it back.
    void status_data()
    {
        QTest::addColumn<VpnState>("vpn");
        QTest::addColumn<ActiveState>("active");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("expected");
        const int disconnected = VpnBackend::Disconnected, connecting = VpnBackend::Connecting,
                  connected = VpnBackend::Connected, reasserting = VpnBackend::Reasserting,
                  disconnecting = VpnBackend::Disconnecting;
        QTest::newRow("prepare") << VpnState::Prepare << ActiveState::Activating << disconnected
                                 << connecting;
        QTest::newRow("waiting for secrets")
            << VpnState::NeedAuth << ActiveState::Activating << connecting << connecting;
        QTest::newRow("getting addresses")
            << VpnState::IpConfigGet << ActiveState::Activating << connecting << connecting;
        // The VPN state runs ahead of the active connection here: Activated counts as connected
        // although the connection is still Activating.
        QTest::newRow("activated")
            << VpnState::Activated << ActiveState::Activating << connecting << connected;
        // The previous status decides this row: a tunnel that was already connected is
        // reasserting, where one that is coming up for the first time would be connecting.
        QTest::newRow("renegotiating when up")
            << VpnState::Connect << ActiveState::Activated << connected << reasserting;
        QTest::newRow("up again") << VpnState::Activated << ActiveState::Activated << reasserting
                                  << connected;
        // Here the active connection wins: the VPN still says Activated, but a connection being
        // taken down is already disconnecting.
        QTest::newRow("tearing down")
            << VpnState::Activated << ActiveState::Deactivating << connected << disconnecting;
        QTest::newRow("failed") << VpnState::Failed << ActiveState::Activating << connecting
                                << disconnected;
        // An ended VPN outranks a connection that is still Deactivating, the opposite of the row
        // "tearing down".
        QTest::newRow("disconnected")
            << VpnState::Disconnected << ActiveState::Deactivating << disconnecting << disconnected;
        QTest::newRow("gone") << VpnState::Unknown << ActiveState::Deactivated << disconnecting
                              << disconnected;
        // With nothing known on either side the previous status stays, so the screen does not
        // flicker to disconnected before the first answer.
        QTest::newRow("nothing known yet")
            << VpnState::Unknown << ActiveState::Unknown << connecting << connecting;
    }

    void status()
    {
        QFETCH(VpnState, vpn);
        QFETCH(ActiveState, active);
        QFETCH(int, previous);
        QFETCH(int, expected);
        QCOMPARE(int(NetworkManagerBackend::statusFor(vpn, active, Status(previous))), expected);
    }

    // No bus at all (a container, a minimal system): every call says what to do instead.
    void withoutSystemBus()
    {
        // The socket path does not exist, so the connection object is valid to pass around but not
        // connected. This works the same on machines that do have a system bus.
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/orvaneip-no-bus"), QStringLiteral("no-bus"));
        NetworkManagerBackend backend(none, VpnSecretResolver());
        std::optional<QString> loadError;
        backend.load([&](const VpnConfiguration &, const QString &e) { loadError = e; });
        // Accepts an answer given within load() as well as one that arrives later through the
        // event loop.
        QTRY_VERIFY(loadError.has_value());
        QVERIFY2(loadError->contains(QLatin1String("NetworkManager is not running")),
                 qPrintable(*loadError));
        QString startError;
        QVERIFY(!backend.start(&startError));
        QVERIFY2(startError.contains(QLatin1String("[vpn] backend = strongswan")),
                 qPrintable(startError));
        // Checked after both the failed load and the failed start: neither may leave the backend
        // looking merely disconnected, as if a further attempt could work.
        QCOMPARE(backend.status(), VpnBackend::Invalid);
    }

    // An empty advice means that there is nothing to report. A user who disconnects must not be
    // shown an error, while the failures listed below must each come with a text.
    void adviceOnlyForFailures()
    {
        QVERIFY(NetworkManagerBackend::adviceFor(VpnStateReason::UserDisconnected).isEmpty());
        QVERIFY(NetworkManagerBackend::adviceFor(VpnStateReason::None).isEmpty());
        for (const auto reason :
             {VpnStateReason::LoginFailed, VpnStateReason::NoSecrets,
              VpnStateReason::ServiceStartFailed, VpnStateReason::ConnectTimeout})
            QVERIFY(!NetworkManagerBackend::adviceFor(reason).isEmpty());
    }
};

QTEST_GUILESS_MAIN(NetworkManagerProfileTest)
#include "NetworkManagerProfileTest.moc"
