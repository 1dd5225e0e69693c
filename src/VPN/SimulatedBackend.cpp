#include "VPN/SimulatedBackend.h"

#include "Platform/DataDirectory.h"
#include "Platform/SafeFile.h"

#include <QFile>
#include <QFileSystemWatcher>

namespace {

// The simulated tunnel's state beside its profile, so that separate runs of the command line
// (connect, then status, then disconnect) see one tunnel, as they would see a real one.
QString stateFile()
{
    return DataDirectory::path() + QStringLiteral("/simulated-tunnel");
}

bool savedUp()
{
    QFile file(stateFile());
    return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "connected";
}

void saveUp(bool up)
{
    SafeFile::write(stateFile(), up ? "connected\n" : "disconnected\n");
}

} // namespace

SimulatedBackend::SimulatedBackend(QObject *parent) : VpnBackend(parent)
{
    m_step.setSingleShot(true);
    QString ignored;
    const auto saved = m_store.read(&ignored);
    if (saved && saved->protocolConfiguration)
        m_status = savedUp() ? Connected : Disconnected;
    // Another process's connect or disconnect changes the one tunnel this process sees too, as
    // a real backend's events would say. The file is replaced whole, so its folder is watched.
    m_watch.addPath(DataDirectory::path());
    connect(&m_watch, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (m_step.isActive())
            return; // a step of this process's own is under way
        const bool up = savedUp();
        if (up && m_status == Disconnected)
            setStatus(Connected);
        else if (!up && (m_status == Connected || m_status == Reasserting))
            setStatus(Disconnected);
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

void SimulatedBackend::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    if (status == Connected || status == Disconnected)
        saveUp(status == Connected);
    Q_EMIT statusChanged(status);
}
