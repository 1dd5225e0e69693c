// orvaneip-cli disconnect: takes the tunnel down, waits until it is, and lets leak protection
// go.
#pragma once

#include "app/cli/CliCommand.h"

#include <QObject>
#include <QTimer>

#include <memory>

class LeakProtection;

class DisconnectCommand : public CliCommand
{
public:
    // How long the teardown may take before the command gives up.
    static constexpr int WaitMs = 15000;

    DisconnectCommand();
    ~DisconnectCommand() override;

    QString name() const override { return QStringLiteral("disconnect"); }
    QString synopsis() const override { return QString(); }
    QString summary() const override { return QStringLiteral("takes the tunnel down"); }
    bool needsService() const override { return false; }
    // It takes the tunnel down whatever the data directory is like, and then says what it
    // could not keep.
    Keeping keeping(const QStringList &) const override { return Keeping::Nothing; }
    void run(CliContext &ctx, const QStringList &args) override;

private:
    std::unique_ptr<QObject> m_guard; // owns the observations of this run
    std::unique_ptr<LeakProtection> m_protection;
};
