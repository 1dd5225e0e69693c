// What the line browser's table costs on the main thread: replacing its rows with a line-list
// answer and laying out and drawing the rows in view, the memory that 10,000 loaded lines
// take, and one scroll step while the delays of the rows in view are being measured (the
// probes run asynchronously, so a step must not wait for them).
#include "Network/JsonRecord.h"
#include "Network/LineListReply.h"
#include "Ping/LineLatencyCache.h"
#include "UI/Connection/LineItemDelegate.h"
#include "UI/Connection/LineTableModel.h"
#include "bench/LineListAnswer.h"

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

// The lines of one answer page holding them all.
QList<ServiceLine> lines(int count)
{
    const auto record = JsonRecord::fromJson<LineListReply>(lineListAnswer(count, count, 1));
    return record->ret_data->list.value_or(QList<ServiceLine>());
}

// The browser's table as the screen sets it up, at the size of the main window's pane.
struct Table
{
    Table()
    {
        model.setLatencyCache(&latency);
        view.setModel(&model);
        view.setItemDelegate(&rows);
        view.verticalHeader()->hide();
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(LineItemDelegate::RowHeight);
        view.horizontalHeader()->setSectionResizeMode(LineTableModel::NameColumn,
                                                      QHeaderView::Stretch);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(720, 560);
        view.show();
        canvas = QPixmap(view.viewport()->size());
    }
    // Lays out and draws what is in view, as the next paint would.
    void draw()
    {
        view.doItemsLayout();
        view.viewport()->render(&canvas);
    }

    LineLatencyCache latency;
    LineTableModel model;
    LineItemDelegate rows;
    QTableView view;
    QPixmap canvas;
};

// Heap bytes in use (glibc's count), so freed temporaries do not count as kept memory: the
// small chunks in the arenas and the large ones glibc maps on their own (hblkhd), which
// uordblks alone leaves out.
double heapMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void BM_ApplyLineList(benchmark::State &state)
{
    const QList<ServiceLine> answer = lines(int(state.range(0)));
    Table table;
    for (auto _ : state) {
        table.model.setLines(answer);
        table.draw();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyLineList)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_MemoryOf10000Lines(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const double before = heapMegabytes();
        auto table = std::make_unique<Table>();
        const double empty = heapMegabytes();
        table->model.setLines(lines(10000));
        table->draw();
        const double loaded = heapMegabytes();
        state.counters["browser_MB"] = loaded - before;
        state.counters["lines_MB"] = loaded - empty;
        state.counters["bytes_per_line"] = (loaded - empty) * 1024.0 * 1024.0 / 10000.0;
        // What the same lines are as the service sends them (compact JSON).
        state.counters["json_bytes_per_line"] =
            double(lineListAnswer(10000, 10000, 1).size()) / 10000.0;
        table.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MemoryOf10000Lines)->Iterations(1);

// Browsing 1,000 pages of ten lines, each page's delays being measured: what the heap keeps
// per page after the first 100 (the latency cache forgets lines no longer shown).
void BM_MemoryOver1000Pages(benchmark::State &state)
{
    const QList<ServiceLine> page = lines(10);
    for (auto _ : state) {
        state.PauseTiming();
        Table table;
        double afterFirst100 = 0;
        for (int p = 0; p < 1000; ++p) {
            QList<ServiceLine> shown = page;
            QStringList addresses;
            for (int i = 0; i < shown.size(); ++i) {
                shown[i].ip =
                    QStringLiteral("127.%1.%2.%3").arg(1 + p / 250).arg(p % 250).arg(i + 1);
                addresses << *shown[i].ip;
            }
            table.model.setLines(shown);
            table.draw();
            table.latency.measure(addresses);
            QCoreApplication::processEvents();
            if (p == 99)
                afterFirst100 = heapMegabytes();
        }
        const double after1000 = heapMegabytes();
        state.counters["bytes_per_page"] = (after1000 - afterFirst100) * 1024.0 * 1024.0 / 900.0;
        state.counters["remembered_addresses"] = table.latency.rememberedAddresses();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MemoryOver1000Pages)->Iterations(1)->Unit(benchmark::kMillisecond);

// One scroll step of a row height through 10,000 lines: the visible rows are drawn and their
// addresses handed to the latency cache, whose probes go out without waiting.
void BM_ScrollStepWhileMeasuring(benchmark::State &state)
{
    Table table;
    table.model.setLines(lines(10000));
    table.draw();
    QScrollBar *bar = table.view.verticalScrollBar();
    int position = 0;
    for (auto _ : state) {
        position = (position + LineItemDelegate::RowHeight) % bar->maximum();
        bar->setValue(position);
        const int first = table.view.rowAt(0);
        const int last = table.view.rowAt(table.view.viewport()->height() - 1);
        QStringList addresses;
        for (int row = first; row >= 0 && row <= last; ++row)
            addresses << *table.model.lineAt(row)->ip;
        table.latency.measure(addresses);
        table.view.viewport()->render(&table.canvas);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ScrollStepWhileMeasuring)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
