#include "devservice/TunnelResolver.h"

#include <QNetworkDatagram>
#include <QtEndian>

namespace {

constexpr int HeaderSize = 12;
constexpr quint16 TypeA = 1;
constexpr quint16 ClassIn = 1;

} // namespace

TunnelResolver::TunnelResolver(QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &TunnelResolver::readPending);
}

void TunnelResolver::addAnswer(const QString &name, const QHostAddress &address)
{
    m_answers.insert(name.toLower(), address);
}

bool TunnelResolver::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_socket.bind(address, port))
        return true;
    *error = m_socket.errorString();
    return false;
}

void TunnelResolver::readPending()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram(512);
        const QByteArray reply = answer(datagram.data());
        // From the bound address: a reply that takes its interface from the query may leave
        // with another source, which a resolver's connected socket drops.
        if (!reply.isEmpty())
            m_socket.writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

QByteArray TunnelResolver::answer(const QByteArray &query) const
{
    // One question, a standard query, not a response.
    if (query.size() < HeaderSize + 5)
        return {};
    const auto *bytes = reinterpret_cast<const uchar *>(query.constData());
    const quint16 flags = qFromBigEndian<quint16>(bytes + 2);
    if ((flags & 0x8000) || ((flags >> 11) & 0xf) != 0 || qFromBigEndian<quint16>(bytes + 4) != 1)
        return {};
    // The name, label by label; compressed names do not occur in a question.
    QStringList labels;
    int at = HeaderSize;
    while (at < query.size() && bytes[at] != 0) {
        const int length = bytes[at];
        if (length > 63 || at + 1 + length >= query.size())
            return {};
        labels << QString::fromLatin1(query.mid(at + 1, length)).toLower();
        at += 1 + length;
    }
    if (at + 5 > query.size())
        return {};
    const int questionEnd = at + 5;
    const quint16 type = qFromBigEndian<quint16>(bytes + at + 1);
    const quint16 klass = qFromBigEndian<quint16>(bytes + at + 3);
    const QHostAddress found = m_answers.value(labels.join(QLatin1Char('.')));

    QByteArray reply = query.left(questionEnd);
    auto *out = reinterpret_cast<uchar *>(reply.data());
    const bool known = !found.isNull();
    const bool a = known && type == TypeA && klass == ClassIn;
    // A response, authoritative, recursion available; NXDOMAIN for names we do not know.
    qToBigEndian<quint16>(quint16(0x8000 | 0x0400 | (flags & 0x0100) | 0x0080 | (known ? 0 : 3)),
                          out + 2);
    qToBigEndian<quint16>(a ? 1 : 0, out + 6);
    qToBigEndian<quint16>(0, out + 8);
    qToBigEndian<quint16>(0, out + 10);
    if (a) {
        uchar record[16];
        qToBigEndian<quint16>(0xc000 | HeaderSize, record); // the name of the question
        qToBigEndian<quint16>(TypeA, record + 2);
        qToBigEndian<quint16>(ClassIn, record + 4);
        qToBigEndian<quint32>(60, record + 6);
        qToBigEndian<quint16>(4, record + 10);
        qToBigEndian<quint32>(found.toIPv4Address(), record + 12);
        reply.append(reinterpret_cast<const char *>(record), sizeof record);
    }
    return reply;
}
