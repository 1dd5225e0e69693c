/*
 * Talks to charon over a local socket as a queue of steps, of which one at a time is on the wire.
 * request(), registerEvent() and streamedRequest() turn their work into framed packets and queue
 * them; sendNext() writes the head, and the answer read by readPackets() goes to handlePacket(),
 * which pops that head, runs its handler and sends the next. Events can arrive between a request
 * and its answer and do not advance the queue. A socket error, a damaged length or close() empties
 * the queue and gives the waiting handlers an error text.
 */
#include "VPN/ViciClient.h"

#include <QtEndian>

namespace {
// charon refuses bigger packets too; a larger length means the stream is out of step.
constexpr quint32 MaxPacket = 512 * 1024;
} // namespace

// Constructing opens nothing; the first queued step or a call to open() makes the connection.
ViciClient::ViciClient(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
    connect(&m_socket, &QLocalSocket::connected, this, [this] {
        // Steps queued before the connection stood go out first, even if a slot of connected()
        // queues more. If that slot already caused a write, the sendNext() below finds m_sent set
        // and does nothing.
        Q_EMIT connected();
        sendNext();
    });
    connect(&m_socket, &QLocalSocket::readyRead, this, &ViciClient::readPackets);
    connect(&m_socket, &QLocalSocket::errorOccurred, this,
            [this](QLocalSocket::LocalSocketError error) {
                const QString text = describeSocketError(error, m_socketPath);
                // The socket is reset before the handlers run, so a handler that queues a new
                // request finds it unconnected and open() can dial again. Leftover bytes go too,
                // or the next connection's first packet would be read from the middle of an old
                // one.
                m_socket.abort();
                m_buffer.clear();
                failAll(text);
                Q_EMIT disconnected(text);
            });
}

ViciClient::~ViciClient()
{
    // Cut the signals first, so that abort() cannot call back into an object being destroyed.
    // Handlers of steps still queued are not run.
    m_socket.disconnect(this);
    m_socket.abort();
}

// Chooses the text by what a user can do about it. PeerClosedError differs from the cases above
// it: the connection stood and charon ended it. Other errors get a text that names just the path.
QString ViciClient::describeSocketError(QLocalSocket::LocalSocketError error, const QString &path)
{
    switch (error) {
    case QLocalSocket::ServerNotFoundError:
        return QStringLiteral("strongSwan's control socket %1 does not exist: start charon "
                              "(charon-systemd) or set [vpn] strongswan_socket to its VICI socket")
            .arg(path);
    case QLocalSocket::SocketAccessError:
        return QStringLiteral("not allowed to open strongSwan's control socket %1: run as root, "
                              "or let charon hand the socket to your group (charon.group in "
                              "strongswan.conf)")
            .arg(path);
    case QLocalSocket::ConnectionRefusedError:
        return QStringLiteral("charon does not answer on %1: the daemon is not running (stale "
                              "socket); restart charon")
            .arg(path);
    case QLocalSocket::PeerClosedError:
        return QStringLiteral("charon closed its control socket %1").arg(path);
    default:
        return QStringLiteral("strongSwan's control socket %1 failed").arg(path);
    }
}

bool ViciClient::isConnected() const
{
    return m_socket.state() == QLocalSocket::ConnectedState;
}

void ViciClient::open()
{
    // While connecting or connected this does nothing, so enqueue() may call it for every step
    // that finds no connection.
    if (m_socket.state() == QLocalSocket::UnconnectedState) {
        m_sent = false;
        m_socket.connectToServer(m_socketPath);
    }
}

// Waiting handlers hear of the closing through their error; disconnected() is not emitted from
// here.
void ViciClient::close()
{
    m_socket.abort();
    m_buffer.clear();
    failAll(QStringLiteral("the connection to charon was closed"));
}

// Builds a 4-byte big-endian length, the type byte, a name with its one-byte length, then the
// body. The length does not count itself: registering for "list-sa" gives 1 + 1 + 7 = 9, so 13
// bytes go out. The name has to fit the one length byte, 255 at most.
QByteArray ViciClient::frame(PacketType type, const QByteArray &name, const QByteArray &body)
{
    QByteArray packet;
    packet.append(char(type));
    if (!name.isEmpty()) {
        packet.append(char(quint8(name.size())));
        packet.append(name);
    }
    packet.append(body);
    const quint32 length = qToBigEndian<quint32>(quint32(packet.size()));
    return QByteArray(reinterpret_cast<const char *>(&length), 4) + packet;
}

void ViciClient::request(const QByteArray &command, const ViciMessage &message,
                         ResponseHandler handler)
{
    enqueue({frame(CmdRequest, command, message.encode()), false, {}, {}, std::move(handler)});
}

void ViciClient::registerEvent(const QByteArray &name, std::function<void(const QString &)> done)
{
    enqueue({frame(EventRegister, name, {}),
             true,
             {},
             {},
             [done](const ViciMessage &, const QString &error) { done(error); }});
}

void ViciClient::streamedRequest(const QByteArray &command, const QByteArray &eventName,
                                 const ViciMessage &message, EventHandler onEvent,
                                 ResponseHandler handler)
{
    auto registered = std::make_shared<bool>(false);
    enqueue({frame(EventRegister, eventName, {}),
             true,
             {},
             {},
             [registered](const ViciMessage &, const QString &error) {
                 *registered = error.isEmpty();
             }});
    // The command step carries the event name and onEvent, so handlePacket() can route the
    // streamed events to it while it is the head.
    enqueue({frame(CmdRequest, command, message.encode()), false, eventName, std::move(onEvent),
             std::move(handler)});
    // Queued behind the command, so it follows whether the command succeeded or not. The caller's
    // handler runs on the command's answer and does not wait for this one.
    enqueue({frame(EventUnregister, eventName, {}),
             true,
             {},
             {},
             [](const ViciMessage &, const QString &) {}});
}

void ViciClient::enqueue(Step step)
{
    m_steps.push_back(std::move(step));
    if (isConnected())
        sendNext();
    else
        open();
}

// Answers carry no request number and are matched by order alone, hence one step on the wire at a
// time. The step stays at the head until its answer comes, so its onEvent can be found and
// failAll() can still report it.
void ViciClient::sendNext()
{
    if (m_sent || m_steps.empty() || !isConnected())
        return;
    m_sent = true;
    m_socket.write(m_steps.front().packet);
}

void ViciClient::readPackets()
{
    m_buffer.append(m_socket.readAll());
    // One read may bring several packets or part of one. With 20 bytes buffered and a length of 9,
    // 13 are consumed and 7 stay for the next round.
    while (m_buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        if (length > MaxPacket) {
            const QString text =
                QStringLiteral("charon sent a damaged answer on %1").arg(m_socketPath);
            m_socket.abort();
            m_buffer.clear();
            failAll(text);
            Q_EMIT disconnected(text);
            return;
        }
        // An incomplete packet stays in the buffer until readyRead brings the rest. The limit
        // checked above also keeps the int casts below in range.
        if (quint32(m_buffer.size()) < 4 + length)
            return;
        const QByteArray packet = m_buffer.mid(4, int(length));
        // Removed before it is handled, because a handler may call close(), which clears the
        // buffer; the loop then simply ends.
        m_buffer.remove(0, int(4 + length));
        handlePacket(packet);
    }
}

void ViciClient::handlePacket(const QByteArray &packet)
{
    if (packet.isEmpty())
        return;
    const quint8 type = quint8(packet.at(0));
    if (type == Event) {
        if (packet.size() < 2)
            return;
        const int nameLength = quint8(packet.at(1));
        const QByteArray name = packet.mid(2, nameLength);
        // An event that cannot be decoded is dropped alone; the length prefix has already marked
        // where the next packet starts.
        const auto message = ViciMessage::decode(packet.mid(2 + nameLength));
        if (!message)
            return;
        // Events the running command streams go to its onEvent and are not emitted as event(); the
        // others are.
        if (m_sent && !m_steps.empty() && m_steps.front().streamedEvent == name &&
            m_steps.front().onEvent) {
            m_steps.front().onEvent(*message);
            return;
        }
        Q_EMIT event(name, *message);
        return;
    }
    if (!m_sent || m_steps.empty())
        return; // an answer nobody asked for
    // Taken off the queue before its handler runs, so the handler may queue a follow-up, or call
    // close() without being called a second time.
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    m_sent = false;
    switch (type) {
    case CmdResponse: {
        // An empty error means only that the answer could be read. Whether charon carried the
        // command out is in the message, for the caller to check.
        const auto message = ViciMessage::decode(packet.mid(1));
        if (message)
            step.handler(*message, QString());
        else
            step.handler({}, QStringLiteral("charon sent an unreadable answer"));
        break;
    }
    case CmdUnknown:
        step.handler({}, QStringLiteral("charon does not know this command (is the vici plugin "
                                        "too old?)"));
        break;
    case EventConfirm:
        step.handler({}, QString());
        break;
    case EventUnknown:
        step.handler({}, QStringLiteral("charon does not know this event"));
        break;
    default:
        step.handler({}, QStringLiteral("charon sent an unexpected packet"));
        break;
    }
    // Does nothing when the handler queued a step and so already sent the next one.
    sendNext();
}

void ViciClient::failAll(const QString &error)
{
    m_sent = false;
    // Swapped out first, so steps that handlers queue now land in a fresh queue and are not failed
    // with the old ones. A step already written is failed too, though charon may have acted on it.
    std::deque<Step> steps;
    steps.swap(m_steps);
    for (Step &s : steps)
        s.handler({}, error);
}
