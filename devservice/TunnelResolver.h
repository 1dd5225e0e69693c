// The VPN service's resolver inside the tunnel: a small DNS server (UDP) that answers A
// queries for the names it is given and refuses every other name, so a lookup that reaches
// it is told apart from one answered by any other resolver.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

class TunnelResolver : public QObject
{
    Q_OBJECT
public:
    explicit TunnelResolver(QObject *parent = nullptr);

    // A name (without the final dot, any case) and the IPv4 address it resolves to.
    void addAnswer(const QString &name, const QHostAddress &address);
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_socket.localPort(); }

    // The answer to one query datagram; empty when it is not a query worth answering.
    QByteArray answer(const QByteArray &query) const;

private:
    void readPending();

    QUdpSocket m_socket;
    QHash<QString, QHostAddress> m_answers;
};
