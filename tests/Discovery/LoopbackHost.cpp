/*
 * Plays one HTTP host for a test on a port the system picks. An accepted socket goes to serve,
 * which collects bytes until a whole request is there, notes it in the log it was given and then
 * acts on the mode. Slow and endless bodies are handed to feed, which re-arms a timer until the
 * client leaves or the body is sent. The log's count of open requests rises when a request is
 * complete and falls when its answer is written or its socket ends.
 */
#include "LoopbackHost.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

QStringList RequestLog::lines() const
{
    QStringList out;
    for (const Entry &e : entries)
        out << QStringLiteral("%1 %2 %3").arg(e.host, e.method, e.path);
    return out;
}

LoopbackHost::LoopbackHost(QString name, std::shared_ptr<RequestLog> log, QObject *parent,
                           const QHostAddress &address)
    : QObject(parent), m_name(std::move(name)), m_log(std::move(log))
{
    // Port 0 lets the system choose a free port; hostPort and url read it back.
    m_server.listen(address, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            serve(socket);
        }
    });
}

void LoopbackHost::answer(int status, const QByteArray &body, const QByteArray &contentType)
{
    // Also puts the mode back to Answer, so a test that wants Trickle calls setMode after this.
    m_mode = Answer;
    m_status = status;
    m_body = body;
    m_contentType = contentType;
}

QString LoopbackHost::hostPort() const
{
    return QStringLiteral("%1:%2")
        .arg(m_server.serverAddress().toString())
        .arg(m_server.serverPort());
}

QString LoopbackHost::url(const QString &path) const
{
    return QStringLiteral("http://%1%2").arg(hostPort(), path);
}

void LoopbackHost::serve(QTcpSocket *socket)
{
    // Shared with the readyRead slot because a request may arrive in several pieces.
    auto buffer = std::make_shared<QByteArray>();
    socket->setProperty("connection", ++m_connections);
    // True while this connection has a request counted as open. Clearing it in close makes a
    // second call, from the disconnected signal, do nothing, so the count is not lowered twice.
    auto counted = std::make_shared<bool>(false);
    auto close = [this, counted] {
        if (*counted) {
            *counted = false;
            --m_log->open;
        }
    };
    connect(socket, &QTcpSocket::disconnected, this, [socket, close] {
        close();
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, counted, close] {
        *buffer += socket->readAll();
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        RequestLog::Entry entry;
        entry.host = m_name;
        entry.connection = socket->property("connection").toInt();
        // "GET /a?x=1 HTTP/1.1" gives method "GET", path "/a" and query "x=1". The trim removes
        // the carriage return that splitting at line feeds leaves behind.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        entry.method = QString::fromLatin1(requestLine.value(0));
        const QUrl target(QString::fromLatin1(requestLine.value(1)));
        entry.path = target.path();
        entry.query = target.query();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                entry.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                     lines[i].mid(colon + 1).trimmed());
        }
        // No length header counts as 0, an empty body. If the body is still incomplete, nothing is
        // logged and the next bytes parse the request again from the start.
        const qsizetype length = entry.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < headerEnd + 4 + length)
            return;
        entry.body = buffer->mid(headerEnd + 4, length);
        // Takes out just this request, so the next one on a kept-open connection starts at the
        // front of the buffer.
        buffer->remove(0, headerEnd + 4 + length);
        m_log->entries << entry;
        *counted = true;
        m_log->maxOpen = qMax(m_log->maxOpen, ++m_log->open);

        switch (m_mode) {
        case Silent:
            return;
        case Reset: {
            // Linger zero turns the close into a connection reset.
            const linger hard{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                         sizeof hard);
            close();
            socket->abort();
            return;
        }
        case Endless: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n");
            feed(socket, QByteArray(), 0);
            return;
        }
        case Answer:
        case Trickle:
            break;
        }
        if (m_then && m_log->entries.size() > 1) {
            m_status = m_then->first;
            m_body = m_then->second;
            m_extraHeaders.clear();
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_status) + " Status\r\n";
        head += "Content-Type: " + m_contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        head += m_extraHeaders;
        head += m_keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (m_mode == Trickle) {
            socket->write(head);
            feed(socket, m_body, 1);
            return;
        }
        // Lowered before the write: a client that sends its next request on seeing this answer
        // must not be counted as having two open at once.
        close();
        socket->write(head + m_body);
        if (!m_keepAlive)
            socket->disconnectFromHost();
    });
}

// Sends rest a few bytes at a time, or (bytesEach 0) 64 KiB chunks of a chunked body for ever,
// until the client goes away.
void LoopbackHost::feed(QTcpSocket *socket, QByteArray rest, int bytesEach)
{
    // The socket may be deleted before the timer fires; the guarded pointer then reads as null and
    // the chain stops.
    QPointer<QTcpSocket> alive(socket);
    QTimer::singleShot(bytesEach > 0 ? 200 : 1, this, [this, alive, rest, bytesEach]() mutable {
        if (!alive || alive->state() != QAbstractSocket::ConnectedState)
            return;
        // A chunk states its size in hexadecimal: "10000" is 0x10000, or 65536 bytes.
        if (bytesEach == 0) {
            // Only as fast as the client reads, so the host itself stays small.
            if (alive->bytesToWrite() < 1024 * 1024)
                alive->write("10000\r\n" + QByteArray(0x10000, '[') + "\r\n");
            feed(alive, QByteArray(), 0);
            return;
        }
        // A body of three bytes goes out at about 200, 400 and 600 ms, and the connection closes
        // after the last. The full length was announced up front, so the client knows that more is
        // due.
        alive->write(rest.left(bytesEach));
        rest.remove(0, bytesEach);
        if (rest.isEmpty())
            alive->disconnectFromHost();
        else
            feed(alive, rest, bytesEach);
    });
}
