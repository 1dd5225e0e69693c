// What the command line saw of the tunnel, kept in the data directory for later runs: the
// server, line and public address when it came up, and why it went down (the user's
// disconnect, a drop, a connect that failed, or another program). status reads it instead of
// waiting on an address lookup, and says why a tunnel is down.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class CliTunnelRecord
{
public:
    enum class Reason {
        None,    // the tunnel is up (or nothing is known)
        User,    // 'disconnect' (or the end of a rotation asked to disconnect)
        Dropped, // it went down by itself
        Failed,  // it did not come up
        Stopped, // another program took it down while this one held it
    };

    QString server;
    QString line; // the line's ip_num; empty for the fixed server
    QString ip;
    QString province;
    QString city;
    QDateTime since;      // when it came up, or went down
    QDateTime nextChange; // a rotation's next change of address; invalid when none is due
    Reason reason = Reason::None;
    QString reasonMessage;

    // The record of the data directory in use; nothing when there is none or it is unreadable.
    static std::optional<CliTunnelRecord> read();
    // Keeps this record; error names the file when it cannot be written.
    bool write(QString *error = nullptr) const;
    // Marks the kept record as down for reason, keeping what was known of the tunnel; false,
    // with error naming the file, when it cannot be written.
    static bool markDown(Reason reason, const QString &message, QString *error = nullptr);
    // A tunnel to server came up; its address is not known yet.
    static void markUp(const QString &server, const QString &line);
    // The tunnel is changing (a rotation's next cycle): its address is no longer the one kept.
    static void forgetAddress();

    static QString reasonName(Reason reason);

private:
    static QString filePath();
};
