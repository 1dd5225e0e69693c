// orvaneip-cli register: registers an account with the password given on stdin or in
// ORVANEIP_PASSWORD.
#pragma once

#include "app/cli/CliCommand.h"

// Describes the register command to the command line. It needs no session, takes the user name as
// its operand and names the password's sources in its summary. What it keeps, the name for the
// next login, is classed as a help.
class RegisterCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("register"); }
    QString synopsis() const override { return QStringLiteral("USER"); }
    QString summary() const override
    {
        return QStringLiteral(
            "registers an account (the password on standard input or in ORVANEIP_PASSWORD)");
    }
    bool needsSession() const override { return false; }
    Keeping keeping(const QStringList &) const override { return Keeping::Helps; }
    QString kept() const override
    {
        return QStringLiteral("the account name the next login takes");
    }
    void run(CliContext &ctx, const QStringList &args) override;
};
