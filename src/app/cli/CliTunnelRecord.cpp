/*
 * Keeps one JSON record of the tunnel in the data directory for later runs to read. Each change
 * rewrites the whole file: markUp() begins a new record, while markDown() and forgetAddress() read
 * the kept one, alter a few fields and write it back. A record that cannot be read counts as none,
 * and markDown() then starts from an empty one.
 */
#include "app/cli/CliTunnelRecord.h"

#include "Platform/DataDirectory.h"
#include "Platform/SafeFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Indexed by the integer value of Reason and searched in reverse by read(), so the order must
// follow the enum, and a new reason needs its name at the same position.
const char *const ReasonNames[] = {"", "user", "dropped", "failed", "stopped"};

} // namespace

QString CliTunnelRecord::filePath()
{
    return DataDirectory::path() + QStringLiteral("/cli-tunnel.json");
}

QString CliTunnelRecord::reasonName(Reason reason)
{
    return QString::fromLatin1(ReasonNames[int(reason)]);
}

std::optional<CliTunnelRecord> CliTunnelRecord::read()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    // Damaged JSON also gives an empty object and so counts as no record.
    if (o.isEmpty())
        return std::nullopt;
    CliTunnelRecord r;
    r.server = o.value(QStringLiteral("server")).toString();
    r.line = o.value(QStringLiteral("line")).toString();
    r.ip = o.value(QStringLiteral("ip")).toString();
    r.province = o.value(QStringLiteral("province")).toString();
    r.city = o.value(QStringLiteral("city")).toString();
    // The two times have different forms, and each must be parsed as write() puts it: since to the
    // second, next_change in UTC with milliseconds.
    r.since = QDateTime::fromString(o.value(QStringLiteral("since")).toString(), Qt::ISODate);
    r.nextChange =
        QDateTime::fromString(o.value(QStringLiteral("next_change")).toString(), Qt::ISODateWithMs);
    const QString reason = o.value(QStringLiteral("reason")).toString();
    // A name that matches none of the entries leaves the reason at None.
    for (int i = 0; i < int(std::size(ReasonNames)); ++i)
        if (reason == QLatin1String(ReasonNames[i]))
            r.reason = Reason(i);
    r.reasonMessage = o.value(QStringLiteral("reason_message")).toString();
    return r;
}

bool CliTunnelRecord::write(QString *error) const
{
    const QJsonObject o{
        {QStringLiteral("server"), server},
        {QStringLiteral("line"), line},
        {QStringLiteral("ip"), ip},
        {QStringLiteral("province"), province},
        {QStringLiteral("city"), city},
        {QStringLiteral("since"), since.toString(Qt::ISODate)},
        {QStringLiteral("next_change"), nextChange.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("reason"), reasonName(reason)},
        {QStringLiteral("reason_message"), reasonMessage}};
    return SafeFile::write(filePath(), QJsonDocument(o).toJson(QJsonDocument::Compact), error);
}

void CliTunnelRecord::markUp(const QString &server, const QString &line)
{
    // Starting from an empty record drops the old address and the reason an earlier tunnel went
    // down.
    CliTunnelRecord r;
    r.server = server;
    r.line = line;
    r.since = QDateTime::currentDateTime();
    r.write();
}

void CliTunnelRecord::forgetAddress()
{
    std::optional<CliTunnelRecord> r = read();
    if (r && !r->ip.isEmpty()) {
        r->ip.clear();
        r->write();
    }
}

bool CliTunnelRecord::markDown(Reason reason, const QString &message, QString *error)
{
    CliTunnelRecord r = read().value_or(CliTunnelRecord());
    r.ip.clear();
    r.nextChange = QDateTime();
    r.reason = reason;
    r.reasonMessage = message;
    // From here on since means the moment the tunnel went down; the time it came up is
    // overwritten, while server, line and place stay.
    r.since = QDateTime::currentDateTime();
    return r.write(error);
}
