/*
 * Gathers one snapshot of the tunnel, its profile, leak protection and the kept files, and renders
 * it as JSON, as text or as a single line. read() fills the raw fields through a chain of
 * callbacks; the address, line, reason and countdown are worked out from them at each call, so
 * changing the status of a copy changes those answers too. An address looked up afterwards has to
 * be set before the report is rendered. The kept record counts just when its server matches the
 * one in the snapshot.
 */
#include "app/cli/StatusReport.h"

#include "Firewall/LeakProtection.h"
#include "Storage/AddressHistory.h"
#include "VPN/VpnManager.h"
#include "app/cli/ConnectSession.h"
#include "app/cli/LeakProtectionCommand.h"

namespace {

// An empty text becomes JSON null, so a script can tell "nothing to say" from a value.
QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

} // namespace

// The steps run one after another, each started from the callback of the one before. protection is
// captured by reference and read in the last step, so the caller has to keep it alive until done
// has run.
void StatusReport::read(LeakProtection &protection, std::function<void(const StatusReport &)> done)
{
    // Whether a firewall of ours holds, also one a crashed or killed run left behind; then
    // the tunnel's state as the system has it now, and the profile it leads to.
    protection.refresh([&protection, done = std::move(done)] {
        VpnManager::sharedManager().refreshStatus([&protection, done] {
            VpnManager::sharedManager().loadFromPreferences([&protection,
                                                             done](const QString &error) {
                const VpnManager &m = VpnManager::sharedManager();
                StatusReport r;
                r.m_status = m.connection().status();
                // The server of the tunnel that carries traffic, whoever started it; else the
                // one the profile leads to.
                const QString carrying = m.backend() ? m.backend()->tunnelServer() : QString();
                // The order matters: during a change of profile the tunnel may still run on
                // another server than the saved one. Without a backend or a profile this stays
                // empty, and then neither the record nor the history can match.
                r.m_server = !carrying.isEmpty()         ? carrying
                             : m.protocolConfiguration() ? m.protocolConfiguration()->serverAddress
                                                         : QString();
                r.m_backend = m.backend() ? m.backend()->name() : QString();
                r.m_profile = m.localizedDescription();
                r.m_profileError = error;
                // The chosen mode and the engaged firewall are kept apart, because a firewall can
                // hold while the mode is off.
                r.m_leakOn = LeakProtection::mode() == LeakProtection::Mode::On;
                r.m_firewallEngaged = protection.engaged();
                r.m_helperAvailable = protection.available();
                r.m_record = CliTunnelRecord::read();
                // The desktop client keeps no record of ours, but both keep the history.
                if (const auto held = AddressHistory().current();
                    held && held->line.ipNum == r.m_server && !r.m_server.isEmpty())
                    r.m_heldIp = held->ip;
                done(r);
            });
        });
    });
}

// The other fields keep what was read, yet ip(), the line and the reason follow the new status: a
// connected report turned into Disconnected shows no address.
StatusReport StatusReport::withStatus(int status) const
{
    StatusReport r = *this;
    r.m_status = status;
    return r;
}

// After a failed lookup ip is empty and source carries the explanation, which text() prints in
// place of an address.
void StatusReport::setLookedUp(const QString &ip, const QString &source)
{
    m_lookedUpIp = ip;
    m_lookupSource = source;
}

bool StatusReport::up() const
{
    return m_status == VpnBackend::Connected;
}

bool StatusReport::downForReason() const
{
    return sameTunnel() && m_record->reason != CliTunnelRecord::Reason::None &&
           (m_status == VpnBackend::Disconnected || m_status == VpnBackend::Invalid);
}

// Tests m_record before anything else, so callers may dereference it once this is true. An empty
// server never matches, even a record whose server is empty as well.
bool StatusReport::sameTunnel() const
{
    return m_record && m_record->server == m_server && !m_server.isEmpty();
}

// A record that carries a reason tells of a tunnel that went down, so its address is not taken for
// the present one.
bool StatusReport::recordHoldsAddress() const
{
    return sameTunnel() && !m_record->ip.isEmpty() &&
           m_record->reason == CliTunnelRecord::Reason::None;
}

// The order is the record, then the history, then the lookup. ipSource() has to test them in the
// same order, or it would name the wrong source.
QString StatusReport::ip() const
{
    if (!up())
        return QString();
    if (recordHoldsAddress())
        return m_record->ip;
    return m_heldIp.isEmpty() ? m_lookedUpIp : m_heldIp;
}

QString StatusReport::ipSource() const
{
    if (!up())
        return QString();
    if (recordHoldsAddress())
        return QStringLiteral("connect");
    if (!m_heldIp.isEmpty())
        return QStringLiteral("history");
    // A failed lookup leaves its explanation in m_lookupSource, so the source is given just when
    // there is an address.
    return m_lookedUpIp.isEmpty() ? QString() : m_lookupSource;
}

QString StatusReport::lineUsed() const
{
    // The line of a tunnel that is up or on its way; a tunnel that is down runs on none.
    if (m_status == VpnBackend::Disconnected || m_status == VpnBackend::Invalid)
        return QString();
    if (sameTunnel())
        return m_record->line;
    // An open history record for this server shows that the server is the line in use; without one
    // the line is left unnamed.
    return m_heldIp.isEmpty() ? QString() : m_server;
}

QJsonValue StatusReport::nextChangeIn() const
{
    // A rotation that ended without saying so (killed) leaves a time that has passed.
    if (!up() || !sameTunnel() || m_record->reason != CliTunnelRecord::Reason::None ||
        !m_record->nextChange.isValid())
        return QJsonValue();
    const qint64 ms = QDateTime::currentDateTimeUtc().msecsTo(m_record->nextChange);
    // Rounds up to whole seconds: 1500 ms gives 2, 1 ms gives 1 and 0 gives 0, while a time
    // already past gives null.
    return ms < 0 ? QJsonValue() : QJsonValue(qint64((ms + 999) / 1000));
}

// "off" needs both the mode off and no firewall engaged, so a firewall left behind is still
// reported.
QString StatusReport::leakProtection() const
{
    if (!m_firewallEngaged && !m_leakOn)
        return QStringLiteral("off");
    return LeakProtectionCommand::firewallState(m_firewallEngaged, m_helperAvailable, up());
}

QJsonObject StatusReport::json() const
{
    const bool down = downForReason();
    // An unknown address is an empty string under "ip", while "ip_source" and the other optional
    // fields become null.
    return {
        {QStringLiteral("event"), QStringLiteral("status")},
        {QStringLiteral("status"), ConnectSession::statusName(m_status)},
        {QStringLiteral("code"), m_status},
        {QStringLiteral("ip"), ip()},
        {QStringLiteral("ip_source"), orNull(ipSource())},
        {QStringLiteral("backend"), m_backend},
        {QStringLiteral("profile"), m_profile},
        {QStringLiteral("server"), m_server},
        {QStringLiteral("line"), orNull(lineUsed())},
        {QStringLiteral("since"), sameTunnel() && m_record->since.isValid()
                                      ? QJsonValue(m_record->since.toString(Qt::ISODate))
                                      : QJsonValue()},
        {QStringLiteral("reason"),
         down ? QJsonValue(CliTunnelRecord::reasonName(m_record->reason)) : QJsonValue()},
        {QStringLiteral("reason_message"), down ? orNull(m_record->reasonMessage) : QJsonValue()},
        {QStringLiteral("leak_protection"), leakProtection()},
        {QStringLiteral("profile_error"), orNull(m_profileError)},
        {QStringLiteral("next_change_in"), nextChangeIn()}};
}

QString StatusReport::text() const
{
    // "invalid" is the state's name; a person reads what it means.
    QString text = m_status == VpnBackend::Invalid
                       ? QStringLiteral("status: no tunnel profile yet (%1)").arg(m_backend)
                       : QStringLiteral("status: %1 (%2)")
                             .arg(ConnectSession::statusName(m_status), m_backend);
    if (downForReason())
        text += QStringLiteral("\nwhy: %1 at %2")
                    .arg(m_record->reasonMessage,
                         m_record->since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!m_server.isEmpty())
        text += QStringLiteral("\nprofile: %1, server %2").arg(m_profile, m_server);
    // StatusCommand::print() has done its lookup by the time an address is missing here, so the
    // brackets hold why it failed.
    if (up())
        text += ip().isEmpty()
                    ? QStringLiteral("\npublic address: unknown (%1)").arg(m_lookupSource)
                    : QStringLiteral("\npublic address: %1").arg(ip());
    const QString leak = leakProtection();
    text += QStringLiteral("\nleak protection: %1").arg(leak);
    // Compares with the wording firewallState() returns; if that word changes there, this hint
    // disappears without an error.
    if (leak == QLatin1String("blocking"))
        text += QStringLiteral(" (no tunnel is up and nothing gets out; connect, or disconnect to "
                               "let traffic out)");
    if (!m_profileError.isEmpty())
        text += QStringLiteral("\nprofile unreadable: %1").arg(m_profileError);
    // isDouble() tells a countdown of 0, which is printed, from null, which is not.
    if (const QJsonValue nextIn = nextChangeIn(); nextIn.isDouble())
        text += QStringLiteral("\nnext change of address in %1 s").arg(qint64(nextIn.toDouble()));
    return text;
}

QString StatusReport::line() const
{
    QString text = m_status == VpnBackend::Invalid ? QStringLiteral("no tunnel profile yet")
                                                   : ConnectSession::statusName(m_status);
    if (!ip().isEmpty())
        text += QStringLiteral(": %1").arg(ip());
    if (!lineUsed().isEmpty())
        text += QStringLiteral(", line %1").arg(lineUsed());
    if (downForReason())
        text += QStringLiteral(" (%1)").arg(m_record->reasonMessage);
    return text + QStringLiteral("; leak protection %1").arg(leakProtection());
}

// Compares the derived answers and not the raw fields, so a change that no reader would see does
// not count. The countdown is left out on purpose: it differs at nearly every reading, and the
// watch would print a line each time.
bool StatusReport::differsFrom(const StatusReport &other) const
{
    // The reason counts just while the tunnel is down for it, the same condition under which
    // line() shows it.
    const auto reason = [](const StatusReport &r) {
        return r.downForReason() ? r.m_record->reason : CliTunnelRecord::Reason::None;
    };
    return m_status != other.m_status || ip() != other.ip() || lineUsed() != other.lineUsed() ||
           reason(*this) != reason(other) || leakProtection() != other.leakProtection();
}
