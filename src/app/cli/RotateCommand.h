// orvaneip-cli rotate: connects, then reconnects on a cycle like the automatic mode, holding
// each of COUNT public addresses for the cycle; ends with the tunnel up (or down when asked).
#pragma once

#include "app/cli/CliCommand.h"

#include <memory>

class ConnectSession;

class RotateCommand : public CliCommand
{
public:
    RotateCommand();
    // Has to be defined where ConnectSession is a complete type, since m_session deletes one and
    // this header has just the forward declaration. A default written inline here would not
    // compile in a file that includes this header alone.
    ~RotateCommand() override;

    QString name() const override { return QStringLiteral("rotate"); }
    QString synopsis() const override
    {
        // --cycle is the one option without brackets, so a run has to give it; the bars make
        // --line, --random and --pool alternatives to each other.
        return QStringLiteral(
            "--cycle SECONDS [--count K] [--line IP_NUM | --random | --pool POOL] "
            "[--avoid-last K] [--avoid-minutes T] [--jitter S] [--wait SECONDS] "
            "[--disconnect-after]");
    }
    QString summary() const override
    {
        return QStringLiteral(
            "changes the public address on a cycle: K addresses, each held S seconds");
    }
    QString details() const override
    {
        // The adjacent literals join into one string, so the user's lines break at each \n and not
        // where the source wraps: the first piece ends in the middle of the --count row. With
        // --cycle 60 and --jitter 5, the text promises cycles of 55 to 65 seconds.
        return QStringLiteral(
            "  --cycle SECONDS   how long each address is held; at least 10\n  --count K         "
            "how many addresses (default 1)\n  --line IP_NUM     reconnect to this line each cycle "
            "instead of random lines\n  --random          random lines (the default)\n  --pool "
            "POOL       where each cycle's line comes from: any (a random line), province:P,\n"
            "                    city:C (or city:P/C), favourites, lines:A,B,… (line addresses, "
            "in turn),\n                    fastest:C (the city's lines, the lowest delay "
            "first)\n  --avoid-last K    never take one of the last K addresses again (default "
            "1: not\n                    the same twice in a row)\n  --avoid-minutes T nor "
            "one held within the last T minutes (default 0: no limit)\n  --jitter S        each "
            "cycle lasts --cycle plus or minus up to S seconds\n  --wait SECONDS    how long "
            "each tunnel may take to come up (default 30)\n  --disconnect-after  take the "
            "tunnel down at the end (it stays up otherwise)\nEach address is printed when it "
            "is seen, and again with the time it was held. An\naddress the rule refuses is "
            "changed at once for the pool's next line (event\n\"refused\"); when no line of "
            "the pool brings an allowed one, the last is kept and\nthe rotation says so (event "
            "\"exhausted\") and goes on. The addresses seen are\nkept in the history "
            "('orvaneip-cli history'), which the rule reads.");
    }
    bool needsSession() const override { return true; }
    // From the first exchange on, each is bounded by --timeout and the tunnel by --wait.
    bool boundedByTimeout(const QStringList &) const override { return false; }
    // The arguments are ignored, so a run with --disconnect-after gets the same answer as one that
    // leaves the tunnel up.
    Keeping keeping(const QStringList &) const override { return Keeping::Must; }
    QString kept() const override
    {
        return QStringLiteral("the tunnel's profile and what status tells of it");
    }
    void run(CliContext &ctx, const QStringList &args) override;

private:
    // Owned by the command and destroyed with it at the latest.
    std::unique_ptr<ConnectSession> m_session;
};
