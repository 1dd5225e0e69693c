#include "Client/TunnelChange.h"

#include "Client/ProfileWriter.h"
#include "VPN/VpnManager.h"

#include <QDebug>

namespace {

VpnConnection &connection()
{
    return VpnManager::sharedManager().connection();
}

TunnelChange::Failure failureOf(AccountCheck::Outcome outcome)
{
    switch (outcome) {
    case AccountCheck::Outcome::Allowed:
        break;
    case AccountCheck::Outcome::NotVip:
        return TunnelChange::Failure::NotVip;
    case AccountCheck::Outcome::SessionExpired:
        return TunnelChange::Failure::SessionExpired;
    case AccountCheck::Outcome::Refused:
        return TunnelChange::Failure::Refused;
    case AccountCheck::Outcome::NoAnswer:
        return TunnelChange::Failure::NoAnswer;
    }
    return TunnelChange::Failure::None;
}

} // namespace

TunnelChange::TunnelChange(LeakProtection &protection, QObject *parent)
    : QObject(parent), m_protection(protection), m_check(this)
{
    VpnManager &manager = VpnManager::sharedManager();
    connect(&manager, &VpnManager::statusChanged, this, &TunnelChange::statusChanged);
    connect(&manager, &VpnManager::problem, this, [this](const QString &message) {
        if (m_running)
            m_lastProblem = message;
    });
    connect(&manager, &VpnManager::tunnelReplaced, this, [this] {
        if (m_running && m_road == Road::Replace && m_waitingForUp)
            succeed();
    });
    connect(&manager, &VpnManager::replaceFailed, this, [this](const QString &why) {
        if (m_running && m_road == Road::Replace && m_waitingForUp)
            fail(Failure::NotUp, why);
    });
}

void TunnelChange::begin(const QString &server, bool fixed)
{
    cancel();
    m_running = true;
    m_server = server;
    m_fixed = fixed;
    m_road = Road::Start;
    m_waitingForDown = m_waitingForUp = m_negotiated = false;
    m_lastProblem.clear();
    m_protectedBefore = m_protection.engaged();
    m_from =
        connection().status() == VpnBackend::Connected ? connection().tunnelServer() : QString();
    // From no tunnel the table goes up first: from the connect on, nothing but the service
    // and the line gets out. From a tunnel that is up, the service is asked first: a refusal
    // leaves the profile (and the table) of the tunnel in use as they are.
    if (!m_from.isEmpty() && !m_fixed)
        m_steps = {Step::CheckAccount, Step::WriteProfile, Step::Protect, Step::BringUp};
    else if (m_fixed)
        m_steps = {Step::Protect, Step::WriteProfile, Step::BringUp};
    else
        m_steps = {Step::Protect, Step::WriteProfile, Step::CheckAccount, Step::BringUp};
    next();
}

void TunnelChange::next()
{
    if (m_steps.isEmpty())
        return;
    switch (m_steps.takeFirst()) {
    case Step::Protect:
        protect();
        break;
    case Step::WriteProfile:
        writeProfile();
        break;
    case Step::CheckAccount:
        checkAccount();
        break;
    case Step::BringUp:
        bringUp();
        break;
    }
}

void TunnelChange::cancel()
{
    ++m_attempt;
    m_check.cancel();
    m_running = false;
}

void TunnelChange::writeProfile()
{
    const quint64 attempt = m_attempt;
    auto written = [this, attempt](const QString &error) {
        if (!current(attempt))
            return;
        if (!error.isEmpty()) {
            fail(Failure::ProfileNotSaved, error);
            return;
        }
        next();
    };
    if (m_fixed)
        ProfileWriter::share().writeFixedProfile(written);
    else
        ProfileWriter::share().writeAccountProfile(m_server, written);
}

void TunnelChange::checkAccount()
{
    const quint64 attempt = m_attempt;
    m_check.ask([this, attempt](AccountCheck::Outcome outcome, const QString &detail) {
        if (!current(attempt))
            return;
        if (outcome != AccountCheck::Outcome::Allowed) {
            fail(failureOf(outcome), detail);
            return;
        }
        Q_EMIT allowed();
        next();
    });
}

void TunnelChange::protect()
{
    // The current line stays allowed until its tunnel is gone; the next one is let out now.
    QStringList servers;
    if (!m_from.isEmpty() && m_from != m_server)
        servers << m_from;
    servers << m_server;
    // Blocked without a tunnel, a lookup of the service's names could not get out.
    const bool canLookUp =
        !m_protection.engaged() || connection().status() == VpnBackend::Connected;
    const quint64 attempt = m_attempt;
    m_protection.protect(servers,
                         canLookUp ? LeakProtection::ServiceLookup::Now
                                   : LeakProtection::ServiceLookup::Kept,
                         [this, attempt](const LeakProtection::Result &r) {
                             if (!current(attempt))
                                 return;
                             if (r)
                                 fail(Failure::Protection, r.detail, r.failure);
                             else
                                 next();
                         });
}

void TunnelChange::bringUp()
{
    const VpnBackend::Status status = connection().status();
    if (status == VpnBackend::Connected && connection().canReplace()) {
        m_road = Road::Replace;
        m_waitingForUp = true;
        QString error;
        if (!connection().replace(&error))
            fail(Failure::StartRefused, error);
        return;
    }
    if (status == VpnBackend::Connected || status == VpnBackend::Reasserting) {
        // One tunnel at a time: the current one goes first; leak protection, when on, keeps
        // the gap shut, and the next start waits for the teardown to end.
        m_road = Road::StopThenStart;
        m_waitingForDown = true;
        connection().stop();
        return;
    }
    if (status == VpnBackend::Disconnecting) {
        m_waitingForDown = true;
        return;
    }
    // Also while a negotiation is under way (a second press): it goes on, and its end is
    // this change's.
    start();
}

void TunnelChange::start()
{
    m_waitingForDown = false;
    m_waitingForUp = true;
    QString error;
    if (!connection().start(&error))
        fail(Failure::StartRefused, error);
}

void TunnelChange::statusChanged(VpnBackend::Status status)
{
    if (!m_running)
        return;
    const bool down = status == VpnBackend::Disconnected || status == VpnBackend::Invalid;
    if (m_waitingForDown) {
        // Started from the event loop, not from inside the report of the teardown: everyone
        // hears of the down before the next negotiation begins.
        const quint64 attempt = m_attempt;
        if (down)
            QMetaObject::invokeMethod(
                this,
                [this, attempt] {
                    if (current(attempt) && m_waitingForDown)
                        start();
                },
                Qt::QueuedConnection);
        return;
    }
    if (!m_waitingForUp || m_road == Road::Replace)
        return;
    if (status == VpnBackend::Connecting)
        m_negotiated = true;
    else if (status == VpnBackend::Connected)
        succeed();
    else if (down)
        fail(Failure::NotUp, m_lastProblem);
}

void TunnelChange::succeed()
{
    Result result;
    result.road = m_road;
    result.negotiated = true;
    finish(result);
}

void TunnelChange::fail(Failure failure, const QString &detail, LeakProtection::Failure protection)
{
    Result result;
    result.failure = failure;
    result.detail = detail;
    result.protection = protection;
    result.road = m_road;
    result.negotiated = m_negotiated || m_road == Road::Replace;
    const VpnBackend::Status status = connection().status();
    const bool tunnelUp = status == VpnBackend::Connected || status == VpnBackend::Reasserting;
    // A connect that brought no tunnel lets go of a table it put up itself, before it says so
    // (a caller may end the process on the answer). A table that held before (after a drop, a
    // failed change) keeps holding.
    if (tunnelUp || m_protectedBefore || !m_protection.engaged()) {
        finish(result);
        return;
    }
    const quint64 attempt = m_attempt;
    m_protection.release([this, attempt, result](const LeakProtection::Result &r) {
        if (r)
            qWarning().noquote() << "leak protection could not let go:" << r.detail;
        if (current(attempt))
            finish(result);
    });
}

void TunnelChange::finish(const Result &result)
{
    m_waitingForDown = m_waitingForUp = false;
    if (result.failure == Failure::None) {
        // Up: said at once, while the status that brought it is being heard.
        m_running = false;
        Q_EMIT finished(result);
        return;
    }
    // A failure is said from the event loop: whoever follows the status hears the last one
    // (the tunnel's end) first, and the change counts as running until it has said so.
    const quint64 attempt = m_attempt;
    QMetaObject::invokeMethod(
        this,
        [this, attempt, result] {
            if (!current(attempt))
                return;
            m_running = false;
            Q_EMIT finished(result);
        },
        Qt::QueuedConnection);
}
