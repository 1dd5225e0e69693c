// What one line-list request costs the client besides the network: signing the session header
// set, and mapping an answer page of 100 lines onto its records. JSON parsing alone is measured
// beside it, so the mapper's own share shows.
#include "Network/ApiTransport.h"
#include "Network/JsonRecord.h"
#include "Network/LineListReply.h"
#include "bench/LineListAnswer.h"

#include <benchmark/benchmark.h>

namespace {

// One page of a 3,000-line list.
QByteArray linePage(int count)
{
    return lineListAnswer(count, 3000, 30);
}

const QString Key = QStringLiteral("abcdefghij0123456789");
const QString UnionId = ApiTransport::unionId(QStringLiteral("bench-installation"));

void BM_SignSessionHeaders(benchmark::State &state)
{
    for (auto _ : state) {
        auto headers = ApiTransport::sessionHeaders(
            QStringLiteral("8f3c2a91d0b34e1f"), QStringLiteral("10001"), QStringLiteral("demo01"),
            ApiTransport::timestamp(), UnionId, Key);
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
        auto page = JsonRecord::fromJson<LineListReply>(body);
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
        auto headers = ApiTransport::sessionHeaders(
            QStringLiteral("8f3c2a91d0b34e1f"), QStringLiteral("10001"), QStringLiteral("demo01"),
            ApiTransport::timestamp(), UnionId, Key);
        auto page = JsonRecord::fromJson<LineListReply>(body);
        benchmark::DoNotOptimize(headers);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_SignAndMapLinePage)->Arg(100);

} // namespace

BENCHMARK_MAIN();
