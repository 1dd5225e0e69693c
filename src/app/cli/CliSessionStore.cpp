/*
 * Stores a login as a small JSON file under the user's runtime directory and moves it to and from
 * the process-wide LoginSession. The file operations all ask filePath() for the place first, so
 * without a private runtime directory read() finds nothing, write() fails and remove() counts as
 * done. current() gathers what write() takes, and adopt() puts back what read() returned. The data
 * directory is settled at construction, and its hash names the file.
 */
#include "app/cli/CliSessionStore.h"

#include "Network/LoginSession.h"
#include "Platform/DataDirectory.h"
#include "Storage/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The runtime directory, when it is this user's own and closed to everyone else.
QString privateRuntimeDirectory(QString *why)
{
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty()) {
        if (why)
            *why = QStringLiteral("XDG_RUNTIME_DIR is not set here (as under cron or su)");
        return {};
    }
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(base).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (why)
            *why = QStringLiteral("XDG_RUNTIME_DIR (%1) is not a directory").arg(base);
        return {};
    }
    // The mask 077 covers all bits of group and others: mode 0700 leaves 0 and passes, 0750 leaves
    // 050 and is turned down. The owner is compared with the effective user, the one files are
    // created as.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        if (why)
            *why = QStringLiteral("XDG_RUNTIME_DIR (%1) is not private to this user (it must "
                                  "be yours, mode 0700)")
                       .arg(base);
        return {};
    }
    return base;
}

} // namespace

// Made absolute because filePath() hashes the text of the path: a relative data directory would
// otherwise give the same key for different places.
CliSessionStore::CliSessionStore() : m_dataDirectory(QDir(DataDirectory::path()).absolutePath()) {}

QString CliSessionStore::filePath(QString *why) const
{
    const QString base = privateRuntimeDirectory(why);
    if (base.isEmpty())
        return {};
    // Several data directories (a demo, a test) keep separate logins.
    const QByteArray key =
        QCryptographicHash::hash(m_dataDirectory.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return base + QStringLiteral("/OrvaneIP/cli-session-") + QString::fromLatin1(key) +
           QStringLiteral(".json");
}

// A missing file returns nothing and leaves why as it was, so a caller can tell "never logged in"
// from a file that is there but gives no login. unreadable is set just for a file that exists and
// will not open.
std::optional<CliSessionStore::Session> CliSessionStore::read(QString *why, bool *unreadable) const
{
    const QString path = filePath(why);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        if (unreadable)
            *unreadable = true;
        return std::nullopt;
    }
    // Damaged JSON yields an empty object, so it ends in the "holds no login" answer below, like a
    // file without a name or session id. The other two fields may be missing.
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    Session s;
    s.username = o.value(QStringLiteral("username")).toString();
    s.sessionId = o.value(QStringLiteral("session_id")).toString();
    s.netVersion = o.value(QStringLiteral("net_version")).toString();
    s.loginInfo = o.value(QStringLiteral("login_info")).toObject();
    if (s.username.isEmpty() || s.sessionId.isEmpty()) {
        if (why)
            *why = QStringLiteral("%1 holds no login").arg(path);
        return std::nullopt;
    }
    return s;
}

bool CliSessionStore::write(const Session &session, QString *why) const
{
    const QString path = filePath(why);
    if (path.isEmpty())
        return false;
    const QString directory = QFileInfo(path).absolutePath();
    // mkpath() also succeeds when the directory is there already, so the mode is set to 0700 on
    // each write and not just at creation.
    if (!QDir().mkpath(directory) ||
        !QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner)) {
        if (why)
            *why = QStringLiteral("cannot make the private directory %1").arg(directory);
        return false;
    }
    const QJsonObject o{{QStringLiteral("username"), session.username},
                        {QStringLiteral("session_id"), session.sessionId},
                        {QStringLiteral("net_version"), session.netVersion},
                        {QStringLiteral("login_info"), session.loginInfo}};
    // The file is opened 0600 before anything is written, and replaces the old one whole.
    const mode_t previous = ::umask(077);
    QSaveFile file(path);
    // The umask belongs to the whole process, so it is put back right after the open, whether that
    // worked or not.
    const bool opened = file.open(QIODevice::WriteOnly);
    ::umask(previous);
    // The steps stop at the first failure, so commit() runs only once the file is open, written
    // and set to its mode. Without a commit QSaveFile leaves the old file in place.
    if (!opened || file.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) < 0 ||
        !file.setPermissions(OwnerOnly) || !file.commit()) {
        if (why)
            *why = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool CliSessionStore::remove(QString *why) const
{
    const QString path = filePath(why);
    if (path.isEmpty())
        return true; // nowhere to keep a login, so none is kept
    QFile file(path);
    // A file that is already gone counts as removed, so a second logout succeeds as well.
    if (!file.exists() || file.remove())
        return true;
    if (why)
        *why = QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
    return false;
}

CliSessionStore::Session CliSessionStore::current()
{
    const LoginSession &source = LoginSession::share();
    // An unset session becomes an empty id, which read() would later treat as no login.
    return {LoginSession::share().accountName(), source.session().value_or(QString()),
            source.netVersion(), source.loginInfo()};
}

bool CliSessionStore::adopt(const Session &session, QString *why)
{
    LoginSession &source = LoginSession::share();
    source.setSession(session.sessionId);
    source.setNetVersion(session.netVersion);
    source.setLoginInfo(session.loginInfo);
    // The settings are written only when the stored name differs, so a login for the same account
    // can be adopted even where the data directory cannot be written. The session values above are
    // in place by then, also when this returns false.
    return Settings::text(Settings::UserName) == session.username ||
           Settings::setValue(Settings::UserName, session.username, why);
}
