/*
 * Decides at start whether this process becomes the running client or passes its request to one
 * that already runs. The constructor derives a socket path from the data directory and mode.
 * claim() takes a lock file, tries to hand over, and only when that fails clears the path and
 * listens. From then on readRequest() works from the event loop and turns a valid request into
 * showRequested().
 */
#include "Platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {
constexpr int ConnectMs = 1000;
constexpr int WriteMs = 1000;
constexpr int LockMs = 3000;
// A request is one short line; anything longer is not from us.
constexpr qint64 MaxRequest = 64;
} // namespace

SingleInstance::SingleInstance(const QString &dataDirectory, bool demo, QObject *parent)
    : QObject(parent)
{
    // The same directory however it was written (relative, a trailing slash, a symlink).
    const QFileInfo info(dataDirectory);
    // This is empty when the directory does not exist yet; the cleaned absolute path then stands
    // in, with symlinks left unresolved.
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(info.absoluteFilePath());
    const QByteArray digest = QCryptographicHash::hash(
        (demo ? QByteArrayLiteral("demo:") : QByteArrayLiteral("client:")) + canonical.toUtf8(),
        QCryptographicHash::Sha256);
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    // 24 hex digits are 96 bits of the digest: enough to tell directories apart, and short, since
    // Unix limits a socket path to roughly 100 bytes.
    m_socketPath = runtime + QStringLiteral("/orvaneip-") +
                   QString::fromLatin1(digest.toHex().left(24)) + QStringLiteral(".sock");
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

SingleInstance::Outcome SingleInstance::claim(QString *error)
{
    // Two starts at the same moment: only one at a time looks and listens.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    // handOver() can wait three times 1000 ms while the lock is held, so the stale limit of 6000
    // ms lies well above a normal hold.
    lock.setStaleLockTime(LockMs * 2);
    if (!lock.tryLock(LockMs)) {
        if (error)
            *error = QStringLiteral("another start holds %1").arg(lock.fileName());
        return Outcome::Failed;
    }
    if (handOver())
        return Outcome::Handed;
    // Nobody answers: a socket file left by a client that crashed goes.
    QLocalServer::removeServer(m_socketPath);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        if (error)
            *error =
                QStringLiteral("cannot listen on %1: %2").arg(m_socketPath, server->errorString());
        delete server;
        return Outcome::Failed;
    }
    // Set only once listening succeeded, so the destructor and readRequest() never meet a server
    // that failed.
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    // The lock is released on return, when the socket already listens, so the next start finds it.
    return Outcome::First;
}

// Uses the blocking waits, so it needs no running event loop. True means the request was written;
// no answer is awaited.
bool SingleInstance::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(ConnectMs))
        return false;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(WriteMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(WriteMs);
    return true;
}

void SingleInstance::readRequest()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request may arrive in pieces: without a newline, wait for the next readyRead, but
            // drop the peer once more than 64 bytes are pending.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxRequest)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(MaxRequest);
            socket->disconnectFromServer();
            if (line == ShowRequest)
                Q_EMIT showRequested();
        });
    }
}
