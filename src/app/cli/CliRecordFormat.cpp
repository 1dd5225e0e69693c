// How the commands show the service's records.
#include "app/cli/CliRecordFormat.h"

#include "app/cli/CliSchema.h"

#include <QDateTime>

namespace {

template <typename Line> QString lineLine(const Line &l)
{
    using F = CliRecordFormat;
    const QString load = F::text(l.load);
    return QStringLiteral("%1\t%2\t%3\t%4\t%5")
        .arg(F::shown(F::text(l.id)), F::shown(F::text(l.name)),
             F::shown((F::text(l.province) + QLatin1Char(' ') + F::text(l.city)).trimmed()),
             F::shown(F::text(l.ip_num)),
             load.isEmpty() ? QStringLiteral("load none") : QStringLiteral("load %1%").arg(load));
}

} // namespace

QJsonObject CliRecordFormat::line(const ServiceLine &line)
{
    return CliSchema::instance().typed(JsonRecord::toObject(line), QStringLiteral("line"));
}

QJsonObject CliRecordFormat::line(const RandomLine &line)
{
    return CliSchema::instance().typed(JsonRecord::toObject(line), QStringLiteral("line"));
}

QString CliRecordFormat::lineText(const ServiceLine &line)
{
    return lineLine(line);
}

QString CliRecordFormat::lineText(const RandomLine &line)
{
    return lineLine(line);
}

QString CliRecordFormat::packageText(const Package &p)
{
    return QStringLiteral("%1\t%2\t¥%3 (list price ¥%4)\t%5")
        .arg(shown(text(p.id)), shown(text(p.name)), shown(text(p.show_price)),
             shown(text(p.origin_price)), shown(text(p.desc)));
}

QString CliRecordFormat::orderText(const Order &o)
{
    return QStringLiteral("%1\t%2\t%3\t%4")
        .arg(shown(text(o.order_id)), shown(time(o.create_time)), shown(text(o.pak_name)),
             shown(text(o.money)));
}

QJsonValue CliRecordFormat::flag(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return QJsonValue();
}

QJsonValue CliRecordFormat::number(const QString &text)
{
    bool ok = false;
    const qint64 whole = text.trimmed().toLongLong(&ok);
    if (ok)
        return whole;
    const double fraction = text.trimmed().toDouble(&ok);
    return ok ? QJsonValue(fraction) : QJsonValue();
}

QString CliRecordFormat::time(const std::optional<qint64> &seconds)
{
    if (!seconds)
        return QString();
    return QDateTime::fromSecsSinceEpoch(*seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
