// orvaneip-cli info: which settings file, data directory, kept login and VPN backend this
// program uses, and why one of them cannot be used. Asks nobody and needs no settings.
#pragma once

#include "app/cli/CliCommand.h"

class InfoCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("info"); }
    QString synopsis() const override { return QString(); }
    QString summary() const override
    {
        return QStringLiteral(
            "the settings file, data directory, kept login and VPN backend in use");
    }
    bool needsService() const override { return false; }
    bool needsSettings() const override { return false; }
    Keeping keeping(const QStringList &) const override { return Keeping::Nothing; }
    void run(CliContext &ctx, const QStringList &args) override;
};
