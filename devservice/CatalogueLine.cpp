/*
 * Turns one stored line into the two JSON shapes the service answers with. The list shape carries
 * the fuller record and is used by pageJson in LineRoutes.cpp, while the shorter one goes out from
 * the randomLine handler there. Both only read the struct, so the same line can be written out any
 * number of times.
 */
#include "devservice/CatalogueLine.h"

// The JSON types are part of the answer: line_level, port, is_super and ping_num go out as text,
// while id, load and the connect counts stay numbers. The serial pads the id to six digits, so id
// 1001 becomes SN001001. ping_num is derived from the id and not measured: 1001 % 30 is 11, which
// gives 31. update_time is set one day, 86400 seconds, after createTime.
QJsonObject CatalogueLine::toListJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("sn"), QStringLiteral("SN%1").arg(id, 6, 10, QLatin1Char('0'))},
        {QStringLiteral("is_static"), QStringLiteral("false")},
        {QStringLiteral("pc_support"), QStringLiteral("1")},
        {QStringLiteral("app_support"), QStringLiteral("1")},
        {QStringLiteral("plugin_support"), QStringLiteral("0")},
        {QStringLiteral("ios_support"), QStringLiteral("1")},
        {QStringLiteral("android_support"), QStringLiteral("1")},
        {QStringLiteral("status"), QStringLiteral("1")},
        {QStringLiteral("http_status"), QStringLiteral("1")},
        {QStringLiteral("line_level"), QString::number(level)},
        {QStringLiteral("name"), name},
        {QStringLiteral("country"), QStringLiteral("中国")},
        {QStringLiteral("province"), province},
        {QStringLiteral("city"), city},
        {QStringLiteral("domain"), ip},
        {QStringLiteral("ip"), ip},
        {QStringLiteral("ip_num"), ipNum},
        {QStringLiteral("agreement"), QStringLiteral("IKEv2")},
        {QStringLiteral("pass_code"), QString()},
        {QStringLiteral("is_super"), superLine ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("conn_type"), QStringLiteral("ikev2")},
        {QStringLiteral("agree_type"), QStringLiteral("ikev2")},
        {QStringLiteral("port"), QString::number(port)},
        {QStringLiteral("sort"), id},
        {QStringLiteral("load"), load},
        {QStringLiteral("online"), QStringLiteral("1")},
        {QStringLiteral("desc"), QStringLiteral("%1%2线路").arg(city, isp)},
        {QStringLiteral("update_time"), createTime + 86400},
        {QStringLiteral("create_time"), createTime},
        {QStringLiteral("fail_connect"), failConnect},
        {QStringLiteral("current_connect"), currentConnect},
        {QStringLiteral("history_connect"), historyConnect},
        {QStringLiteral("adsl_num"), adslNum},
        {QStringLiteral("ping_num"), QString::number(20 + id % 30)},
    };
}

// port is a JSON number here but text in toListJson, so a reader of both answers has to accept
// both kinds.
QJsonObject CatalogueLine::toRandomJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("ip"), ip},
        {QStringLiteral("port"), port},
        {QStringLiteral("load"), load},
        {QStringLiteral("country"), QStringLiteral("中国")},
        {QStringLiteral("province"), province},
        {QStringLiteral("city"), city},
        {QStringLiteral("online"), QStringLiteral("1")},
        {QStringLiteral("name"), name},
        {QStringLiteral("desc"), QStringLiteral("%1%2线路").arg(city, isp)},
        {QStringLiteral("agreement"), QStringLiteral("IKEv2")},
        {QStringLiteral("ip_num"), ipNum},
    };
}
