// orvaneip-cli login: logs in and shows the account the session belongs to.
#pragma once

#include "app/cli/CliCommand.h"

// The login is done before run() starts; run() stores the session that exists by then and prints
// the account.
class LoginCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("login"); }
    QString synopsis() const override { return QStringLiteral(""); }
    QString summary() const override
    {
        return QStringLiteral("logs in and keeps the login for later commands");
    }
    QString details() const override
    {
        return QStringLiteral(
            "The password comes from standard input (--password-stdin) or ORVANEIP_PASSWORD; the "
            "account\nfrom --user NAME, else the one of the last login. No password is stored: the "
            "service's\nsession is kept in a file only you can read under $XDG_RUNTIME_DIR, which "
            "lasts until your\nlast login session on this machine ends. Run 'login' again to renew "
            "it.");
    }
    // run() reads the current session instead of logging in, so this must stay true or it would
    // have nothing to store.
    bool needsSession() const override { return true; }
    // Storing the login is the purpose here: run() ends with an error when it cannot, even though
    // the login itself succeeded.
    Keeping keeping(const QStringList &) const override { return Keeping::Must; }
    QString kept() const override { return QStringLiteral("the account's files"); }
    void run(CliContext &ctx, const QStringList &args) override;
};
