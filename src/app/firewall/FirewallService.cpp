/*
 * Answers the bus calls that switch, change and report the leak protection, running one nft job at
 * a time. Each call is admitted with a delayed reply, gets its caller's uid looked up, is
 * authorised against the table's owner, and then waits in a queue until next() runs its work. The
 * work sends the reply and must call finished() on every path, since only that clears the busy
 * flag and lets the queue go on. m_pending records the unfinished calls per connection, for the
 * limit and for callers that leave, and an idle timer runs only when nothing is pending, queued or
 * busy.
 */
#include "FirewallService.h"

#include "FirewallRuleset.h"
#include "NftCommand.h"

#include <QDBusConnection>

#include <algorithm>
#include <utility>

namespace {

constexpr char NotAuthorized[] = "org.orvaneip.Firewall1.Error.NotAuthorized";
constexpr char InvalidArgument[] = "org.orvaneip.Firewall1.Error.InvalidArgument";
constexpr char NotEnabled[] = "org.orvaneip.Firewall1.Error.NotEnabled";
constexpr char LimitsExceeded[] = "org.orvaneip.Firewall1.Error.LimitsExceeded";
constexpr char Failed[] = "org.orvaneip.Firewall1.Error.Failed";

} // namespace

// Reading the owner comes last, when the watcher and the timer are set up. The idle timer is not
// started here; the first updateIdle() that finds nothing to do starts it.
FirewallService::FirewallService(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus), m_polkit(bus), m_callers()
{
    m_callers.setConnection(bus);
    m_callers.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&m_callers, &QDBusServiceWatcher::serviceUnregistered, this,
            &FirewallService::callerLeft);
    m_idle.setSingleShot(true);
    m_idle.setInterval(IdleExitMs);
    connect(&m_idle, &QTimer::timeout, this, &FirewallService::idle);
    readOwner();
}

// Works from the stored message, because the replies go out long after the bus slot has returned,
// when the object's own call context no longer applies.
void FirewallService::replyError(const QDBusMessage &call, const char *name, const QString &text)
{
    m_bus.send(call.createErrorReply(QString::fromLatin1(name), text));
}

void FirewallService::updateIdle()
{
    // A timer already running is left alone, so repeated calls to updateIdle() do not push the
    // exit back; new work stops it, and the full interval starts again afterwards.
    if (m_busy || !m_pending.isEmpty() || !m_queue.empty())
        m_idle.stop();
    else if (!m_idle.isActive())
        m_idle.start();
}

void FirewallService::readOwner()
{
    // Who put up a table an earlier run of the helper left: every decision needs it.
    m_busy = true;
    NftCommand::listTable(this, [this](const QByteArray &json, const QString &) {
        const auto state = FirewallRuleset::parseListing(json);
        m_owner = state ? state->owner : std::nullopt;
        m_ownerKnown = true;
        // The list is emptied before the loop, so nothing that authorise() sets off can change the
        // vector being walked. Calls queued here wait for next() below, as m_busy is still set.
        for (const CallPtr &call : std::exchange(m_awaitingOwner, {}))
            authorise(call);
        m_busy = false;
        next();
    });
}

void FirewallService::setOwner(std::optional<uint> owner)
{
    // Only a real change moves the generation. When user 1000 enables again over a table of their
    // own, the calls already authorised in the queue stay valid.
    if (owner != m_owner)
        ++m_ownerGeneration;
    m_owner = owner;
}

void FirewallService::admit(Change change, Work work)
{
    // The reply is sent when the work is done; the caller waits for it, we do not.
    setDelayedReply(true);
    auto call = std::make_shared<Call>();
    // message() belongs to the bus call being handled now, so it is copied into the Call for the
    // later steps.
    call->message = message();
    call->change = change;
    call->work = std::move(work);
    const QString sender = call->message.service();
    // This creates the sender's entry if there is none, and it is filled below. The reference must
    // not be used after anything that may change m_pending.
    std::vector<CallPtr> &mine = m_pending[sender];
    if (int(mine.size()) >= MaximumPendingPerSender) {
        replyError(call->message, LimitsExceeded,
                   QStringLiteral("%1 calls of this connection are waiting already")
                       .arg(MaximumPendingPerSender));
        return;
    }
    // The connection is watched from its first pending call until release() drops the last one or
    // callerLeft() ends them all.
    if (mine.empty())
        m_callers.addWatchedService(sender);
    mine.push_back(call);
    updateIdle();
    // The uid comes back later, when the caller may be gone, so the call is looked up in m_pending
    // again before anything is done with it.
    m_polkit.callerUid(sender, [this, call](std::optional<uint> uid, const QString &why) {
        const auto mine = m_pending.constFind(call->message.service());
        if (mine == m_pending.cend() || std::find(mine->begin(), mine->end(), call) == mine->end())
            return; // the caller left meanwhile
        if (!uid) {
            replyError(call->message, NotAuthorized, why);
            release(call);
            return;
        }
        call->uid = *uid;
        if (m_ownerKnown)
            authorise(call);
        else
            m_awaitingOwner.push_back(call);
    });
}

void FirewallService::authorise(const CallPtr &call)
{
    // Remembers which owner this decision was made against; next() compares it before running the
    // work.
    call->ownerGeneration = m_ownerGeneration;
    // Without an owner every caller counts as own. With owner 1000, Enable from 1001 needs
    // OverrideAction, from 1000 only EnableAction, and State from either uses EnableAction.
    const bool own = !m_owner || *m_owner == call->uid;
    // Root is the administrator polkit would ask for; the user who put the table up may take
    // it down again without being asked, so a disconnect never waits for a dialog.
    if (call->uid == 0 || (call->change == Change::Disable && m_owner && own)) {
        enqueue(call);
        return;
    }
    const char *action = own || call->change == Change::Read ? PolkitAuthority::EnableAction
                                                             : PolkitAuthority::OverrideAction;
    // Reading asks nobody anything: a status query never brings up a dialog.
    const bool interactive = call->change != Change::Read;
    // The id is kept so that callerLeft() can cancel a check still running; the callback sets it
    // back to 0, which means there is nothing to cancel.
    call->checkId = m_polkit.check(
        call->message.service(), action, interactive,
        [this, call](bool allowed, const QString &why) {
            call->checkId = 0;
            if (!allowed) {
                replyError(
                    call->message, NotAuthorized,
                    QStringLiteral("not authorised to change the leak protection: %1").arg(why));
                release(call);
                return;
            }
            enqueue(call);
        });
}

void FirewallService::enqueue(const CallPtr &call)
{
    // The queue holds calls in the order their authorisation ended, not the order they arrived: a
    // call waiting for a dialog can be overtaken by one that needs none.
    m_queue.push_back(call);
    if (!m_busy)
        next();
}

void FirewallService::next()
{
    while (!m_busy && !m_queue.empty()) {
        const CallPtr call = std::move(m_queue.front());
        m_queue.pop_front();
        // Authorised against an owner that has changed since: decided again.
        if (call->ownerGeneration != m_ownerGeneration && call->uid != 0) {
            authorise(call);
            continue;
        }
        // Set before the work starts, because work that refuses its arguments calls finished()
        // before returning; the loop then simply takes the next call.
        m_busy = true;
        call->work(call->message, call->uid, [this, call] {
            // Released while still busy, so updateIdle() cannot start the timer between two jobs.
            // The next round is posted to the event loop rather than run inside the callback of
            // the job that just ended.
            release(call);
            m_busy = false;
            QTimer::singleShot(0, this, &FirewallService::next);
        });
    }
    updateIdle();
}

void FirewallService::release(const CallPtr &call)
{
    // A missing entry is normal here: callerLeft() has removed it while the work was still queued
    // or running.
    const QString sender = call->message.service();
    const auto it = m_pending.find(sender);
    if (it == m_pending.end())
        return;
    it->erase(std::remove(it->begin(), it->end(), call), it->end());
    if (it->empty()) {
        m_pending.erase(it);
        m_callers.removeWatchedService(sender);
    }
    updateIdle();
}

void FirewallService::callerLeft(const QString &sender)
{
    // Its checks end here, and polkit closes the dialog it may show. Authorised work already
    // queued still runs: the caller asked for it.
    const std::vector<CallPtr> calls = m_pending.take(sender);
    m_callers.removeWatchedService(sender);
    for (const CallPtr &call : calls) {
        if (call->checkId) {
            m_polkit.cancel(call->checkId);
            call->checkId = 0;
        }
        m_awaitingOwner.erase(std::remove(m_awaitingOwner.begin(), m_awaitingOwner.end(), call),
                              m_awaitingOwner.end());
    }
    updateIdle();
}

bool FirewallService::refuseOversized(const QStringList &servers,
                                      const QList<FirewallEndpoint> &services)
{
    // Exactly MaximumServers entries in either list still pass. The bus call is still being
    // handled here, so the direct error reply can be used.
    if (servers.size() <= FirewallRequest::MaximumServers &&
        services.size() <= FirewallRequest::MaximumServers)
        return false;
    // Refused at once: such a call is neither authorised nor queued with its arguments.
    sendErrorReply(QLatin1String(InvalidArgument),
                   QStringLiteral("too many IKE servers or service endpoints: %1 and %2 (at most "
                                  "%3 each)")
                       .arg(servers.size())
                       .arg(services.size())
                       .arg(FirewallRequest::MaximumServers));
    return true;
}

void FirewallService::Enable(const QStringList &servers, const QList<FirewallEndpoint> &services,
                             const QString &tunnel, bool allowLan)
{
    if (refuseOversized(servers, services))
        return;
    // The arguments are captured by value, as the work may run long after this slot has returned.
    admit(Change::Enable, [this, servers, services, tunnel, allowLan](const QDBusMessage &call,
                                                                      uint uid, Finished finished) {
        QString why;
        // The arguments are checked only when the work runs, after authorisation; a refusal ends
        // the job without touching the table.
        const auto request = FirewallRequest::parse(servers, services, tunnel, allowLan, &why);
        if (!request) {
            replyError(call, InvalidArgument, why);
            finished();
            return;
        }
        NftCommand::load(FirewallRuleset::enableScript(*request, uid), this,
                         [this, call, uid, finished](const QString &error) {
                             if (error.isEmpty()) {
                                 // The owner changes only after nft has accepted the script, and
                                 // before finished(), so that the calls still queued are compared
                                 // with the new owner.
                                 setOwner(uid);
                                 m_bus.send(call.createReply());
                             } else {
                                 replyError(call, Failed, error);
                             }
                             finished();
                         });
    });
}

void FirewallService::UpdateAllowed(const QStringList &servers,
                                    const QList<FirewallEndpoint> &services)
{
    if (refuseOversized(servers, services))
        return;
    admit(Change::Update, [this, servers, services](const QDBusMessage &call, uint uid,
                                                    Finished finished) {
        QString why;
        const auto allowed = FirewallRequest::parseAllowed(servers, services, &why);
        if (!allowed) {
            replyError(call, InvalidArgument, why);
            finished();
            return;
        }
        // The table is listed first because its presence and its sets decide which script is
        // right.
        NftCommand::listTable(this, [this, call, uid, finished, allowed](const QByteArray &json,
                                                                         const QString &error) {
            const auto listed = FirewallRuleset::parseListing(json);
            // The two failures differ. If the listing itself failed, the owner is kept and the
            // reply is Failed; if it worked but holds no table of ours, the remembered owner is
            // out of date and is cleared, and the reply is NotEnabled.
            if (!error.isEmpty() || !listed) {
                if (error.isEmpty())
                    setOwner(std::nullopt);
                replyError(call, error.isEmpty() ? NotEnabled : Failed,
                           error.isEmpty() ? QStringLiteral("leak protection is not on") : error);
                finished();
                return;
            }
            // A table of an older helper has no sets for the service: replaced whole, with
            // the device and LAN choice it holds.
            const QByteArray script =
                listed->withoutServiceSets
                    ? FirewallRuleset::enableScript({*allowed, listed->tunnel, listed->allowLan},
                                                    listed->owner.value_or(uid))
                    : FirewallRuleset::updateAllowedScript(*allowed);
            NftCommand::load(script, this, [this, call, finished](const QString &e) {
                if (e.isEmpty())
                    m_bus.send(call.createReply());
                else
                    replyError(call, Failed, e);
                finished();
            });
        });
    });
}

void FirewallService::Disable()
{
    // There is nothing to parse, and the script also succeeds without a table, so disabling twice
    // is answered as a success both times.
    admit(Change::Disable, [this](const QDBusMessage &call, uint, Finished finished) {
        NftCommand::load(FirewallRuleset::disableScript(), this,
                         [this, call, finished](const QString &error) {
                             if (error.isEmpty()) {
                                 // With no owner left, the next user to enable needs only
                                 // EnableAction, whoever had the table before.
                                 setOwner(std::nullopt);
                                 m_bus.send(call.createReply());
                             } else {
                                 replyError(call, Failed, error);
                             }
                             finished();
                         });
    });
}

// The empty map returned at the end is not sent, because admit() has marked the reply as delayed;
// the real answer goes out from the work below.
QVariantMap FirewallService::State()
{
    admit(Change::Read, [this](const QDBusMessage &call, uint, Finished finished) {
        NftCommand::listTable(
            this, [this, call, finished](const QByteArray &json, const QString &error) {
                if (!error.isEmpty()) {
                    replyError(call, Failed, error);
                    finished();
                    return;
                }
                // A listing without our table is no error: the default state reports enabled as
                // false, with empty lists and a count of 0.
                const FirewallState state =
                    FirewallRuleset::parseListing(json).value_or(FirewallState());
                const QVariantMap map{
                    {QStringLiteral("enabled"), state.enabled},
                    {QStringLiteral("servers"), state.ikeServers},
                    {QStringLiteral("services"), QVariant::fromValue(state.services)},
                    {QStringLiteral("tunnel"), state.tunnel},
                    {QStringLiteral("allowLan"), state.allowLan},
                    {QStringLiteral("droppedPackets"), QVariant::fromValue(state.droppedPackets)}};
                m_bus.send(call.createReply(QVariant(map)));
                finished();
            });
    });
    return {};
}
