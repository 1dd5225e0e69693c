#include "Client/ConnectionCycle.h"

#include "Client/AccountClient.h"
#include "Client/ConnectionIntent.h"
#include "Client/LineRecords.h"
#include "Client/ProfileWriter.h"
#include "Client/RotationPolicy.h"
#include "Client/TunnelChange.h"
#include "Network/ApiTransport.h"
#include "Network/LoginSession.h"
#include "Network/RandomLineReply.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Network/WebAddressesReply.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Settings.h"
#include "VPN/VpnManager.h"

#include <QDebug>
#include <QJsonObject>

#include <limits>

namespace {

// The account's remaining time as the login answer reports it; nothing when it is absent or
// not a number, so a missing entry never triggers the no-time prompt.
std::optional<int> lastTime()
{
    const QJsonValue value = LoginSession::share().loginInfo().value(QStringLiteral("last_time"));
    if (value.isDouble())
        return int(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const int v = value.toString().trimmed().toInt(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

// A line without an address, or without the name that marks a choice, cannot be chosen.
bool choosable(const ServiceLine &line)
{
    return line.ip_num && !line.ip_num->isEmpty() && line.city && !line.city->isEmpty();
}

} // namespace

ConnectionCycle::ConnectionCycle(QObject *parent) : QObject(parent), m_change(m_protection, this)
{
    QObject::connect(&m_change, &TunnelChange::finished, this, &ConnectionCycle::changeFinished);
    m_circleTime.setSingleShot(true);
    // A coarse timer may fire up to 5% early; the cycle never runs shorter than its length.
    m_circleTime.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_circleTime, &QTimer::timeout, this, [this] {
        setNextChange(QDateTime());
        reConnect();
    });
    QObject::connect(&m_lookup, &PublicAddressLookup::found, this, &ConnectionCycle::addressFound);
    QObject::connect(&m_lookup, &PublicAddressLookup::failed, this,
                     [this](const QString &description) {
                         // The address line keeps its text; the reason goes to the console.
                         qWarning().noquote() << description;
                         Q_EMIT publicAddressFailed(description);
                     });
    m_timer.setInterval(ProgressTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, &ConnectionCycle::process);
}

ConnectionCycle::~ConnectionCycle() = default;

void ConnectionCycle::start()
{
    if (m_started)
        return;
    m_started = true;
    QObject::connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, this,
                     &ConnectionCycle::vpnStatusDidChanged);
    disConnectState();
    settingConnectingName();
    QObject::connect(&m_protection, &LeakProtection::engagedChanged, this,
                     &ConnectionCycle::updateTrafficBlocked);
    // A table an earlier run left up (it crashed, was killed, or the tunnel dropped) is shown.
    QPointer<ConnectionCycle> self(this);
    if (LeakProtection::mode() == LeakProtection::Mode::On || FirewallHelper::isInstalled())
        m_protection.refresh([self] {
            if (self && self->m_protection.engaged())
                self->m_protectionHeld = true;
        });
}

void ConnectionCycle::setLineOverride(const std::optional<QString> &ipNum)
{
    m_lineOverride = ipNum;
}

void ConnectionCycle::setCycleOverride(const std::optional<int> &seconds)
{
    m_cycleOverride = seconds;
}

bool ConnectionCycle::autoConnect() const
{
    return m_cycleOverride ? true : Settings::isOn(Settings::AutoConnect);
}

int ConnectionCycle::cycleSeconds() const
{
    const int seconds =
        m_cycleOverride ? *m_cycleOverride : Settings::number(Settings::CycleSeconds);
    return qMax(seconds, MinimumCycleSeconds);
}

std::optional<QString> ConnectionCycle::currentConnectIP() const
{
    if (m_lineOverride) {
        if (m_lineOverride->isEmpty())
            return std::nullopt;
        return *m_lineOverride;
    }
    // The stored name decides: an address without a name counts as no choice.
    if (Settings::text(Settings::ChosenLineName).isEmpty())
        return std::nullopt;
    if (m_chosenConnectIP)
        return *m_chosenConnectIP;
    const QString stored = Settings::text(Settings::ChosenLineAddress);
    if (stored.isEmpty())
        return std::nullopt;
    return stored;
}

bool ConnectionCycle::trafficBlocked() const
{
    return m_protection.engaged() && m_display != Display::Connected;
}

void ConnectionCycle::updateTrafficBlocked()
{
    const bool blocked = trafficBlocked();
    if (blocked == m_trafficBlocked)
        return;
    m_trafficBlocked = blocked;
    Q_EMIT trafficBlockedChanged(blocked);
}

void ConnectionCycle::configure(const QString &address, bool cyclic, bool fixed)
{
    m_changePending = false;
    m_configuredAddress = address;
    m_changeCyclic = cyclic;
    m_change.begin(address, fixed);
}

void ConnectionCycle::changeFinished(const TunnelChange::Result &result)
{
    using F = TunnelChange::Failure;
    const bool cyclic = m_changeCyclic;
    m_changeCyclic = false;
    switch (result.failure) {
    case F::None:
        if (result.road == TunnelChange::Road::Replace) {
            // Still connected, through the next line now: its address (judged by the policy
            // of a rotation), and the next cycle.
            Q_EMIT tunnelSwitched(m_change.server());
            setGetIP();
            cycleAutoReconnect();
        }
        updateTrafficBlocked();
        return;
    case F::NotVip:
        Q_EMIT notVip();
        break;
    case F::SessionExpired:
        Q_EMIT sessionExpired();
        break;
    case F::Refused:
        // A user's press fails quietly; the cycle's change says why it did not happen.
        if (cyclic && !result.detail.isEmpty())
            Q_EMIT reconnectFailed(result.detail);
        Q_EMIT connectFailed(result.detail);
        break;
    case F::NoAnswer:
    case F::ProfileNotSaved:
        qWarning().noquote() << "account check failed:" << result.detail;
        Q_EMIT accountCheckFailed(
            result.failure == F::ProfileNotSaved
                ? QStringLiteral("the VPN profile was not saved: %1").arg(result.detail)
                : result.detail);
        break;
    case F::Protection:
        // Asked for and not there: no tunnel without it.
        qWarning().noquote() << "leak protection:" << result.detail;
        Q_EMIT leakProtectionFailed(result.protection, result.detail);
        break;
    case F::StartRefused:
    case F::NotUp:
        if (cyclic && !result.detail.isEmpty())
            Q_EMIT reconnectFailed(result.detail);
        Q_EMIT tunnelNotUp(result.detail, result.negotiated);
        break;
    }
    // The change did not happen: the tunnel it started from, if it is still up, is the one
    // in use, and a rotation's change is over.
    m_changing = false;
    const bool up = VpnManager::sharedManager().connection().status() == VpnBackend::Connected;
    if (!m_change.from().isEmpty() && up)
        m_configuredAddress = m_change.from();
    if (cyclic)
        reconnectNotStarted();
    if (!up && m_display != Display::Idle)
        showIdle();
    updateTrafficBlocked();
}

void ConnectionCycle::connectIP()
{
    ConnectionIntent::setWanted(true);
    requestConnect(false);
}

void ConnectionCycle::connectRandomLine()
{
    ConnectionIntent::setWanted(true);
    requestConnect(false, true);
}

void ConnectionCycle::requestConnect(bool cyclic, bool randomLine)
{
    const VpnBackend::Status status = VpnManager::sharedManager().connection().status();
    m_changePending = status == VpnBackend::Connected || status == VpnBackend::Reasserting;
    if (m_changing && m_policy) {
        requestFromPool(cyclic);
        QTimer::singleShot(RemainingTimeCheckMs, this, &ConnectionCycle::judgeShowAlert);
        return;
    }
    const std::optional<QString> address = randomLine ? std::nullopt : currentConnectIP();
    if (address) {
        ServiceLine line;
        if (m_knownLine.ip_num == *address)
            line = m_knownLine;
        else if (*address == Settings::text(Settings::ChosenLineAddress) &&
                 !Settings::text(Settings::ChosenLineName).isEmpty())
            line.city =
                Settings::text(Settings::ChosenLineName); // the stored choice keeps its city only
        line.ip_num = *address;
        requestLine(line);
        configure(*address, cyclic);
        Q_EMIT connectRequested(*address);
    } else if (const auto session = LoginSession::share().session()) {
        const QJsonObject params{{QStringLiteral("session_id"), *session},
                                 {QStringLiteral("platform"), QStringLiteral("ios")},
                                 {QStringLiteral("is_static"), QStringLiteral("false")}};
        QPointer<ConnectionCycle> self(this);
        // Asked through the path in use: the current tunnel during a change.
        auto noLine = [self, cyclic](const QString &why) {
            if (!self)
                return;
            self->m_changePending = false;
            Q_EMIT self->randomLineFailed(why);
            if (cyclic)
                self->reconnectNotStarted();
        };
        ApiTransport::share().request<RandomLineReply>(
            ServiceEndpoints::url(ServiceEndpoints::GetRandomServer), params,
            [self, cyclic, noLine](const RandomLineReply &answer) {
                // A line without an address cannot be connected to: the press is ignored.
                if (!self || !answer.ret_data || !answer.ret_data->ip_num ||
                    answer.ret_data->ip_num->isEmpty())
                    return noLine(QStringLiteral("the service's answer names no line"));
                if (answer.ret_data->city)
                    self->setChosenLineName(*answer.ret_data->city);
                self->requestLine(LineRecords::record(LineRecords::saved(*answer.ret_data)));
                self->configure(*answer.ret_data->ip_num, cyclic);
            },
            [noLine](const QString &code, const QString &msg) {
                noLine(QStringLiteral("refused by the service: \"%1\" (code %2)").arg(msg, code));
            },
            [noLine](const RequestError &error) { noLine(error.localizedDescription()); },
            [noLine](const RandomLineReply &) {
                noLine(QStringLiteral("the service's answer carries no result"));
            });
        Q_EMIT connectRequested(QString());
    } else {
        // A random line needs a session; without one nothing can be asked for.
        qWarning().noquote() << "no session: no random line can be requested";
        m_changePending = false;
        if (cyclic)
            reconnectNotStarted();
    }
    QTimer::singleShot(RemainingTimeCheckMs, this, &ConnectionCycle::judgeShowAlert);
}

void ConnectionCycle::requestFromPool(bool cyclic)
{
    QPointer<ConnectionCycle> self(this);
    m_policy->nextLine(
        m_configuredAddress,
        [self, cyclic](const SavedLine &line, const std::optional<RotationPool::Failure> &failure) {
            if (!self)
                return;
            if (failure) {
                self->m_changing = false;
                self->m_changePending = false;
                Q_EMIT self->poolFailed(failure->message);
                if (cyclic)
                    self->reconnectNotStarted();
                return;
            }
            const ServiceLine record = LineRecords::record(line);
            self->rememberLine(record);
            self->setChosenLineName(line.city);
            self->requestLine(record);
            self->configure(line.ipNum, cyclic);
            Q_EMIT self->connectRequested(line.ipNum);
        });
}

void ConnectionCycle::setRotationPolicy(RotationPolicy *policy)
{
    m_policy = policy;
    if (!policy)
        m_changing = false;
}

RotationPolicy *ConnectionCycle::rotationPolicy() const
{
    return m_policy;
}

void ConnectionCycle::connectFromPool()
{
    if (!m_policy)
        return;
    ConnectionIntent::setWanted(true);
    const VpnBackend::Status status = VpnManager::sharedManager().connection().status();
    if (status == VpnBackend::Connected || status == VpnBackend::Reasserting) {
        m_circleTime.stop();
        changeLine(true);
        return;
    }
    m_policy->beginChange();
    m_changing = true;
    requestConnect(false);
}

void ConnectionCycle::setNextChange(const QDateTime &at)
{
    if (at == m_nextChangeAt)
        return;
    m_nextChangeAt = at;
    Q_EMIT nextChangeScheduled(at);
}

void ConnectionCycle::requestLine(const ServiceLine &line)
{
    m_requestedLine = line;
    Q_EMIT lineRequested(line);
}

void ConnectionCycle::rememberLine(const ServiceLine &line)
{
    if (line.ip_num && !line.ip_num->isEmpty())
        m_knownLine = line;
}

void ConnectionCycle::reconnectNotStarted()
{
    m_changePending = false;
    // The cycle took the tunnel down and no new one is coming: show it as down.
    const VpnBackend::Status status = VpnManager::sharedManager().connection().status();
    if ((status == VpnBackend::Disconnected || status == VpnBackend::Invalid) &&
        m_display != Display::Idle)
        showIdle();
}

void ConnectionCycle::connectVPN()
{
    if (VpnManager::sharedManager().connection().status() == VpnBackend::Connected) {
        disconnectTunnel();
        return;
    }
    connectIP();
}

void ConnectionCycle::disconnectTunnel()
{
    // The intent first: the disconnected status that follows must not read as a drop.
    ConnectionIntent::setWanted(false);
    m_change.cancel();
    m_changeCyclic = false;
    m_changePending = false;
    m_changing = false;
    setNextChange(QDateTime());
    const VpnBackend::Status status = VpnManager::sharedManager().connection().status();
    if (status != VpnBackend::Disconnected && status != VpnBackend::Invalid)
        VpnManager::sharedManager().connection().stop();
    // Released first: while the tunnel is still up the traffic goes through it anyway.
    m_protectionHeld = false;
    QPointer<ConnectionCycle> self(this);
    m_protection.release([self](const LeakProtection::Result &r) {
        if (!self)
            return;
        if (r)
            qWarning().noquote() << "leak protection:" << r.detail;
        self->updateTrafficBlocked();
    });
    Q_EMIT disconnectRequested();
}

void ConnectionCycle::connect()
{
    ConnectionIntent::setWanted(true);
    configure(ServiceSettings::current().fixedServerAddress, false, true);
}

void ConnectionCycle::connectToLine(const ServiceLine &line)
{
    if (!choosable(line))
        return;
    chooseLine(line);
    // Another line while a tunnel is up: the tunnel moves to it, as a cycle's change does.
    const VpnBackend::Status status = VpnManager::sharedManager().connection().status();
    if ((status == VpnBackend::Connected || status == VpnBackend::Connecting ||
         status == VpnBackend::Reasserting) &&
        *line.ip_num == m_configuredAddress)
        return;
    connectIP();
}

void ConnectionCycle::chooseLine(const ServiceLine &line)
{
    if (!choosable(line))
        return;
    rememberLine(line);
    m_chosenConnectIP = *line.ip_num;
    Settings::setValue(Settings::ChosenLineAddress, *line.ip_num);
    Settings::setValue(Settings::ChosenLineName, *line.city);
    settingConnectingName();
}

void ConnectionCycle::settingConnectingName()
{
    // Empty while no line is chosen; the screen says so in its own words.
    setChosenLineName(Settings::text(Settings::ChosenLineName));
}

void ConnectionCycle::setChosenLineName(const QString &name)
{
    if (name == m_chosenLineName)
        return;
    m_chosenLineName = name;
    Q_EMIT chosenLineNameChanged(name);
}

void ConnectionCycle::vpnStatusDidChanged()
{
    switch (VpnManager::sharedManager().connection().status()) {
    case VpnBackend::Disconnected:
        disConnectState();
        break;
    case VpnBackend::Connecting:
        connectingState();
        break;
    case VpnBackend::Connected:
        connectedState();
        break;
    case VpnBackend::Invalid:
    case VpnBackend::Reasserting:
    case VpnBackend::Disconnecting:
        break;
    }
}

void ConnectionCycle::setDisplay(Display display)
{
    m_display = display;
    Q_EMIT displayChanged(display);
    updateTrafficBlocked();
}

void ConnectionCycle::connectingState()
{
    m_timerNum = 10;
    m_timer.start();
    // The counter first: the display's observers read it when Connecting is drawn.
    setProgress(m_timerNum);
    setDisplay(Display::Connecting);
    Q_EMIT connectingEntered();
}

void ConnectionCycle::connectedState()
{
    m_timer.stop();
    m_timerNum = 10;
    if (m_protection.engaged())
        m_protectionHeld = true;
    setDisplay(Display::Connected);
    setGetIP();
    cycleAutoReconnect();
}

void ConnectionCycle::disConnectState()
{
    if (autoConnect() && m_circleTime.isActive()) {
        m_circleTime.stop();
        setNextChange(QDateTime());
    }
    // The teardown of a change that breaks before it makes, or a start that failed: the
    // change says how it ended; the display waits for that.
    if (m_change.running() || m_changePending)
        return;
    const bool dropped = m_display == Display::Connected && ConnectionIntent::wanted();
    showIdle();
    if (dropped)
        Q_EMIT droppedUnexpectedly();
}

void ConnectionCycle::showIdle()
{
    m_timer.stop();
    m_timerNum = 10;
    setDisplay(Display::Idle);
}

void ConnectionCycle::process()
{
    if (m_timerNum == 99) {
        m_timerNum = 10;
        m_timer.stop();
        return;
    }
    ++m_timerNum;
    setProgress(m_timerNum);
}

void ConnectionCycle::setProgress(int percent)
{
    // At 99 the counter is reset but the progress shown stays at 99.
    m_progress = percent;
    Q_EMIT progressChanged(percent);
}

void ConnectionCycle::setGetIP()
{
    m_lookup.start(m_ip, LookupRetries, [this] { return m_display == Display::Connected; });
}

void ConnectionCycle::addressFound(const QString &ip, const QString &province, const QString &city)
{
    m_ip = ip;
    m_province = province;
    m_city = city;
    // Judged before anyone records it: the history the rule reads must not hold it yet.
    // An address seen while a change is under way is the tunnel's being left: not judged.
    const bool judged = m_changing && m_policy && !m_change.running() && !m_changePending;
    const RotationPolicy::Decision decision =
        judged ? m_policy->judge(ip) : RotationPolicy::Decision::Keep;
    Q_EMIT publicAddressChanged(m_ip, m_province, m_city);
    if (!judged)
        return;
    if (decision != RotationPolicy::Decision::TryAnother) {
        m_changing = false;
        return;
    }
    // The next line at once, once everyone has seen this address.
    QPointer<ConnectionCycle> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_changing)
            self->changeLine(false);
    });
}

void ConnectionCycle::cycleAutoReconnect()
{
    if (!autoConnect())
        return;
    m_circleTime.stop();
    const qint64 interval = m_policy ? m_policy->nextIntervalMs(cycleSeconds(), MinimumCycleSeconds)
                                     : qint64(cycleSeconds()) * 1000;
    m_circleTime.start(int(qMin<qint64>(interval, std::numeric_limits<int>::max())));
    const QDateTime now = m_policy ? m_policy->now() : QDateTime::currentDateTimeUtc();
    setNextChange(now.addMSecs(interval));
}

void ConnectionCycle::reConnect()
{
    changeLine(true);
}

void ConnectionCycle::changeLine(bool newChange)
{
    // A timer armed before the cycle was switched off may fire after the user took the
    // tunnel down: that tunnel stays down, and the next disconnect stays a disconnect.
    const VpnBackend::Status status = VpnManager::sharedManager().connection().status();
    if (status != VpnBackend::Connected && status != VpnBackend::Reasserting)
        return;
    if (m_change.running() || m_changePending)
        return; // a change is under way already; the cycle resumes after it
    if (m_policy && newChange) {
        m_policy->beginChange();
        m_changing = true;
    }
    Q_EMIT reconnecting();
    requestConnect(true);
}

void ConnectionCycle::stopCycle()
{
    m_circleTime.stop();
    m_changing = false;
    setNextChange(QDateTime());
}

void ConnectionCycle::judgeCharge()
{
    const auto left = lastTime();
    if (left && *left == 0 && Settings::text(Settings::Phone).isEmpty())
        Q_EMIT phoneBindingSuggested();
}

void ConnectionCycle::judgeShowAlert()
{
    const auto left = lastTime();
    if (!left || *left != 0)
        return;
    Q_EMIT remainingTimePromptDue(Settings::text(Settings::Phone).isEmpty());
}

void ConnectionCycle::getUrl()
{
    AccountClient::shared().fetchWebAddresses();
}
