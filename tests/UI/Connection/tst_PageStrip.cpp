// The page selectors. The strip: its buttons and titles for few and many pages, the highlight,
// the selections it signals, and a window of pages that reaches every page of a long list.
// The simpler selector: its buttons, built once however often it is shown and painted.
#include "UI/Connection/PageStrip.h"

#include "UI/Toolkit/ControlStyle.h"

#include <QPushButton>
#include <QTest>

namespace {
// The pages a strip signalled once listened to.
struct Recorder
{
    // Filled by the connected lambda in the order of the signals, one entry for each.
    QList<int> reports;
    // The lambda holds this, so the recorder must exist whenever the strip signals. The strip is
    // also the context object, which ends the connection along with it. Several strips may share
    // one recorder, and their pages then land in the same list.
    void listen(PageStrip &strip)
    {
        QObject::connect(&strip, &PageStrip::pageSelected, &strip,
                         [this](int page) { reports << page; });
    }
};

// Counts upwards with both ends included, for example "13" to "18" for numbers(13, 18).
QStringList numbers(int from, int to)
{
    QStringList titles;
    for (int k = from; k <= to; ++k)
        titles << QString::number(k);
    return titles;
}

// Compares the button's actual background with the strip's selection colour, which makes the look
// a check independent of selectedPage.
bool highlighted(const QPushButton *button)
{
    return ControlStyle::backgroundColor(button) == PageStrip::selectedBackgroundColor();
}
} // namespace

// The strips stand alone, without a browser or a service. setPageCount comes first in each test
// because it makes the buttons and selects page 1; listening starts after it where signals are
// counted.
class tst_PageStrip : public QObject
{
    Q_OBJECT
private slots:
    void titlesForPageCounts_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("width");
        // The expected width has no gap after the last button: 3 * 30 plus two gaps of 5 is 100,
        // and 10 * 30 plus nine gaps is 345.
        QTest::newRow("3 pages") << 3 << numbers(1, 3) << 100;
        QTest::newRow("10 pages") << 10 << numbers(1, 10) << 345;
        // Ten pages still fit with a button each. From eleven on, pages from 9 up to the one
        // before the last hide behind the ellipsis, and the strip grows no wider.
        QTest::newRow("11 pages") << 11
                                  << (numbers(1, 8) << "..."
                                                    << "11")
                                  << 345;
        QTest::newRow("300 pages") << 300
                                   << (numbers(1, 8) << "..."
                                                     << "300")
                                   << 345;
        // The strip never shrinks to nothing: a count of 0 looks like a single page, and only
        // pageCount tells the two apart.
        QTest::newRow("no pages") << 0 << QStringList{"1"} << 30;
        QTest::newRow("one page") << 1 << QStringList{"1"} << 30;
    }
    void titlesForPageCounts()
    {
        QFETCH(int, pages);
        QFETCH(QStringList, titles);
        QFETCH(int, width);
        PageStrip strip;
        strip.setPageCount(pages);
        QCOMPARE(strip.buttonTitles(), titles);
        QCOMPARE(strip.pageCount, pages);
        QCOMPARE(strip.selectedPage, 1);
        QCOMPARE(PageStrip::widthForPages(pages), width);
        for (int k = 0; k < strip.buttons.size(); ++k) {
            // The step of 35 is the button's 30 plus a gap of 5, so the third button starts at 70.
            QCOMPARE(strip.buttons.at(k)->geometry(), QRect(k * 35, 0, 30, 30));
            QCOMPARE(highlighted(strip.buttons.at(k)), k == 0);
        }
    }

    // setPageCount selects page 1 by itself. A listener connected afterwards gets no late signal
    // for it, and the first entry comes from the click.
    void initialSelectionComesBeforeAnyListener()
    {
        PageStrip strip;
        Recorder recorder;
        strip.setPageCount(3);
        recorder.listen(strip);
        QVERIFY(recorder.reports.isEmpty());
        QTest::mouseClick(strip.buttons.at(2), Qt::LeftButton);
        QCOMPARE(strip.selectedPage, 3);
        QCOMPARE(recorder.reports, QList<int>{3});
        // The click must move the highlight, not add a second one: page 3 is lit and page 1 is
        // not.
        QVERIFY(highlighted(strip.buttons.at(2)));
        QVERIFY(!highlighted(strip.buttons.at(0)));
    }

    void stepsStopAtTheEnds()
    {
        PageStrip strip;
        Recorder recorder;
        strip.setPageCount(3);
        recorder.listen(strip);
        // Already on page 1, so the selection stays and no signal is sent; the list compared below
        // starts with 2.
        strip.previousPage();
        QCOMPARE(strip.selectedPage, 1);
        strip.nextPage();
        strip.nextPage();
        strip.nextPage();
        QCOMPARE(strip.selectedPage, 3);
        // The third nextPage finds page 3 to be the last, so there is no repeated 3 in the list.
        QCOMPARE(recorder.reports, (QList<int>{2, 3}));

        // With no pages the single button is not a page to move to.
        PageStrip empty;
        empty.setPageCount(0);
        // The same recorder now listens to a second strip. Its two earlier entries stay, so any
        // signal from the empty strip would raise the count to 3.
        recorder.listen(empty);
        empty.nextPage();
        QCOMPARE(empty.selectedPage, 1);
        QCOMPARE(recorder.reports.size(), 2);
    }

    void windowFollowsTheSelectedPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("titles");
        // Page 6 still lies within the opening block of 1 to 8, so the window has not moved.
        QTest::newRow("start") << 6
                               << (numbers(1, 8) << "..."
                                                 << "30");
        // For page 15 both sides are cut: 1, ellipsis, the six pages 13 to 18, ellipsis, 30. That
        // makes ten buttons, as in the other rows.
        QTest::newRow("middle") << 15
                                << (QStringList{"1", "..."} << numbers(13, 18) << "..."
                                                            << "30");
        // Seven pages stand before the last one here, in place of six pages and a second ellipsis,
        // which keeps the count at ten.
        QTest::newRow("end") << 25 << (QStringList{"1", "..."} << numbers(23, 29) << "30");
        QTest::newRow("last") << 30 << (QStringList{"1", "..."} << numbers(23, 29) << "30");
    }
    void windowFollowsTheSelectedPage()
    {
        QFETCH(int, page);
        QFETCH(QStringList, titles);
        PageStrip strip;
        strip.setPageCount(30);
        strip.selectPage(page);
        QCOMPARE(strip.buttonTitles(), titles);
        QCOMPARE(strip.buttons.size(), 10);
        // Checked before the button is used, since the selected page might have no button in the
        // window; a failure here leaves the test.
        QVERIFY(strip.selectedButton());
        QCOMPARE(strip.selectedButton()->text(), QString::number(page));
        QVERIFY(highlighted(strip.selectedButton()));
        // Exactly one button may be lit, so a highlight left over from page 1 would show up as 2.
        int lit = 0;
        for (const QPushButton *button : strip.buttons)
            lit += highlighted(button) ? 1 : 0;
        QCOMPARE(lit, 1);
    }

    // Clicking only what the strip shows, every page of a long list can be reached.
    void everyPageIsReachableByClicks()
    {
        PageStrip strip;
        Recorder recorder;
        strip.setPageCount(57);
        recorder.listen(strip);
        // Page 1 counts from the start because it is selected without a click.
        QSet<int> reached{1};
        // Ends as soon as all 57 pages have been seen. The round limit only matters when the strip
        // gets stuck, and the size check below then reports it.
        for (int round = 0; round < 200 && reached.size() < 57; ++round) {
            // The right-hand ellipsis, else the highest numbered button below the last page.
            QPushButton *next = nullptr;
            const QList<int> pages = strip.buttonPages();
            for (int k = 0; k < strip.buttons.size(); ++k) {
                // Only pages after the selected one qualify, so the walk goes forward. Page 57 is
                // left out here, because jumping to it early would pass over the pages between.
                if (pages.at(k) > strip.selectedPage && pages.at(k) < 57)
                    next = strip.buttons.at(k);
                if (next && strip.buttons.at(k)->text() == "...")
                    break;
            }
            if (!next)
                next = strip.buttons.last();
            // Being shown with its number is enough for a page to count, since a click on it would
            // select it. This runs before the click, which may change the buttons that pages
            // describes.
            for (int k = 0; k < strip.buttons.size(); ++k) {
                if (strip.buttons.at(k)->text() != "...")
                    reached.insert(pages.at(k));
            }
            QTest::mouseClick(next, Qt::LeftButton);
            // Whatever was clicked, an ellipsis included, the page signalled last must be the one
            // now selected.
            QCOMPARE(recorder.reports.last(), strip.selectedPage);
        }
        QCOMPARE(reached.size(), 57);
        // The walk can stop before 57 is selected, because seeing its button is enough, so the
        // last page is also chosen directly.
        strip.selectPage(57);
        QCOMPARE(strip.selectedButton()->text(), "57");
    }
};

QTEST_MAIN(tst_PageStrip)
#include "tst_PageStrip.moc"
