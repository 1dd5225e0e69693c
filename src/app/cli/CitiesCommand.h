// orvaneip-cli cities: lists the cities of a province that have lines.
#pragma once

#include "app/cli/CliCommand.h"

class CitiesCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("cities"); }
    QString synopsis() const override { return QStringLiteral("PROVINCE"); }
    QString summary() const override
    {
        return QStringLiteral("the cities of a province that have lines");
    }
    bool needsSession() const override { return false; }
    // With Helps, an unwritable data directory only brings a note from checkDataDirectory(), and
    // the cities are still listed.
    Keeping keeping(const QStringList &) const override { return Keeping::Helps; }
    // Completes the note "… are not kept", so it has to be a plural phrase without a full stop.
    QString kept() const override { return QStringLiteral("the names shell completion offers"); }
    void run(CliContext &ctx, const QStringList &args) override;
};
