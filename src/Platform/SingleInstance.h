// One running client per user and data directory: the first process listens on a local socket
// in the user's runtime directory; a later one hands its request to it and ends.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // What a later start asks of the running client.
    static inline const QByteArray ShowRequest = QByteArrayLiteral("show\n");

    // The instance of data directory; a demo run on the same directory is another instance.
    SingleInstance(const QString &dataDirectory, bool demo, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Outcome {
        First,  // this process runs the client and now listens
        Handed, // another one runs and was asked to show itself
        Failed, // neither: the socket could not be made (error says why)
    };
    // Becomes the running client, or asks the running one to show its window.
    Outcome claim(QString *error = nullptr);

    // The socket's path: the runtime directory and a name made from the directory and mode.
    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // A later start asked the running client to show its window.
    void showRequested();

private:
    bool handOver();
    void readRequest();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
