// The delay column: texts and colours of a measurement, and, inside a network namespace of
// the test's own, real one-echo pings to the loopback lines of the reference service (or the
// single note that ICMP sockets are refused there).
#include "CatalogueService.h"

#include "Ping/LineLatencyCache.h"
#include "Ping/PingSession.h"
#include "Platform/NotificationCenter.h"
#include "UI/Connection/LineBrowser.h"
#include "UI/Connection/LineTableModel.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>

namespace {
using Latency = LineLatencyCache::Latency;

// Wraps a bare time as a Measured latency, so the colour checks can be written with plain numbers.
Latency measured(double ms)
{
    return {Latency::Measured, ms};
}

// The answer is fixed at compile time: true only in builds that define one of the two
// LATENCY_EXPECT macros. The same macros choose which half of the ping test is compiled, so a
// build with neither must skip that test.
bool inTestNamespace()
{
#if defined(LATENCY_EXPECT_REPLIES) || defined(LATENCY_EXPECT_DENIED)
    return true;
#else
    return false;
#endif
}
} // namespace

// The data-driven slots and the colour check call static functions of LineTableModel and need
// neither window nor service. Only visibleRowsArePingedOnceEach starts the service and shows a
// browser.
class tst_LineLatency : public QObject
{
    Q_OBJECT
private:
    CatalogueService m_service;

    // Reads the delay column through the model, one text for each row of the current page, in row
    // order. A model without rows gives an empty list.
    QStringList delayCells(const LineBrowser &browser) const
    {
        QStringList cells;
        const LineTableModel *model = browser.lineModel();
        for (int row = 0; row < model->rowCount(); ++row)
            cells << model->index(row, LineTableModel::DelayColumn).data().toString();
        return cells;
    }

private slots:
    void delayTexts_data()
    {
        // The state travels as an int and is cast back to Latency::State in the test, so the enum
        // itself need not be a column type.
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("unmeasured") << int(Latency::Unmeasured) << 0.0 << "—";
        // Rounding alone would turn 0.04 into 0, so times under a millisecond have a text of their
        // own.
        QTest::newRow("loopback") << int(Latency::Measured) << 0.04 << "<1 ms";
        // 37.6 goes up to 38 and 412.2 below goes down to 412: the text is rounded to the nearest
        // whole number, not cut off.
        QTest::newRow("rounded") << int(Latency::Measured) << 37.6 << "38 ms";
        QTest::newRow("slow") << int(Latency::Measured) << 412.2 << "412 ms";
        // The same 0.0 as in the unmeasured row gives a different text here, so the state must be
        // looked at before the time.
        QTest::newRow("no answer") << int(Latency::NoAnswer) << 0.0 << "×";
    }
    void delayTexts()
    {
        QFETCH(int, state);
        QFETCH(double, ms);
        QFETCH(QString, text);
        QCOMPARE(LineTableModel::delayText({Latency::State(state), ms}), text);
    }

    void colourTellsGoodFromSlow()
    {
        const QColor good = LineTableModel::delayColor(measured(20));
        const QColor slow = LineTableModel::delayColor(measured(150));
        QVERIFY(good != slow);
        // 149.9 is still good while 150 is already slow, which pins the limit. The colour goes by
        // the unrounded time, although 149.9 would round to 150.
        QCOMPARE(LineTableModel::delayColor(measured(149.9)), good);
        QCOMPARE(LineTableModel::delayColor(measured(900)), slow);
        // Silence has a third colour. Judged by its time of 0 alone, it would pass for a very fast
        // line.
        QVERIFY(LineTableModel::delayColor({Latency::NoAnswer, 0}) != good);
        QVERIFY(LineTableModel::delayColor({Latency::NoAnswer, 0}) != slow);
    }

    void loadTexts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << QByteArray(R"({"load":40})") << "40%";
        QTest::newRow("fraction") << QByteArray(R"({"load":37.5})") << "37.5%";
        // A record without a load is still valid and shows the dash, which keeps "not known" apart
        // from a load of 0%.
        QTest::newRow("absent") << QByteArray(R"({"name":"x"})") << "—";
    }
    void loadTexts()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        const auto line = JsonRecord::fromJson<ServiceLine>(json);
        // QVERIFY returns from the test on failure, so an empty result is never dereferenced
        // below.
        QVERIFY(line);
        QCOMPARE(LineTableModel::loadText(*line), text);
    }

    // Both builds share the start: service, browser, first page of ten lines. With replies
    // expected, the test then goes to page two and back and ends with a name that cannot resolve.
    // With refusal expected, it checks the note in the header and turns one page.
    void visibleRowsArePingedOnceEach()
    {
        if (!inTestNamespace())
            QSKIP("real pings run only inside the test's own network namespace "
                  "(tst_LineLatencyPinged, tst_LineLatencyDenied, as root)");
        QVERIFY(m_service.start());
        LineBrowser browser;
        browser.resize(760, 640);
        // Built at once; the first page is asked for when it is shown, so every signal of it
        // is heard.
        LineLatencyCache *cache = browser.latencyCache();
        QVERIFY(cache);
#if defined(LATENCY_EXPECT_DENIED)
        QSignalSpy availability(cache, &LineLatencyCache::icmpAvailabilityChanged);
#endif
        browser.show();
        QVERIFY(m_service.waitIdle());
        QCOMPARE(browser.lineList().size(), 10);
        int mostRunning = 0;
        // The added 1 counts the probe that is just reporting, taken as already gone from
        // runningProbes(). With three others still running, the handler records 4. The peak is
        // compared with concurrentProbes() once the page has filled.
        connect(cache, &LineLatencyCache::latencyChanged, this,
                [&] { mostRunning = qMax(mostRunning, cache->runningProbes() + 1); });

#if defined(LATENCY_EXPECT_REPLIES)
        // Neither the dash nor the cross matches, so the wait below lasts until each cell shows a
        // time.
        static const QRegularExpression time(QStringLiteral("^(<1|[0-9]+) ms$"));
        // The lambda is called on the spot, and the macro evaluates it again at each poll. Events
        // are processed between polls, which lets the replies come in.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QString &cell : delayCells(browser))
                    if (!time.match(cell).hasMatch())
                        return false;
                return true;
            }(),
            10000);
        QVERIFY(mostRunning <= cache->concurrentProbes());
        const QModelIndex first = browser.lineModel()->index(0, LineTableModel::DelayColumn);
        // Any time under 150 ms has the colour of 1 ms, so the exact loopback time does not
        // matter.
        QCOMPARE(first.data(Qt::ForegroundRole).value<QColor>(),
                 LineTableModel::delayColor(measured(1)));
        QVERIFY(!cache->icmpUnavailable());
        QCOMPARE(browser.lineModel()->headerData(LineTableModel::DelayColumn, Qt::Horizontal),
                 QVariant("延迟"));

        // The second page's rows are pinged, each of them and nothing else; within the
        // lifetime a page shown again is not pinged again.
        QSignalSpy changed(cache, &LineLatencyCache::latencyChanged);
        browser.nextPage();
        QVERIFY(m_service.waitIdle());
        // The cache is asked by address, so lines that share one collapse into a single entry
        // here.
        QSet<QString> secondPage;
        for (const ServiceLine &line : browser.lineList())
            secondPage.insert(*line.ip);
        QVERIFY(!secondPage.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QString &ip : secondPage)
                    if (cache->latency(ip).state != Latency::Measured)
                        return false;
                return true;
            }(),
            10000);
        QSet<QString> pinged;
        for (const QList<QVariant> &signal : changed)
            pinged.insert(signal.first().toString());
        // Equality works both ways: a missing address was not pinged, and an extra one belongs to
        // no row of this page.
        QCOMPARE(pinged, secondPage);
        // Emptied so that the count of 0 below covers only the return to the first page.
        changed.clear();
        browser.previousPage();
        QVERIFY(m_service.waitIdle());
        // That nothing happens cannot be polled for, so a fixed pause gives an unwanted ping time
        // to report itself.
        QTest::qWait(300);
        QCOMPARE(changed.size(), 0);
        // Asking directly for an address measured a moment ago must not start a probe either.
        cache->measure({*browser.lineList().first().ip});
        QCOMPARE(cache->runningProbes(), 0);

        // An address that does not resolve is marked as silent, not left waiting.
        cache->measure({QStringLiteral("no-such-line.invalid")});
        QTRY_COMPARE_WITH_TIMEOUT(cache->latency("no-such-line.invalid").state, Latency::NoAnswer,
                                  10000);
#elif defined(LATENCY_EXPECT_DENIED)
        QTRY_VERIFY_WITH_TIMEOUT(cache->icmpUnavailable(), 10000);
        // The pause leaves room for a second signal. There must be exactly one, although the page
        // holds ten lines.
        QTest::qWait(300);
        QCOMPARE(availability.size(), 1);
        QCOMPARE(browser.lineModel()->headerData(LineTableModel::DelayColumn, Qt::Horizontal),
                 QVariant("延迟（无法测量）"));
        // The tooltip says why and how to allow it.
        const QString why =
            browser.lineModel()
                ->headerData(LineTableModel::DelayColumn, Qt::Horizontal, Qt::ToolTipRole)
                .toString();
        QVERIFY(why.contains("ICMP"));
        QVERIFY(why.contains("net.ipv4.ping_group_range"));
        // A refused socket says nothing about the line, so the cells stay unmeasured and do not
        // turn to the cross of a silent one.
        for (const QString &cell : delayCells(browser))
            QCOMPARE(cell, "—");
        // Turning pages does not knock on the refused socket again.
        browser.nextPage();
        QVERIFY(m_service.waitIdle());
        QTest::qWait(300);
        QCOMPARE(cache->runningProbes(), 0);
        QCOMPARE(availability.size(), 1);
#endif
    }
};

QTEST_MAIN(tst_LineLatency)
#include "tst_LineLatency.moc"
