#include "app/cli/CliDemoLogin.h"

#include "Platform/DataDirectory.h"
#include "Platform/SafeFile.h"
#include "devservice/SeedAccount.h"

#include <QFile>

namespace {

QString filePath()
{
    return DataDirectory::path() + QStringLiteral("/cli-demo-login");
}

bool write(const QString &text, QString *why)
{
    return SafeFile::write(filePath(), text.toUtf8(), why);
}

} // namespace

QString CliDemoLogin::defaultAccount()
{
    return SeedAccount::demoAccounts().constFirst().username;
}

std::optional<QString> CliDemoLogin::storedAccount()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return defaultAccount();
    const QString name = QString::fromUtf8(file.readAll()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

bool CliDemoLogin::store(const QString &username, QString *why)
{
    return write(username, why);
}

bool CliDemoLogin::clear(QString *why)
{
    return write(QString(), why);
}

std::optional<QString> CliDemoLogin::passwordOf(const QString &username)
{
    for (const SeedAccount &account : SeedAccount::demoAccounts())
        if (account.username == username)
            return account.password;
    return std::nullopt;
}
