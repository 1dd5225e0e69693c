// A small HTTP host on 127.0.0.1 for discovery tests: answers every request with a fixed
// answer, or accepts and stays silent, or resets the connection; records what it was asked.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <memory>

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
        Answer, // a complete HTTP answer with status and body
        Silent, // accepts, reads the request and never answers
        Reset,  // reads the request and resets the connection
    };

    LoopbackHost(QString name, std::shared_ptr<RequestLog> log, QObject *parent = nullptr);

    void answer(int status, const QByteArray &body,
                const QByteArray &contentType = QByteArrayLiteral("application/json"));
    void setMode(Mode mode) { m_mode = mode; }

    // "127.0.0.1:PORT", as a domain list names it.
    QString hostPort() const;
    QString url(const QString &path) const;

private:
    void serve(QTcpSocket *socket);

    QString m_name;
    std::shared_ptr<RequestLog> m_log;
    QTcpServer m_server;
    Mode m_mode = Answer;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_contentType;
};
