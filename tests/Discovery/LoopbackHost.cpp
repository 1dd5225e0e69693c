#include "LoopbackHost.h"

#include <QTcpSocket>
#include <QUrl>

#include <sys/socket.h>

QStringList RequestLog::lines() const
{
    QStringList out;
    for (const Entry &e : entries)
        out << QStringLiteral("%1 %2 %3").arg(e.host, e.method, e.path);
    return out;
}

LoopbackHost::LoopbackHost(QString name, std::shared_ptr<RequestLog> log, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_log(std::move(log))
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            serve(socket);
        }
    });
}

void LoopbackHost::answer(int status, const QByteArray &body, const QByteArray &contentType)
{
    m_mode = Answer;
    m_status = status;
    m_body = body;
    m_contentType = contentType;
}

QString LoopbackHost::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

QString LoopbackHost::url(const QString &path) const
{
    return QStringLiteral("http://%1%2").arg(hostPort(), path);
}

void LoopbackHost::serve(QTcpSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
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
        const qsizetype length = entry.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < headerEnd + 4 + length)
            return;
        entry.body = buffer->mid(headerEnd + 4, length);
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
        case Answer:
            break;
        }
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_status) + " Status\r\n";
        reply += "Content-Type: " + m_contentType + "\r\n";
        reply += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += m_body;
        close();
        socket->write(reply);
        socket->disconnectFromHost();
    });
}
