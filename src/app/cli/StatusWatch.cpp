#include "app/cli/StatusWatch.h"

#include "Firewall/LeakProtection.h"
#include "Platform/DataDirectory.h"
#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"
#include "app/cli/StatusCommand.h"

StatusWatch::StatusWatch(CliContext &ctx, int count, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_count(count), m_protection(std::make_unique<LeakProtection>())
{}

StatusWatch::~StatusWatch() = default;

void StatusWatch::start()
{
    // Each state the backend announces is reported, also one that has passed by the time the
    // rest is read.
    connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, this,
            [this](VpnBackend::Status status) {
                m_announced << int(status);
                reread();
            });
    // Another run's connect or disconnect keeps what it saw there (the address, why the
    // tunnel went down), and leak protection's choice lives there too.
    m_files.addPath(DataDirectory::path());
    connect(&m_files, &QFileSystemWatcher::directoryChanged, this, &StatusWatch::reread);
    connect(&m_firewall, &QTimer::timeout, this, &StatusWatch::reread);
    m_firewall.start(FirewallRereadMs);
    reread();
}

void StatusWatch::reread()
{
    if (m_ctx.finished())
        return;
    if (m_reading) {
        m_again = true;
        return;
    }
    m_reading = true;
    m_again = false;
    const QList<int> announced = std::exchange(m_announced, {});
    StatusReport::read(*m_protection, [this, announced](const StatusReport &now) {
        m_reading = false;
        for (const int status : announced)
            show(now.withStatus(status));
        // A state announced while this was read comes next, in its turn.
        if (m_announced.isEmpty())
            show(now);
        if (m_again || !m_announced.isEmpty())
            reread();
    });
}

void StatusWatch::show(const StatusReport &report)
{
    if (m_ctx.finished() || (m_last && !report.differsFrom(*m_last)))
        return;
    m_last = report;
    m_ctx.print(report.line(), report.json());
    if (m_count > 0 && ++m_printed >= m_count)
        m_ctx.finish(StatusCommand::exitCodeOf(report.status()));
}
