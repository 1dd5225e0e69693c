// What one line-list request costs the client besides the network: signing the session header
// set, and mapping an answer page of 100 lines onto its records. JSON parsing alone is measured
// beside it, so the mapper's own share shows.
#include "Network/JsonRecord.h"
#include "Network/KRVPNLineModel.h"
#include "Network/NetRequestTool.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

QByteArray linePage(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        list.append(QJsonObject{
            {"id", 1000 + i},
            {"sn", "SN" + n},
            {"is_static", "false"},
            {"pc_support", "1"},
            {"app_support", "1"},
            {"plugin_support", "0"},
            {"ios_support", "1"},
            {"android_support", "1"},
            {"status", "1"},
            {"http_status", "1"},
            {"line_level", "2"},
            {"name", QStringLiteral("广州联通%1").arg(i)},
            {"country", QStringLiteral("中国")},
            {"province", QStringLiteral("广东")},
            {"city", QStringLiteral("广州")},
            {"domain", "line" + n + ".example.test"},
            {"ip", "127.16.0." + QString::number(i % 250 + 2)},
            {"ip_num", "127.16.0." + QString::number(i % 250 + 2)},
            {"agreement", "ikev2"},
            {"pass_code", ""},
            {"is_super", "0"},
            {"conn_type", "1"},
            {"agree_type", "1"},
            {"port", "4500"},
            {"sort", i},
            {"load", i % 2 ? 37.5 : 40},
            {"online", "12"},
            {"desc", QStringLiteral("优质线路")},
            {"update_time", 1766055000 + i},
            {"create_time", 1765000000 + i},
            {"fail_connect", 0},
            {"current_connect", i % 17},
            {"history_connect", 1000 + i},
            {"adsl_num", 3},
            {"ping_num", "20"},
        });
    }
    const QJsonObject page{{"code", ""},
                           {"msg", "ok"},
                           {"ret", 0},
                           {"ret_data", QJsonObject{{"total", 3000},
                                                    {"pre_num", count},
                                                    {"page_sum", 30},
                                                    {"now_page", "1"},
                                                    {"list", list}}}};
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

const QString Key = QStringLiteral("abcdefghij0123456789");
const QString UnionId = NetRequestTool::unionId(QStringLiteral("bench-installation"));

void BM_SignSessionHeaders(benchmark::State &state)
{
    for (auto _ : state) {
        auto headers = NetRequestTool::sessionHeaders(
            QStringLiteral("8f3c2a91d0b34e1f"), QStringLiteral("10001"), QStringLiteral("demo01"),
            NetRequestTool::timestamp(), UnionId, Key);
        benchmark::DoNotOptimize(headers);
    }
}
BENCHMARK(BM_SignSessionHeaders);

void BM_ParseLinePage(benchmark::State &state)
{
    const QByteArray body = linePage(int(state.range(0)));
    for (auto _ : state) {
        QJsonObject object;
        benchmark::DoNotOptimize(JsonRecord::parseObject(body, &object, nullptr));
        benchmark::DoNotOptimize(object);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(BM_ParseLinePage)->Arg(100);

void BM_MapLinePage(benchmark::State &state)
{
    const QByteArray body = linePage(int(state.range(0)));
    for (auto _ : state) {
        auto page = JsonRecord::fromJson<KRVPNLineModel>(body);
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(BM_MapLinePage)->Arg(100);

// The client-side work of one line-list request: sign, then map the answer.
void BM_SignAndMapLinePage(benchmark::State &state)
{
    const QByteArray body = linePage(int(state.range(0)));
    for (auto _ : state) {
        auto headers = NetRequestTool::sessionHeaders(
            QStringLiteral("8f3c2a91d0b34e1f"), QStringLiteral("10001"), QStringLiteral("demo01"),
            NetRequestTool::timestamp(), UnionId, Key);
        auto page = JsonRecord::fromJson<KRVPNLineModel>(body);
        benchmark::DoNotOptimize(headers);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_SignAndMapLinePage)->Arg(100);

} // namespace

BENCHMARK_MAIN();
