// orvaneip-cli leak-protection on|off|status: switches leak protection and tells whether the
// firewall holds, what it lets through and how much it stopped.
#pragma once

#include "Firewall/LeakProtection.h"
#include "app/cli/CliCommand.h"

#include <memory>

class LeakProtectionCommand : public CliCommand
{
public:
    LeakProtectionCommand();
    ~LeakProtectionCommand() override;

    QString name() const override { return QStringLiteral("leak-protection"); }
    QString synopsis() const override
    {
        return QStringLiteral("on [--lan|--no-lan] | off | status");
    }
    QString summary() const override
    {
        return QStringLiteral("blocks all traffic outside the tunnel while connected, or shows it");
    }
    QString details() const override
    {
        return QStringLiteral(
            "  on          hold everything but the tunnel from the next connect until disconnect,\n"
            "              through every reconnect of a rotation and after a drop\n"
            "  --lan       the local network stays reachable (the default)\n"
            "  --no-lan    nothing but the tunnel, not even the local network\n"
            "  off         no firewall; one that holds now is taken away\n"
            "  status      whether the firewall holds (protecting: with the tunnel up; blocking:\n"
            "              no tunnel, nothing gets out), what it allows and what it dropped\n"
            "The firewall is held by orvaneip-firewall, a system service that asks polkit.");
    }
    bool needsService() const override { return false; }
    // on and off keep the choice; status only reads it.
    Keeping keeping(const QStringList &args) const override
    {
        const QString action = args.value(0);
        return action == QLatin1String("on") || action == QLatin1String("off") ? Keeping::Must
                                                                               : Keeping::Reads;
    }
    QString kept() const override { return QStringLiteral("the choice"); }
    void run(CliContext &ctx, const QStringList &args) override;

    // The firewall's state as this command and status print it: "protecting" (the tunnel is
    // up), "blocking" (no tunnel, nothing gets out), "inactive" or "unavailable" (no helper).
    static QString firewallState(bool engaged, bool helperAvailable, bool tunnelUp);
    // Why a connect was refused for leak protection's sake, with the two ways out.
    static QString failureMessage(LeakProtection::Failure failure, const QString &detail);

private:
    void report(CliContext &ctx, int exitCode);

    std::unique_ptr<LeakProtection> m_protection;
};
