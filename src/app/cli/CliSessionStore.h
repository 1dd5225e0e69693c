// Keeps the command line's login between runs without a password: the service's session id,
// the account name and the login answer's account dictionary, in a file that only this user
// can read, under $XDG_RUNTIME_DIR, which the system removes when the user's last login
// session ends. One file per data directory. `login` writes it, `logout` removes it.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class CliSessionStore
{
public:
    struct Session
    {
        QString username;
        QString sessionId;
        QString netVersion;
        QJsonObject loginInfo;
    };

    // For the data directory in use (DataDirectory::path()).
    CliSessionStore();

    // The file, or empty when there is no private runtime directory (why says why).
    QString filePath(QString *why = nullptr) const;
    // The stored login, or nothing (no file, or one that holds none or cannot be read: why
    // says so, and unreadable is set for a file the system would not let this user read).
    std::optional<Session> read(QString *why = nullptr, bool *unreadable = nullptr) const;
    // Keeps the login of this process (LoginSession and the account name); false with why.
    bool write(const Session &session, QString *why) const;
    // Removes the file; true when none is left.
    bool remove(QString *why = nullptr) const;

    // The login of this process, as write() keeps it.
    static Session current();
    // Makes a stored login this process's login. Requests are signed with the account name
    // of the data directory: false, with why, when it holds another and cannot be written.
    static bool adopt(const Session &session, QString *why = nullptr);

private:
    QString m_dataDirectory;
};
