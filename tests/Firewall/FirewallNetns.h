// What the firewall tests do in their namespaces (tests/support/firewall-netns.sh and
// outside-netns.sh, or the tunnel rig): read our table in the client's namespace, count what
// reached the outside, and send a packet from the client.
#pragma once

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QUdpSocket>

namespace FirewallNetns {

inline QByteArray run(const QString &program, const QStringList &args, const QByteArray &input = {},
                      int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(15000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// Our table in this (the client's) namespace as nft lists it, without the counters' values;
// empty when it is not there.
inline QByteArray ourTable()
{
    int code = 0;
    const QByteArray out =
        run(QStringLiteral("nft"),
            {QStringLiteral("-s"), QStringLiteral("list"), QStringLiteral("table"),
             QStringLiteral("inet"), QStringLiteral("orvaneip")},
            {}, &code);
    return code == 0 ? out : QByteArray();
}

// The namespace that counts what got outside: the tunnel rig's observer on the client's uplink,
// or the outside namespace of outside-netns.sh. Both keep the same table.
inline QString countingNamespace()
{
    const QString observer = qEnvironmentVariable("E2E_OBSERVER_NS");
    return observer.isEmpty() ? qEnvironmentVariable("OUTSIDE_NS") : observer;
}

// Packets of a counter of the outside namespace: "v4", "v6" or "dns".
inline quint64 outsideCount(const QString &counter)
{
    const QByteArray out = run(
        QStringLiteral("ip"),
        {QStringLiteral("netns"), QStringLiteral("exec"), countingNamespace(),
         QStringLiteral("nft"), QStringLiteral("-j"), QStringLiteral("list"),
         QStringLiteral("counter"), QStringLiteral("netdev"), QStringLiteral("count"), counter});
    const QJsonArray items =
        QJsonDocument::fromJson(out).object().value(QStringLiteral("nftables")).toArray();
    for (const QJsonValue &v : items) {
        const QJsonObject c = v.toObject().value(QStringLiteral("counter")).toObject();
        if (c.value(QStringLiteral("name")).toString() == counter)
            return quint64(c.value(QStringLiteral("packets")).toDouble());
    }
    return ~quint64(0); // unreadable: never equal to an expected count
}

// What reached the outside, as "address . protocol . port" entries, for a failure's message.
inline QByteArray outsideSeen()
{
    QByteArray seen;
    for (const char *set : {"seen4", "seen6"})
        seen += run(QStringLiteral("ip"),
                    {QStringLiteral("netns"), QStringLiteral("exec"),
                     countingNamespace(), QStringLiteral("nft"),
                     QStringLiteral("list"), QStringLiteral("set"), QStringLiteral("netdev"),
                     QStringLiteral("count"), QLatin1String(set)});
    return seen;
}

// Forgets what was seen, so that a failure names only what came after.
inline void outsideForget()
{
    for (const char *set : {"seen4", "seen6"})
        run(QStringLiteral("ip"),
            {QStringLiteral("netns"), QStringLiteral("exec"), countingNamespace(),
             QStringLiteral("nft"), QStringLiteral("flush"), QStringLiteral("set"),
             QStringLiteral("netdev"), QStringLiteral("count"), QLatin1String(set)});
}

inline quint64 outsideTotal()
{
    return outsideCount(QStringLiteral("v4")) + outsideCount(QStringLiteral("v6"));
}

inline void sendUdp(const QString &address, quint16 port)
{
    QUdpSocket socket;
    socket.writeDatagram(QByteArrayLiteral("probe"), QHostAddress(address), port);
}

} // namespace FirewallNetns
