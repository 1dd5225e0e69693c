// How the commands show the service's records.
#include "app/cli/CliRecordFormat.h"

#include <QDateTime>

namespace {

template <typename Line> QJsonObject lineObject(const Line &l)
{
    return {
        {QStringLiteral("id"), CliRecordFormat::json(l.id)},
        {QStringLiteral("name"), CliRecordFormat::json(l.name)},
        {QStringLiteral("city"), CliRecordFormat::json(l.city)},
        {QStringLiteral("province"), CliRecordFormat::json(l.province)},
        {QStringLiteral("ip"), CliRecordFormat::json(l.ip)},
        {QStringLiteral("ip_num"), CliRecordFormat::json(l.ip_num)},
        {QStringLiteral("load"), CliRecordFormat::json(l.load)},
    };
}

template <typename Line> QString lineLine(const Line &l)
{
    using F = CliRecordFormat;
    return QStringLiteral("%1\t%2\t%3 %4\t%5\tload %6%")
        .arg(F::text(l.id), F::text(l.name), F::text(l.province), F::text(l.city), F::text(l.ip),
             F::text(l.load));
}

} // namespace

QJsonObject CliRecordFormat::line(const KRVPNLineModelDataList &line)
{
    return lineObject(line);
}

QJsonObject CliRecordFormat::line(const KRRandIPModelData &line)
{
    QJsonObject object = lineObject(line);
    object.insert(QStringLiteral("port"), json(line.port));
    return object;
}

QString CliRecordFormat::lineText(const KRVPNLineModelDataList &line)
{
    return lineLine(line);
}

QString CliRecordFormat::lineText(const KRRandIPModelData &line)
{
    return lineLine(line);
}

QString CliRecordFormat::packageText(const KRBuyInfoModelDetail &p)
{
    return QStringLiteral("%1\t%2\t¥%3 (原价 %4)\t%5")
        .arg(text(p.id), text(p.name), text(p.show_price), text(p.origin_price), text(p.desc));
}

QString CliRecordFormat::orderText(const KROrderInfoModelDetail &o)
{
    return QStringLiteral("%1\t%2\t%3\t%4")
        .arg(text(o.order_id), time(o.create_time), text(o.pak_name), text(o.money));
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
