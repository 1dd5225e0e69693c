// A small HTTP host on loopback for transport and discovery tests: answers every request with
// a fixed answer, or accepts and stays silent, resets the connection, trickles its answer one
// byte at a time or sends a chunked answer that never ends; records what it was asked.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <memory>
#include <optional>
#include <utility>

class QTcpSocket;

// What every host of one test has been asked, in arrival order, and how many requests were
// open at the same time.
struct RequestLog
{
    struct Entry
    {
        QString host;   // the name the test gave the host
        QString method; // "GET", "POST"
        QString path;   // without the query
        QString query;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        int connection = 0; // which of the host's connections carried it, from 1
    };
    QList<Entry> entries;
    int open = 0;
    int maxOpen = 0;

    // "name METHOD path" of every entry, for comparing the order of requests.
    QStringList lines() const;
};

class LoopbackHost : public QObject
{
    Q_OBJECT
public:
    enum Mode {
        Answer,  // a complete HTTP answer with status and body
        Silent,  // accepts, reads the request and never answers
        Reset,   // reads the request and resets the connection
        Trickle, // the fixed answer, its body one byte every 200 ms
        Endless, // a chunked answer whose chunks never stop coming
    };

    LoopbackHost(QString name, std::shared_ptr<RequestLog> log, QObject *parent = nullptr,
                 const QHostAddress &address = QHostAddress::LocalHost);

    void answer(int status, const QByteArray &body,
                const QByteArray &contentType = QByteArrayLiteral("application/json"));
    // A header added to every answer ("Location", for a redirect).
    void addHeader(const QByteArray &name, const QByteArray &value)
    {
        m_extraHeaders += name + ": " + value + "\r\n";
    }
    // Every answer after the first: status and body, with no extra headers.
    void thenAnswer(int status, const QByteArray &body) { m_then = {status, body}; }
    void setMode(Mode mode) { m_mode = mode; }
    // Answers keep the connection open for the next request, as a service behind a proxy does.
    void setKeepAlive(bool keep) { m_keepAlive = keep; }

    // The connections accepted so far.
    int connectionCount() const { return m_connections; }
    // "127.0.0.1:PORT" (the listening address), as a domain list names it.
    QString hostPort() const;
    QString url(const QString &path) const;

private:
    void serve(QTcpSocket *socket);
    void feed(QTcpSocket *socket, QByteArray rest, int bytesEach);

    QString m_name;
    std::shared_ptr<RequestLog> m_log;
    QTcpServer m_server;
    Mode m_mode = Answer;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_contentType;
    QByteArray m_extraHeaders;
    std::optional<std::pair<int, QByteArray>> m_then;
    bool m_keepAlive = false;
    int m_connections = 0;
};
