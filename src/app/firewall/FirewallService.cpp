#include "FirewallService.h"

#include "FirewallRuleset.h"
#include "NftCommand.h"

#include <QDBusConnection>

namespace {

constexpr char NotAuthorized[] = "org.orvaneip.Firewall1.Error.NotAuthorized";
constexpr char InvalidArgument[] = "org.orvaneip.Firewall1.Error.InvalidArgument";
constexpr char NotEnabled[] = "org.orvaneip.Firewall1.Error.NotEnabled";
constexpr char Failed[] = "org.orvaneip.Firewall1.Error.Failed";

} // namespace

FirewallService::FirewallService(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus), m_polkit(bus)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(IdleExitMs);
    connect(&m_idle, &QTimer::timeout, this, &FirewallService::idle);
    m_idle.start();
}

void FirewallService::replyError(const QDBusMessage &call, const char *name, const QString &text)
{
    m_bus.send(call.createErrorReply(QString::fromLatin1(name), text));
}

void FirewallService::serve(
    std::function<void(const QDBusMessage &call, std::function<void()> finished)> work)
{
    // The reply is sent when the work is done; the caller waits for it, we do not.
    setDelayedReply(true);
    const QDBusMessage call = message();
    m_queue.push_back([this, call, work](std::function<void()> finished) {
        m_polkit.check(call.service(), [this, call, work, finished](bool allowed,
                                                                    const QString &why) {
            if (!allowed) {
                replyError(
                    call, NotAuthorized,
                    QStringLiteral("not authorised to change the leak protection: %1").arg(why));
                finished();
                return;
            }
            work(call, finished);
        });
    });
    if (!m_busy)
        next();
}

void FirewallService::next()
{
    m_idle.stop();
    if (m_queue.empty()) {
        m_busy = false;
        m_idle.start();
        return;
    }
    m_busy = true;
    Step step = std::move(m_queue.front());
    m_queue.pop_front();
    step([this] { QTimer::singleShot(0, this, &FirewallService::next); });
}

void FirewallService::Enable(const QStringList &servers, const QString &tunnel, bool allowLan)
{
    serve([this, servers, tunnel, allowLan](const QDBusMessage &call,
                                            std::function<void()> finished) {
        QString why;
        const auto request = FirewallRequest::parse(servers, tunnel, allowLan, &why);
        if (!request) {
            replyError(call, InvalidArgument, why);
            finished();
            return;
        }
        NftCommand::load(FirewallRuleset::enableScript(*request), this,
                         [this, call, finished](const QString &error) {
                             if (error.isEmpty())
                                 m_bus.send(call.createReply());
                             else
                                 replyError(call, Failed, error);
                             finished();
                         });
    });
}

void FirewallService::UpdateServers(const QStringList &servers)
{
    serve([this, servers](const QDBusMessage &call, std::function<void()> finished) {
        QString why;
        QStringList v4;
        QStringList v6;
        if (!FirewallRequest::parseServers(servers, &v4, &v6, &why)) {
            replyError(call, InvalidArgument, why);
            finished();
            return;
        }
        NftCommand::listTable(this, [this, call, finished, v4, v6](const QByteArray &json,
                                                                   const QString &error) {
            if (!error.isEmpty() || !FirewallRuleset::parseListing(json)) {
                replyError(call, error.isEmpty() ? NotEnabled : Failed,
                           error.isEmpty() ? QStringLiteral("leak protection is not on") : error);
                finished();
                return;
            }
            NftCommand::load(FirewallRuleset::updateServersScript(v4, v6), this,
                             [this, call, finished](const QString &e) {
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
    serve([this](const QDBusMessage &call, std::function<void()> finished) {
        NftCommand::load(FirewallRuleset::disableScript(), this,
                         [this, call, finished](const QString &error) {
                             if (error.isEmpty())
                                 m_bus.send(call.createReply());
                             else
                                 replyError(call, Failed, error);
                             finished();
                         });
    });
}

QVariantMap FirewallService::State()
{
    serve([this](const QDBusMessage &call, std::function<void()> finished) {
        NftCommand::listTable(
            this, [this, call, finished](const QByteArray &json, const QString &error) {
                if (!error.isEmpty()) {
                    replyError(call, Failed, error);
                    finished();
                    return;
                }
                const FirewallState state =
                    FirewallRuleset::parseListing(json).value_or(FirewallState());
                const QVariantMap map{
                    {QStringLiteral("enabled"), state.enabled},
                    {QStringLiteral("servers"), state.ikeServers},
                    {QStringLiteral("tunnel"), state.tunnel},
                    {QStringLiteral("allowLan"), state.allowLan},
                    {QStringLiteral("droppedPackets"), QVariant::fromValue(state.droppedPackets)}};
                m_bus.send(call.createReply(QVariant(map)));
                finished();
            });
    });
    return {};
}
