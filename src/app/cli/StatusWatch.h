// status --watch: the tunnel's state when it starts, then one line (or JSON object) for each
// change of the state, the public address, the line, why the tunnel went down, or leak
// protection, until it is interrupted or has printed as many as it was asked to.
#pragma once

#include "app/cli/StatusReport.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class CliContext;
class LeakProtection;

class StatusWatch : public QObject
{
    Q_OBJECT
public:
    // The firewall's helper tells no one of its changes; it is asked again this often, and at
    // every change of the tunnel and of the data directory.
    static constexpr int FirewallRereadMs = 10000;

    // count: the reports to print before the command ends (0: until it is interrupted).
    StatusWatch(CliContext &ctx, int count, QObject *parent = nullptr);
    ~StatusWatch() override;

    void start();

private:
    // Something may have changed: reads the state (once at a time, again when more came in
    // meanwhile) and prints what is new.
    void reread();
    void show(const StatusReport &report);

    CliContext &m_ctx;
    const int m_count;
    int m_printed = 0;
    std::unique_ptr<LeakProtection> m_protection;
    QFileSystemWatcher m_files; // the data directory: what other runs keep, the settings
    QTimer m_firewall;
    QList<int> m_announced; // states the backend announced since the last reading, in order
    bool m_reading = false;
    bool m_again = false;
    std::optional<StatusReport> m_last;
};
