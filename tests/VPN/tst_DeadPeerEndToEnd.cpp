// A tunnel whose server goes silent is seen as down within a minute, with both charons on
// strongSwan's own retransmission settings (which alone would keep it "up" for about three):
// the responder frozen, and the client's own link gone. The client is orvaneip-cli's rotation
// holding one line, run inside the tunnel rig (tests/support/tunnel-rig.sh).
#include "VPN/EndToEndCli.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using EndToEnd::env;

namespace {

QByteArray run(const QStringList &command)
{
    QProcess p;
    p.start(command.first(), command.mid(1));
    p.waitForFinished(15000);
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// The responder's charon, found by the VICI socket it listens on.
pid_t responderCharon()
{
    const QByteArray sockets =
        run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"),
             env("E2E_RESPONDER_NS_1"), QStringLiteral("ss"), QStringLiteral("-xlpn")});
    const QString vici = env("E2E_RESPONDER_DIR_1") + QStringLiteral("/charon.vici");
    for (const QByteArray &line : sockets.split('\n')) {
        if (!line.contains(vici.toUtf8()))
            continue;
        const auto match =
            QRegularExpression(QStringLiteral("pid=(\\d+)")).match(QString::fromUtf8(line));
        if (match.hasMatch())
            return pid_t(match.captured(1).toInt());
    }
    return 0;
}

} // namespace

class tst_DeadPeerEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void aSilentServerIsSeenWithinAMinute_data();
    void aSilentServerIsSeenWithinAMinute();

private:
    QStringList cliArguments(const QStringList &command) const
    {
        return QStringList{QStringLiteral("--config"),        env("E2E_SETTINGS"),
                           QStringLiteral("--data-dir"),      m_data.path(),
                           QStringLiteral("--no-discover"),   QStringLiteral("--json"),
                           QStringLiteral("--user"),          env("E2E_ACCOUNT"),
                           QStringLiteral("--password-stdin")} +
               command;
    }

    QTemporaryDir m_data;
};

void tst_DeadPeerEndToEnd::initTestCase()
{
    if (env("E2E_DIR").isEmpty() || env("E2E_RESPONDER_NS_1").isEmpty())
        QSKIP("run through tests/support/tunnel-rig.sh (needs root and network namespaces)");
    QVERIFY(m_data.isValid());
    // The rotation keeps the profile's secrets for its own run only.
    qputenv("ORVANEIP_SECRET_STORE", "memory");
}

void tst_DeadPeerEndToEnd::aSilentServerIsSeenWithinAMinute_data()
{
    QTest::addColumn<bool>("linkDown"); // false: the responder's charon is frozen
    QTest::newRow("the server freezes") << false;
    QTest::newRow("the client's link goes down") << true;
}

void tst_DeadPeerEndToEnd::aSilentServerIsSeenWithinAMinute()
{
    QFETCH(bool, linkDown);
    QProcess rotate;
    rotate.start(env("E2E_CLI"),
                 cliArguments({QStringLiteral("rotate"), QStringLiteral("--line"),
                               env("E2E_LINE_1"), QStringLiteral("--cycle"), QStringLiteral("3600"),
                               QStringLiteral("--count"), QStringLiteral("1")}));
    QVERIFY(rotate.waitForStarted(10000));
    rotate.write(env("E2E_PASSWORD").toUtf8() + '\n');
    rotate.closeWriteChannel();
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += rotate.readAllStandardOutput()).contains("\"address\""),
                              out.constData(), 30000);

    const pid_t charon = responderCharon();
    const QString link = env("E2E_CLIENT_IF");
    auto restore = qScopeGuard([&] {
        if (linkDown) {
            run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), link,
                 QStringLiteral("up")});
            run({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("replace"),
                 QStringLiteral("default"), QStringLiteral("via"), env("E2E_GATEWAY")});
            run({QStringLiteral("ip"), QStringLiteral("-6"), QStringLiteral("route"),
                 QStringLiteral("replace"), QStringLiteral("default"), QStringLiteral("via"),
                 env("E2E_GATEWAY6")});
        } else if (charon > 0) {
            ::kill(charon, SIGCONT);
        }
        if (rotate.state() != QProcess::NotRunning) {
            rotate.kill();
            rotate.waitForFinished(5000);
        }
        // Nothing of this row's tunnel is left for the next.
        EndToEnd::runCli(env("E2E_CLI"), cliArguments({QStringLiteral("disconnect")}),
                         env("E2E_PASSWORD"), 20000);
    });
    if (linkDown) {
        run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), link,
             QStringLiteral("down")});
    } else {
        QVERIFY(charon > 0);
        QCOMPARE(::kill(charon, SIGSTOP), 0);
    }
    // Within a minute the rotation hears that its tunnel is gone, and says so.
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY2_WITH_TIMEOUT((out += rotate.readAllStandardOutput()).contains("\"dropped\""),
                              out.constData(), 60000);
    qInfo("the drop was seen %lld ms after the server went silent", clock.elapsed());
    QVERIFY2(out.contains("\"status\":\"disconnected\""), out.constData());
}

QTEST_GUILESS_MAIN(tst_DeadPeerEndToEnd)
#include "tst_DeadPeerEndToEnd.moc"
