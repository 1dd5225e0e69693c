#include "VPN/SimulatedBackend.h"

#include "Platform/DataDirectory.h"
#include "Platform/SafeFile.h"

#include <QFile>
#include <QFileSystemWatcher>

namespace {

// The simulated tunnel's state beside its profile, so that separate runs of the command line
// (connect, then status, then disconnect) see one tunnel, as they would see a real one. It
// holds the last few changes, each numbered ("7 connecting"), so that a process following
// another's tunnel hears every change, in order, as it would hear a real backend's events,
// however late it reads; the file is replaced whole at each change.
QString stateFile()
{
    return DataDirectory::path() + QStringLiteral("/simulated-tunnel");
}

// More changes than another process misses between two readings.
constexpr int KeptChanges = 16;

const char *const StatusWords[] = {"invalid",   "disconnected", "connecting",
                                   "connected", "reasserting",  "disconnecting"};

struct Change
{
    quint64 number = 0;
    VpnBackend::Status status = VpnBackend::Disconnected;
};

// The changes in the file, the oldest first; a file of an earlier version holds one word.
QList<Change> savedChanges()
{
    QFile file(stateFile());
    QList<Change> changes;
    if (!file.open(QIODevice::ReadOnly))
        return changes;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        const QByteArray word = parts.last();
        bool numbered = parts.size() == 2;
        const quint64 number = numbered ? parts.first().toULongLong(&numbered) : 0;
        for (int s = VpnBackend::Disconnected; s <= VpnBackend::Disconnecting; ++s)
            if (word == StatusWords[s] && (numbered || parts.size() == 1))
                changes << Change{number, VpnBackend::Status(s)};
    }
    return changes;
}

// Keeps status as the newest change; its number.
quint64 saveChange(VpnBackend::Status status)
{
    QList<Change> changes = savedChanges();
    const quint64 number = changes.isEmpty() ? 1 : changes.last().number + 1;
    changes << Change{number, status};
    QByteArray text;
    for (const Change &c : changes.mid(qMax(0, int(changes.size()) - KeptChanges)))
        text += QByteArray::number(c.number) + ' ' + StatusWords[c.status] + '\n';
    SafeFile::write(stateFile(), text);
    return number;
}

} // namespace

SimulatedBackend::SimulatedBackend(QObject *parent) : VpnBackend(parent)
{
    m_step.setSingleShot(true);
    QString ignored;
    const auto saved = m_store.read(&ignored);
    const QList<Change> changes = savedChanges();
    if (!changes.isEmpty())
        m_seenChange = changes.last().number;
    if (saved && saved->protocolConfiguration) {
        // A step of another process that is no more would never end here: what is on its way
        // counts as where it was going from.
        const Status last = changes.isEmpty() ? Disconnected : changes.last().status;
        m_status = last == Connected || last == Reasserting ? Connected : Disconnected;
    }
    // Another process's connect or disconnect changes the one tunnel this process sees too,
    // change by change. The file is replaced whole, so its folder is watched.
    m_watch.addPath(DataDirectory::path());
    connect(&m_watch, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (m_step.isActive())
            return; // a step of this process's own is under way
        for (const Change &c : savedChanges()) {
            if (c.number <= m_seenChange)
                continue;
            m_seenChange = c.number;
            setStatus(c.status, false);
        }
    });
}

QString SimulatedBackend::tunnelServer() const
{
    if (m_status != Connected && m_status != Reasserting)
        return QString();
    QString ignored;
    const auto saved = m_store.read(&ignored);
    return saved && saved->protocolConfiguration ? saved->protocolConfiguration->serverAddress
                                                 : QString();
}

void SimulatedBackend::setDelays(int connectMs, int disconnectMs)
{
    m_connectMs = connectMs;
    m_disconnectMs = disconnectMs;
}

void SimulatedBackend::load(LoadCompletion completion)
{
    m_store.load(this, std::move(completion));
}

void SimulatedBackend::save(const VpnConfiguration &configuration, SaveCompletion completion)
{
    if (m_store.save(this, configuration, std::move(completion)) &&
        configuration.protocolConfiguration && m_status == Invalid)
        setStatus(Disconnected);
}

bool SimulatedBackend::start(QString *error)
{
    QString why;
    const auto saved = m_store.startableProfile(&why);
    if (!saved)
        return refuseStart(error, why);
    if (m_status == Connecting || m_status == Connected)
        return true;
    // A start during the teardown would race it; the caller starts again once it is down.
    if (m_status == Disconnecting)
        return refuseStart(error, QStringLiteral("the tunnel is still being taken down"));

    setStatus(Connecting);
    m_step.disconnect();
    connect(&m_step, &QTimer::timeout, this,
            [this] { setStatus(m_unreachable ? Disconnected : Connected); });
    m_step.start(m_connectMs);
    return true;
}

bool SimulatedBackend::replace(QString *error)
{
    if (!m_replaces)
        return VpnBackend::replace(error);
    if (m_status != Connected)
        return refuseStart(error, QStringLiteral("no tunnel is up to be replaced"));
    QString why;
    if (!m_store.startableProfile(&why))
        return refuseStart(error, why);
    m_step.disconnect();
    connect(&m_step, &QTimer::timeout, this, [this] {
        if (m_status != Connected)
            return;
        if (m_unreachable)
            Q_EMIT replaceFailed(QStringLiteral("the simulated server does not answer"));
        else
            Q_EMIT replaced();
    });
    m_step.start(m_connectMs);
    return true;
}

void SimulatedBackend::drop()
{
    if (m_status != Connected && m_status != Reasserting)
        return;
    m_step.disconnect();
    m_step.stop();
    setStatus(Disconnected);
}

void SimulatedBackend::stop()
{
    if (m_status != Connecting && m_status != Connected && m_status != Reasserting)
        return;
    setStatus(Disconnecting);
    m_step.disconnect();
    connect(&m_step, &QTimer::timeout, this, [this] { setStatus(Disconnected); });
    m_step.start(m_disconnectMs);
}

void SimulatedBackend::setStatus(Status status, bool own)
{
    if (status == m_status)
        return;
    m_status = status;
    if (own && status != Invalid)
        m_seenChange = saveChange(status);
    Q_EMIT statusChanged(status);
}
