// A line-list answer as the service sends it, every field of the line record filled, for the
// benchmarks that map or show lines.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Builds one answer page as compact UTF-8 JSON: count line records inside the envelope that
// carries code, msg, ret and ret_data. Every value follows from the record's index or the
// arguments, so equal arguments give equal bytes and runs can be compared. The total and pageSum
// values are written as given and not checked against count, which lets a caller describe one page
// of a longer list. Numbers appear both as JSON numbers and as strings, and load is fractional in
// every fourth record, so a mapper meets both forms.
inline QByteArray lineListAnswer(int count, int total, int pageSum)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        const QString ip = QStringLiteral("127.16.%1.%2").arg(i / 250 % 250).arg(i % 250 + 2);
        list.append(QJsonObject{
            {"id", 1001 + i},
            {"sn", QStringLiteral("SN%1").arg(i)},
            {"is_static", "false"},
            {"pc_support", "1"},
            {"app_support", "1"},
            {"plugin_support", "0"},
            {"ios_support", "1"},
            {"android_support", "1"},
            {"status", "1"},
            {"http_status", "1"},
            {"line_level", "2"},
            {"name", QStringLiteral("广州联通%1").arg(i, 4, 10, QChar('0'))},
            {"country", QStringLiteral("中国")},
            {"province", QStringLiteral("广东")},
            {"city", QStringLiteral("广州")},
            {"domain", ""},
            {"ip", ip},
            {"ip_num", ip},
            {"agreement", "ikev2"},
            {"pass_code", ""},
            {"is_super", "1"},
            {"conn_type", "1"},
            {"agree_type", "1"},
            {"port", "4500"},
            {"sort", i},
            {"load", i % 4 ? 40 : 37.5},
            {"online", "1"},
            {"desc", QStringLiteral("优质线路")},
            {"update_time", 1766000000 + i},
            {"create_time", 1765000000 + i},
            {"fail_connect", 0},
            {"current_connect", i % 17},
            {"history_connect", 1000 + i},
            {"adsl_num", 3},
            {"ping_num", "20"},
        });
    }
    const QJsonObject answer{{"code", "1"},
                             {"msg", "获取成功"},
                             {"ret", 0},
                             {"ret_data", QJsonObject{{"total", total},
                                                      {"pre_num", count},
                                                      {"page_sum", pageSum},
                                                      {"now_page", "1"},
                                                      {"list", list}}}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}
