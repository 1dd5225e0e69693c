#include "app/cli/ConnectSession.h"

#include "Platform/NotificationCenter.h"
#include "Platform/ServiceSettings.h"
#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"

#include <QJsonObject>

ConnectSession::ConnectSession(CliContext &ctx, Options options, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_options(std::move(options))
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        end(CliContext::Transport,
            QStringLiteral("the tunnel did not come up within %1 s").arg(m_options.waitSeconds));
    });
}

ConnectSession::~ConnectSession()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString ConnectSession::statusName(int status)
{
    static const char *const names[] = {"invalid",   "disconnected", "connecting",
                                        "connected", "reasserting",  "disconnecting"};
    return status >= 0 && status <= 5 ? QString::fromLatin1(names[status]) : QStringLiteral("?");
}

bool ConnectSession::parse(const QStringList &args, bool rotate, Options *options, QString *error)
{
    bool haveCycle = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto number = [&](int minimum, int *out) {
            bool ok = false;
            const int v = i + 1 < args.size() ? args.at(i + 1).toInt(&ok) : 0;
            if (!ok || v < minimum) {
                *error = QStringLiteral("%1 needs a number of at least %2").arg(a).arg(minimum);
                return false;
            }
            ++i;
            *out = v;
            return true;
        };
        if (a == QLatin1String("--line")) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty()) {
                *error = QStringLiteral("--line needs a line's address (ip_num)");
                return false;
            }
            options->line = args.at(++i);
        } else if (a == QLatin1String("--random")) {
            options->line = QString();
        } else if (!rotate && a == QLatin1String("--fixed")) {
            options->fixed = true;
        } else if (a == QLatin1String("--wait")) {
            if (!number(1, &options->waitSeconds))
                return false;
        } else if (rotate && a == QLatin1String("--cycle")) {
            int seconds = 0;
            if (!number(1, &seconds))
                return false;
            options->cycleSeconds = seconds;
            haveCycle = true;
        } else if (rotate && a == QLatin1String("--count")) {
            if (!number(1, &options->count))
                return false;
        } else {
            *error = QStringLiteral("unknown argument \"%1\"").arg(a);
            return false;
        }
    }
    if (options->fixed && options->line) {
        *error = QStringLiteral("--fixed connects to the fixed server; it takes no line");
        return false;
    }
    if (rotate && !haveCycle) {
        *error = QStringLiteral("rotate needs --cycle SECONDS");
        return false;
    }
    return true;
}

void ConnectSession::start()
{
    VpnManager &manager = VpnManager::sharedManager();
    if (!manager.backend()) {
        m_ctx.usageError(manager.backendError());
        return;
    }
    m_cycle.setLineOverride(m_options.line);
    m_cycle.setCycleOverride(m_options.cycleSeconds);

    connect(&manager, &VpnManager::problem, this, [this](const QString &message) {
        m_lastProblem = message;
        // A backend that cannot even start the negotiation will not report any status.
        if (!m_connecting &&
            VpnManager::sharedManager().connection().status() != VpnBackend::Connecting)
            end(CliContext::Transport, message);
    });
    connect(&m_cycle, &ConnectionCycle::publicAddressChanged, this,
            [this](const QString &ip, const QString &province, const QString &city,
                   const QString &) { addressKnown(ip, province, city); });
    connect(&m_cycle, &ConnectionCycle::publicAddressFailed, this,
            [this](const QString &description) {
                m_ctx.info(QStringLiteral("public address unknown: %1").arg(description));
                addressKnown(QString(), QString(), QString());
            });
    connect(&m_cycle, &ConnectionCycle::lineButtonTitleChanged, this,
            [this](const QString &t) { m_ctx.info(QStringLiteral("line: %1").arg(t)); });
    connect(&m_cycle, &ConnectionCycle::connectRequested, this, [this](const QString &address) {
        m_ctx.info(address.isEmpty() ? QStringLiteral("asking the service for a random line")
                                     : QStringLiteral("connecting to %1").arg(address));
        armWait();
    });
    connect(&m_cycle, &ConnectionCycle::notVip, this, [this] {
        refused(QStringLiteral("1"),
                QStringLiteral("the account may not connect (no super VIP rights)"));
    });
    connect(&m_cycle, &ConnectionCycle::sessionExpired, this, [this] {
        refused(QStringLiteral("timeout"), QStringLiteral("登录已过期，请重新登录"));
    });
    connect(&m_cycle, &ConnectionCycle::connectFailed, this,
            [this](const QString &msg) { refused(QString(), msg); });

    m_cycle.start();
    // Observed after the cycle, so its reading of the status is known here.
    NotificationCenter::defaultCenter().addObserver(
        this, VpnManager::StatusDidChangeNotification,
        [this](const QVariantMap &) { statusChanged(); });
    // A new process learns first whether a tunnel is up already.
    manager.refreshStatus([this] {
        if (m_ctx.finished())
            return;
        const auto status = VpnManager::sharedManager().connection().status();
        m_ctx.info(QStringLiteral("status: %1").arg(statusName(status)));
        armWait();
        if (status != VpnBackend::Connected && m_options.fixed) {
            m_ctx.info(QStringLiteral("connecting to the fixed server %1")
                           .arg(ServiceSettings::current().fixedServerAddress));
            m_cycle.connect();
        } else if (status != VpnBackend::Connected) {
            m_cycle.connectIP();
        } else if (m_options.cycleSeconds) {
            // Already up: the rotation starts with its first reconnect.
            m_cycle.reConnect();
        } else {
            m_ctx.info(QStringLiteral("already connected; disconnect first to change the line"));
            m_cycle.setGetIP();
        }
    });
}

void ConnectSession::refused(const QString &serviceCode, const QString &msg)
{
    if (!m_ctx.json) {
        m_ctx.refuse(serviceCode, msg);
        return;
    }
    // Like every line of this command, the refusal tells the tunnel's state and address; the
    // service's own code goes beside the status code of the other lines.
    const auto status = VpnManager::sharedManager().connection().status();
    m_ctx.printJson(
        {{QStringLiteral("status"), statusName(status)},
         {QStringLiteral("code"), int(status)},
         {QStringLiteral("ip"), status == VpnBackend::Connected ? m_cycle.currentIp() : QString()},
         {QStringLiteral("service_code"), serviceCode},
         {QStringLiteral("msg"), msg}});
    m_ctx.finish(CliContext::Refused);
}

void ConnectSession::armWait()
{
    m_wait.start(m_options.waitSeconds * 1000);
}

void ConnectSession::statusChanged()
{
    if (m_ctx.finished())
        return;
    const auto status = VpnManager::sharedManager().connection().status();
    m_ctx.print(QStringLiteral("status: %1").arg(statusName(status)),
                {{QStringLiteral("status"), statusName(status)},
                 {QStringLiteral("code"), int(status)},
                 {QStringLiteral("ip"), QString()}});
    if (status == VpnBackend::Connecting)
        m_connecting = true;
    if (m_ending) {
        if (status == VpnBackend::Disconnected || status == VpnBackend::Invalid)
            m_ctx.finish(m_exitCode);
        return;
    }
    if (status == VpnBackend::Disconnected && m_connecting && !m_cycle.isReconnect() &&
        m_cycle.display() == ConnectionCycle::Display::Idle) {
        // The negotiation ended without a tunnel (refused credentials, server gone).
        m_wait.stop();
        const QString why =
            m_lastProblem.isEmpty() ? QStringLiteral("the tunnel went down") : m_lastProblem;
        if (m_ctx.json)
            m_ctx.printJson({{QStringLiteral("status"), statusName(status)},
                             {QStringLiteral("ip"), QString()},
                             {QStringLiteral("error"), why}});
        else
            m_ctx.info(QStringLiteral("error: %1").arg(why));
        m_ctx.finish(CliContext::Refused);
    }
    if (status == VpnBackend::Connected)
        m_wait.stop();
}

void ConnectSession::addressKnown(const QString &ip, const QString &province, const QString &city)
{
    if (m_ctx.finished() || m_ending)
        return;
    ++m_connections;
    QJsonObject line{{QStringLiteral("status"), QStringLiteral("connected")},
                     {QStringLiteral("ip"), ip},
                     {QStringLiteral("province"), province},
                     {QStringLiteral("city"), city}};
    QString text = ip.isEmpty() ? QStringLiteral("connected, public address unknown")
                                : QStringLiteral("connected: %1 (%2 %3)").arg(ip, province, city);
    if (m_options.cycleSeconds) {
        line.insert(QStringLiteral("cycle"), m_connections);
        text = QStringLiteral("cycle %1: ").arg(m_connections) + text;
    }
    m_ctx.print(text, line);
    if (!m_options.cycleSeconds) {
        // connect leaves the tunnel up, as quitting the application does.
        m_ctx.finish(ip.isEmpty() ? CliContext::Transport : CliContext::Success);
        return;
    }
    if (m_connections >= m_options.count)
        end(CliContext::Success);
    else
        m_wait.start((m_cycle.cycleSeconds() + m_options.waitSeconds) * 1000);
}

void ConnectSession::end(int exitCode, const QString &message)
{
    if (m_ctx.finished() || m_ending)
        return;
    m_wait.stop();
    m_cycle.stopCycle();
    if (!message.isEmpty()) {
        if (m_ctx.json)
            m_ctx.printJson({{QStringLiteral("status"),
                              statusName(VpnManager::sharedManager().connection().status())},
                             {QStringLiteral("ip"), m_cycle.currentIp()},
                             {QStringLiteral("error"), message}});
        else
            m_ctx.info(QStringLiteral("error: %1").arg(message));
    }
    const auto status = VpnManager::sharedManager().connection().status();
    if (status == VpnBackend::Disconnected || status == VpnBackend::Invalid) {
        m_ctx.finish(exitCode);
        return;
    }
    // Bring the tunnel down and finish once it is.
    m_ending = true;
    m_exitCode = exitCode;
    VpnManager::sharedManager().connection().stopVPNTunnel();
    QTimer::singleShot(15000, this, [this] { m_ctx.finish(m_exitCode); });
}
