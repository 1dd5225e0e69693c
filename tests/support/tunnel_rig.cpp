// The tunnel rig's own program (tests/support/tunnel-rig.sh):
//   tunnel_rig prepare DIR KEY=VALUE...
//       writes the client's settings (DIR/settings.ini), each responder's swanctl.conf
//       (DIR/NAME/swanctl.conf) and a bare strongSwan client of the first account
//       (DIR/bare/swanctl.conf, one connection per responder) for checking the rig alone.
//       Keys: service=URL lookup=URL socket=PATH fixed=ADDRESS dns=ADDRESS wrong=USER
//       account=USER:PASSWORD[:super|vip|plain]... responder=NAME,ADDRESS,POOL,POOL6...
//       The wrong user's secret on the responders differs from the one the service derives.
//   tunnel_rig echo PORT ADDRESS...
//       answers every UDP datagram on ADDRESS:PORT with the datagram and the address it came
//       from ("SEQ PEER").
//   tunnel_rig probe --port N --interval MS (--through ADDRESS)... TARGET...
//       sends a numbered datagram to each TARGET's echo every MS milliseconds. A reply that
//       came from one of the --through addresses went through a tunnel; any other went
//       outside. Prints {"event":"through","target":T} at the first reply through a tunnel of
//       each target; at the end of its standard input it stops sending, waits up to a second
//       for the replies still on their way, and prints one summary line per target:
//       {"event":"summary","target","sent","through","outside","lost",
//        "longest_gap_intervals","longest_gap_ms"} and exits. The longest gap is between two
//       replies through a tunnel (or the first one and the end), in intervals (1: none missed)
//       and in milliseconds of arrival.
#include "Platform/ServiceSettings.h"
#include "devservice/AccountStore.h"
#include "devservice/SeedAccount.h"
#include "devservice/SwanctlConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSet>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>

#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usage()
{
    err() << "usage: tunnel_rig prepare DIR KEY=VALUE... | echo PORT ADDRESS... |\n"
             "       probe --port N --interval MS (--through ADDRESS)... TARGET...\n";
    err().flush();
    return 2;
}

struct Responder
{
    QString name;
    QString address;
    QString pool;
    QString pool6;
};

int prepare(const QStringList &args)
{
    if (args.isEmpty())
        return usage();
    const QDir dir(args.first());
    QMultiMap<QString, QString> values;
    for (const QString &a : args.mid(1)) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            err() << "tunnel_rig prepare: not KEY=VALUE: " << a << '\n';
            return 2;
        }
        values.insert(a.left(eq), a.mid(eq + 1));
    }
    QList<SeedAccount> seeds;
    for (const QString &a : values.values(QStringLiteral("account"))) {
        const auto seed = SeedAccount::parse(a);
        if (!seed) {
            err() << "tunnel_rig prepare: bad account " << a << '\n';
            return 2;
        }
        seeds.prepend(*seed); // QMultiMap answers the newest first
    }
    QList<Responder> responders;
    for (const QString &r : values.values(QStringLiteral("responder"))) {
        const QStringList f = r.split(QLatin1Char(','));
        if (f.size() != 4) {
            err() << "tunnel_rig prepare: responder is NAME,ADDRESS,POOL,POOL6, not " << r << '\n';
            return 2;
        }
        responders.prepend({f.at(0), f.at(1), f.at(2), f.at(3)});
    }
    if (seeds.isEmpty() || responders.isEmpty()) {
        err() << "tunnel_rig prepare: needs an account and a responder\n";
        return 2;
    }

    ServiceSettings s = ServiceSettings::generated(values.value(QStringLiteral("service")));
    s.ipLookupAddress = values.value(QStringLiteral("lookup"));
    s.vpnBackend = QStringLiteral("strongswan");
    s.strongswanSocket = values.value(QStringLiteral("socket"));
    s.caCertificate = dir.filePath(QStringLiteral("ca.pem"));
    s.fixedServerAddress = values.value(QStringLiteral("fixed"));
    QString error;
    if (!s.save(dir.filePath(QStringLiteral("settings.ini")), &error)) {
        err() << "tunnel_rig prepare: " << error << '\n';
        return 1;
    }

    AccountStore accounts(s.passwordSuffix);
    for (const SeedAccount &seed : std::as_const(seeds))
        if (!accounts.add(seed, 0, &error)) {
            err() << "tunnel_rig prepare: account " << seed.username << ": " << error << '\n';
            return 1;
        }
    const QString wrong = values.value(QStringLiteral("wrong"));
    for (qsizetype i = 0; i < responders.size(); ++i) {
        const Responder &r = responders.at(i);
        SwanctlConfig config = SwanctlConfig::forService(accounts, {r.address}, s);
        config.serverCertificate = dir.filePath(r.name + QStringLiteral("/srv.pem"));
        config.caCertificate = s.caCertificate;
        config.addressPool = r.pool;
        config.addressPool6 = r.pool6;
        config.dnsServers = values.values(QStringLiteral("dns"));
        // The fixed profile's server sits beside the first line only.
        if (i > 0)
            config.fixedServerAddress.clear();
        for (SwanctlConfig::EapSecret &secret : config.eapSecrets)
            if (secret.identity == wrong)
                secret.secret = QStringLiteral("0000000000000000000000000000000a");
        if (!config.write(dir.filePath(r.name + QStringLiteral("/swanctl.conf")), &error)) {
            err() << "tunnel_rig prepare: " << error << '\n';
            return 1;
        }
    }

    // A plain strongSwan client of the first account, one connection per responder, asking
    // for an address of each family and sending everything through the tunnel.
    const ServiceAccount *first = accounts.findByName(seeds.first().username);
    QString bare = QStringLiteral("connections {\n");
    for (const Responder &r : std::as_const(responders))
        bare += QStringLiteral("    %1 {\n        version = 2\n        remote_addrs = %2\n"
                               "        vips = 0.0.0.0, ::\n"
                               "        local {\n            auth = eap-mschapv2\n"
                               "            id = %3\n            eap_id = %3\n        }\n"
                               "        remote {\n            auth = pubkey\n"
                               "            id = %2\n            cacerts = %4\n        }\n"
                               "        children {\n            %1 {\n"
                               "                remote_ts = 0.0.0.0/0, ::/0\n"
                               "            }\n        }\n    }\n")
                    .arg(r.name, r.address, first->username, s.caCertificate);
    bare += QStringLiteral("}\nsecrets {\n    eap-bare {\n        id = %1\n"
                           "        secret = \"%2\"\n    }\n}\n")
                .arg(first->username, first->profilePassword);
    QFile file(dir.filePath(QStringLiteral("bare/swanctl.conf")));
    if (!QDir().mkpath(dir.filePath(QStringLiteral("bare"))) || !file.open(QIODevice::WriteOnly) ||
        file.write(bare.toUtf8()) < 0) {
        err() << "tunnel_rig prepare: cannot write " << file.fileName() << '\n';
        return 1;
    }
    return 0;
}

int echo(const QStringList &args)
{
    bool ok = false;
    const quint16 port = args.value(0).toUShort(&ok);
    if (!ok || args.size() < 2)
        return usage();
    for (const QString &a : args.mid(1)) {
        auto *socket = new QUdpSocket(qApp);
        if (!socket->bind(QHostAddress(a), port)) {
            err() << "tunnel_rig echo: cannot listen on " << a << ':' << port << ": "
                  << socket->errorString() << '\n';
            return 1;
        }
        QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket] {
            while (socket->hasPendingDatagrams()) {
                const QNetworkDatagram d = socket->receiveDatagram(512);
                bool mapped = false;
                const QHostAddress v4(d.senderAddress().toIPv4Address(&mapped));
                const QString peer = mapped ? v4.toString() : d.senderAddress().toString();
                // From the bound address: a reply made with makeReply() would name the link it
                // came in on, and leave from that link's address.
                socket->writeDatagram(d.data() + ' ' + peer.toLatin1(), d.senderAddress(),
                                      quint16(d.senderPort()));
            }
        });
    }
    return -1;
}

// One target of the probe: what was sent to it and what came back.
struct Target
{
    QHostAddress address;
    std::unique_ptr<QUdpSocket> socket;
    qint64 sent = 0;
    QSet<qint64> through; // sequence numbers answered through a tunnel
    qint64 outside = 0;
    qint64 firstThrough = -1;
    qint64 lastThroughMs = -1;
    qint64 longestGapMs = 0;

    // endMs: when the last probe was sent.
    QJsonObject summary(qint64 endMs) const
    {
        // Between the first reply through a tunnel and the last probe sent.
        qint64 gap = 0;
        if (firstThrough >= 0) {
            qint64 previous = firstThrough;
            for (qint64 seq = firstThrough + 1; seq < sent; ++seq)
                if (through.contains(seq)) {
                    gap = qMax(gap, seq - previous);
                    previous = seq;
                }
            gap = qMax(gap, sent - previous);
        }
        const qint64 tailMs = lastThroughMs < 0 ? 0 : endMs - lastThroughMs;
        return {
            {QStringLiteral("event"), QStringLiteral("summary")},
            {QStringLiteral("target"), address.toString()},
            {QStringLiteral("sent"), sent},
            {QStringLiteral("through"), qint64(through.size())},
            {QStringLiteral("outside"), outside},
            {QStringLiteral("lost"), sent - qint64(through.size()) - outside},
            {QStringLiteral("longest_gap_intervals"), firstThrough < 0 ? -1 : gap},
            {QStringLiteral("longest_gap_ms"), firstThrough < 0 ? -1 : qMax(longestGapMs, tailMs)}};
    }
};

void printLine(const QJsonObject &object)
{
    QTextStream out(stdout);
    out << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
    out.flush();
}

int probe(const QStringList &args)
{
    quint16 port = 0;
    int interval = 20;
    QSet<QString> via;
    std::vector<std::unique_ptr<Target>> targets;
    QString option;
    for (const QString &a : args) {
        if (a.startsWith(QLatin1String("--"))) {
            option = a;
            continue;
        }
        bool ok = true;
        if (option == QLatin1String("--port"))
            port = a.toUShort(&ok);
        else if (option == QLatin1String("--interval"))
            interval = a.toInt(&ok);
        else if (option == QLatin1String("--through"))
            via.insert(QHostAddress(a).toString());
        else if (!QHostAddress(a).isNull()) {
            targets.push_back(std::make_unique<Target>());
            targets.back()->address = QHostAddress(a);
        } else
            ok = false;
        if (!ok)
            return usage();
        option.clear();
    }
    if (port == 0 || interval < 1 || via.isEmpty() || targets.empty())
        return usage();

    QElapsedTimer clock;
    clock.start();
    for (auto &t : targets) {
        Target *target = t.get();
        target->socket = std::make_unique<QUdpSocket>();
        // Unbound and unconnected: each datagram takes the route of its moment.
        QObject::connect(target->socket.get(), &QUdpSocket::readyRead, [target, via, &clock] {
            while (target->socket->hasPendingDatagrams()) {
                const QList<QByteArray> words =
                    target->socket->receiveDatagram(512).data().split(' ');
                bool ok = false;
                const qint64 seq = words.value(0).toLongLong(&ok);
                if (!ok || words.size() != 2 || seq < 0 || seq >= target->sent)
                    continue;
                if (!via.contains(QString::fromLatin1(words.at(1)))) {
                    ++target->outside;
                    continue;
                }
                if (target->through.contains(seq))
                    continue;
                target->through.insert(seq);
                const qint64 now = clock.elapsed();
                if (target->lastThroughMs >= 0)
                    target->longestGapMs = qMax(target->longestGapMs, now - target->lastThroughMs);
                target->lastThroughMs = now;
                if (target->firstThrough < 0) {
                    target->firstThrough = seq;
                    printLine({{QStringLiteral("event"), QStringLiteral("through")},
                               {QStringLiteral("target"), target->address.toString()}});
                }
            }
        });
    }
    QTimer send;
    send.setTimerType(Qt::PreciseTimer);
    QObject::connect(&send, &QTimer::timeout, [&targets, port] {
        for (auto &t : targets) {
            t->socket->writeDatagram(QByteArray::number(t->sent), t->address, port);
            ++t->sent;
        }
    });
    send.start(interval);

    // The end of standard input ends the probe; the replies on their way are waited for, a
    // second at most.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTimer drain;
    QElapsedTimer draining;
    qint64 end = 0;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0)
            return;
        input.setEnabled(false);
        send.stop();
        end = clock.elapsed();
        draining.start();
        drain.start(10);
    });
    QObject::connect(&drain, &QTimer::timeout, [&] {
        bool answered = true;
        for (const auto &t : targets)
            answered = answered && t->through.size() + t->outside >= t->sent;
        if (!answered && draining.elapsed() < 1000)
            return;
        drain.stop();
        for (const auto &t : targets)
            printLine(t->summary(end));
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("prepare"))
        return prepare(args);
    if (command == QLatin1String("probe"))
        return probe(args);
    if (command == QLatin1String("echo")) {
        const int code = echo(args);
        return code >= 0 ? code : QCoreApplication::exec();
    }
    return usage();
}
