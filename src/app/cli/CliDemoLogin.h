// Which demo account the command line is logged in as. The demo's service lives only as long
// as one run, so a demo login is kept as the account's name in the demo's data directory and
// made again each run with the account's known password; no password is written anywhere.
#pragma once

#include <QString>

#include <optional>

class CliDemoLogin
{
public:
    // The account the demo starts logged in as.
    static QString defaultAccount();
    // The account of the last demo login (the default before any), nothing after a logout.
    static std::optional<QString> storedAccount();
    // Keeps the account of a login, or forgets it; false with why (naming the file) when the
    // file cannot be written.
    static bool store(const QString &username, QString *why = nullptr);
    static bool clear(QString *why = nullptr);
    // The password of a demo account, nothing for any other name.
    static std::optional<QString> passwordOf(const QString &username);
};
