// A connection to charon's VICI control socket: requests answered in order, event
// registrations, and the events charon pushes. The wire format stays inside this class and
// ViciMessage; callers see messages and readable errors.
#pragma once

#include "VPN/ViciMessage.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class ViciClient : public QObject
{
    Q_OBJECT
public:
    // Packet types of the protocol.
    enum PacketType : quint8 {
        CmdRequest = 0,
        CmdResponse = 1,
        CmdUnknown = 2,
        EventRegister = 3,
        EventUnregister = 4,
        EventConfirm = 5,
        EventUnknown = 6,
        Event = 7,
    };

    // response is empty and error set when the request failed on the way.
    using ResponseHandler = std::function<void(const ViciMessage &response, const QString &error)>;
    using EventHandler = std::function<void(const ViciMessage &event)>;

    explicit ViciClient(QString socketPath, QObject *parent = nullptr);
    ~ViciClient() override;

    QString socketPath() const { return m_socketPath; }
    bool isConnected() const;
    // Connects when not connected; requests made meanwhile wait for the connection.
    void open();
    void close();

    // Sends command; handler gets charon's answer.
    void request(const QByteArray &command, const ViciMessage &message, ResponseHandler handler);
    // A command that streams its results as events of eventName (list-sas, list-conns):
    // registers for them, sends the command, hands each event to onEvent, unregisters.
    void streamedRequest(const QByteArray &command, const QByteArray &eventName,
                         const ViciMessage &message, EventHandler onEvent, ResponseHandler handler);
    // Asks charon for events of name on this connection; done gets an empty error on success.
    void registerEvent(const QByteArray &name, std::function<void(const QString &error)> done);

    // The words for a socket that cannot be opened, naming the setting to change.
    static QString describeSocketError(QLocalSocket::LocalSocketError error, const QString &path);

Q_SIGNALS:
    void connected();
    // The connection ended or could not be made; error says why.
    void disconnected(const QString &error);
    void event(const QByteArray &name, const ViciMessage &message);

private:
    struct Step
    {
        QByteArray packet;
        bool expectsConfirm = false; // event (un)registration instead of a command
        QByteArray streamedEvent;
        EventHandler onEvent;
        ResponseHandler handler;
    };

    void enqueue(Step step);
    void sendNext();
    void readPackets();
    void handlePacket(const QByteArray &packet);
    void failAll(const QString &error);
    static QByteArray frame(PacketType type, const QByteArray &name, const QByteArray &body);

    QString m_socketPath;
    QLocalSocket m_socket;
    QByteArray m_buffer;
    std::deque<Step> m_steps;
    bool m_sent = false; // the head step is on the wire
};
