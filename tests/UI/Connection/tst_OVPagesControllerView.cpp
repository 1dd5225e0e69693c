// The page selectors. The strip: its buttons and titles for few and many pages, the highlight,
// the reports to its delegate, and a window of pages that reaches every page of a long list.
// The simpler selector: its buttons, built once however often it is shown and painted.
#include "UI/Connection/OVPagesControllerView.h"
#include "UI/Connection/OVPagesControllerViewDelegate.h"

#include "UI/Toolkit/ControlStyle.h"

#include <QPushButton>
#include <QTest>

namespace {
// Keeps the page numbers handed to the delegate in order of arrival, so a test can check both
// their values and their count.
struct Recorder : OVPagesControllerViewDelegate
{
    QList<int> reports;
    void selectPageIndexWithIndex(int index) override { reports << index; }
};

// Both ends are included: numbers(1, 3) gives "1", "2", "3". If from is greater than to, the list
// is empty.
QStringList numbers(int from, int to)
{
    QStringList titles;
    for (int k = from; k <= to; ++k)
        titles << QString::number(k);
    return titles;
}

// Judges by the colour the button really has, not by selectIndex, so a strip whose number and look
// disagree is caught.
bool highlighted(const QPushButton *button)
{
    return ControlStyle::backgroundColor(button) ==
           OVPagesControllerView::selectedBackgroundColor();
}
} // namespace

// Each test builds its own strip and calls initPageButtonWithNum before anything else, since that
// creates the buttons. Tests that count reports attach the delegate afterwards, so their lists
// start empty.
class tst_OVPagesControllerView : public QObject
{
    Q_OBJECT
private slots:
    void titlesForPageCounts_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("width");
        // Buttons are 30 wide and start 35 apart, so n of them take n * 35 - 5: 100 for three, 345
        // for ten.
        QTest::newRow("3 pages") << 3 << numbers(1, 3) << 100;
        QTest::newRow("10 pages") << 10 << numbers(1, 10) << 345;
        // Eleven is the first count to be shortened. Eight numbers, the ellipsis and the last page
        // make ten buttons again, so the width stays at 345 here and for 300 pages.
        QTest::newRow("11 pages") << 11
                                  << (numbers(1, 8) << "..."
                                                    << "11")
                                  << 345;
        QTest::newRow("300 pages") << 300
                                   << (numbers(1, 8) << "..."
                                                     << "300")
                                   << 345;
        // Without pages there is still one button, "1", while maxNum stays 0.
        QTest::newRow("no pages") << 0 << QStringList{"1"} << 30;
        QTest::newRow("one page") << 1 << QStringList{"1"} << 30;
    }
    void titlesForPageCounts()
    {
        QFETCH(int, pages);
        QFETCH(QStringList, titles);
        QFETCH(int, width);
        OVPagesControllerView strip;
        strip.initPageButtonWithNum(pages);
        QCOMPARE(strip.buttonTitles(), titles);
        QCOMPARE(strip.maxNum, pages);
        QCOMPARE(strip.selectIndex, 1);
        QCOMPARE(OVPagesControllerView::widthForPages(pages), width);
        for (int k = 0; k < strip.buttonArray.size(); ++k) {
            QCOMPARE(strip.buttonArray.at(k)->geometry(), QRect(k * 35, 0, 30, 30));
            // Right after set-up only the first button is lit, matching selectIndex 1.
            QCOMPARE(highlighted(strip.buttonArray.at(k)), k == 0);
        }
    }

    // Page 1 is selected during set-up, before the delegate is there to hear of it. The list must
    // stay empty when the delegate is attached.
    void initialSelectionIsNotReportedWithoutDelegate()
    {
        OVPagesControllerView strip;
        Recorder recorder;
        strip.initPageButtonWithNum(3);
        strip.delegate = &recorder;
        QVERIFY(recorder.reports.isEmpty());
        // Buttons are counted from 0 and pages from 1, so button 2 is page 3.
        QTest::mouseClick(strip.buttonArray.at(2), Qt::LeftButton);
        QCOMPARE(strip.selectIndex, 3);
        QCOMPARE(recorder.reports, QList<int>{3});
        QVERIFY(highlighted(strip.buttonArray.at(2)));
        QVERIFY(!highlighted(strip.buttonArray.at(0)));
    }

    void stepsStopAtTheEnds()
    {
        OVPagesControllerView strip;
        Recorder recorder;
        strip.initPageButtonWithNum(3);
        strip.delegate = &recorder;
        // Despite its name, lastPage steps back by one. On page 1 it changes nothing and reports
        // nothing.
        strip.lastPage();
        QCOMPARE(strip.selectIndex, 1);
        strip.nextPage();
        strip.nextPage();
        strip.nextPage();
        QCOMPARE(strip.selectIndex, 3);
        // Three steps forward from page 1 give 2, then 3, then nothing: a step that does not move
        // is not reported.
        QCOMPARE(recorder.reports, (QList<int>{2, 3}));

        // With no pages the single button is not a page to move to.
        OVPagesControllerView empty;
        empty.initPageButtonWithNum(0);
        empty.delegate = &recorder;
        empty.nextPage();
        QCOMPARE(empty.selectIndex, 1);
        // The recorder serves both strips, so a count still at 2 means the empty one reported
        // nothing.
        QCOMPARE(recorder.reports.size(), 2);
    }

    void windowFollowsTheSelectedPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("start") << 6
                               << (numbers(1, 8) << "..."
                                                 << "30");
        // In the middle the window runs from two pages before the selected one to three after it:
        // 13 to 18 for page 15. With 1, 30 and two ellipses that is ten buttons.
        QTest::newRow("middle") << 15
                                << (QStringList{"1", "..."} << numbers(13, 18) << "..."
                                                            << "30");
        // Near the end the window stands still at 23 to 29 and the right ellipsis goes. Pages 25
        // and 30 therefore show the same titles and differ only in the highlight.
        QTest::newRow("end") << 25 << (QStringList{"1", "..."} << numbers(23, 29) << "30");
        QTest::newRow("last") << 30 << (QStringList{"1", "..."} << numbers(23, 29) << "30");
    }
    void windowFollowsTheSelectedPage()
    {
        QFETCH(int, page);
        QFETCH(QStringList, titles);
        OVPagesControllerView strip;
        strip.initPageButtonWithNum(30);
        strip.selectPageButtonWithIndex(page);
        QCOMPARE(strip.buttonTitles(), titles);
        QCOMPARE(strip.buttonArray.size(), 10);
        QVERIFY(strip.selectedButton());
        QCOMPARE(strip.selectedButton()->text(), QString::number(page));
        QVERIFY(highlighted(strip.selectedButton()));
        // Checking the selected button alone would miss an old one left lit after the window
        // moved, so all lit buttons are counted.
        int lit = 0;
        for (const QPushButton *button : strip.buttonArray)
            lit += highlighted(button) ? 1 : 0;
        QCOMPARE(lit, 1);
    }

    // Clicking only what the strip shows, every page of a long list can be reached.
    void everyPageIsReachableByClicks()
    {
        OVPagesControllerView strip;
        Recorder recorder;
        strip.initPageButtonWithNum(57);
        strip.delegate = &recorder;
        QSet<int> reached{1};
        // The limit of 200 rounds ends the loop if the strip stops advancing; the count after it
        // then fails instead of the test hanging.
        for (int round = 0; round < 200 && reached.size() < 57; ++round) {
            // The right-hand ellipsis, else the highest numbered button below the last page.
            QPushButton *next = nullptr;
            const QList<int> pages = strip.buttonPages();
            // Going left to right, each later page overwrites next, so the highest one wins. An
            // ellipsis ends the search only once next is set, so one met before any later page is
            // passed over.
            for (int k = 0; k < strip.buttonArray.size(); ++k) {
                if (pages.at(k) > strip.selectIndex && pages.at(k) < 57)
                    next = strip.buttonArray.at(k);
                if (next && strip.buttonArray.at(k)->text() == "...")
                    break;
            }
            // Nothing lies between the selected page and 57, so the last button is all that
            // remains to click.
            if (!next)
                next = strip.buttonArray.last();
            // Pages are noted before the click, while pages still matches the buttons on show. An
            // ellipsis displays no number and does not count as reached.
            for (int k = 0; k < strip.buttonArray.size(); ++k) {
                if (strip.buttonArray.at(k)->text() != "...")
                    reached.insert(pages.at(k));
            }
            QTest::mouseClick(next, Qt::LeftButton);
            QCOMPARE(recorder.reports.last(), strip.selectIndex);
        }
        QCOMPARE(reached.size(), 57);
        strip.selectPageButtonWithIndex(57);
        QCOMPARE(strip.selectedButton()->text(), "57");
    }
};

QTEST_MAIN(tst_OVPagesControllerView)
#include "tst_OVPagesControllerView.moc"
