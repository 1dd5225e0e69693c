// Runs nft for the helper: a ruleset goes in on standard input, never through a shell or on
// the command line, and nft gets an environment of its own rather than the caller's.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class NftCommand
{
public:
    // Where Debian installs nft; the helper never looks it up on a PATH.
    static QString program();

    // Loads script as one transaction; done gets nft's complaint, or an empty text.
    static void load(const QByteArray &script, QObject *context,
                     std::function<void(const QString &error)> done);
    // Lists our table as JSON; done gets the listing, or nothing when the table is not there.
    static void listTable(QObject *context,
                          std::function<void(const QByteArray &json, const QString &error)> done);
};
