// What the automatic change decides apart from the tunnel: the pool's text, each kind of pool
// drawing from the reference service's answers, the repeat rule by the address history and an
// injected clock, the jitter by an injected random source, and when a change gives up.
#include "Client/RotationPolicy.h"
#include "Storage/AddressHistory.h"
#include "Storage/FavouriteLines.h"
#include "Storage/Settings.h"
#include "VpnServiceFixture.h"

#include <QSignalSpy>

#include <optional>

namespace {

const QString RandomPath = QStringLiteral("api/server/get_rand_srv");
// A fixed origin for the history and the injected clocks, so no verdict depends on the machine's
// date.
const QDateTime T0 = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// Builds a history record from minutes after T0. Without an end minute the end stays unset, which
// means the address is still held; an end of 0 is a real end. An empty ip stands for a failed
// lookup.
AddressRecord held(const QString &ip, int startMinute, int endMinute = -1)
{
    AddressRecord r;
    r.start = T0.addSecs(startMinute * 60);
    if (endMinute >= 0)
        r.end = T0.addSecs(endMinute * 60);
    r.ip = ip;
    r.line.ipNum = QStringLiteral("127.16.0.2");
    return r;
}

// Waits for a pool's answer.
std::optional<RotationPool::Failure> prepared(RotationPool &pool)
{
    bool done = false;
    std::optional<RotationPool::Failure> failure;
    // The answer comes through a callback, so the flag tells "answered without failure" from "not
    // answered yet". An empty result means the pool is ready.
    pool.prepare([&](const std::optional<RotationPool::Failure> &f) {
        failure = f;
        done = true;
    });
    // Silence is turned into a failure, so that a check such as !prepared(pool) cannot pass on a
    // pool that did not answer.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return RotationPool::Failure{
            RotationPool::Failure::Transport, QStringLiteral("no answer"), {}};
    return failure;
}

// The outcome of one draw. The line counts only when failure is empty.
struct Draw
{
    SavedLine line;
    std::optional<RotationPool::Failure> failure;
};

// Draws one line and waits for it. The avoid argument is the line in use, which the pool should
// pass over; empty means there is none.
Draw drawn(RotationPool &pool, const QString &avoid = QString())
{
    Draw d;
    bool done = false;
    pool.draw(avoid, [&](const SavedLine &line, const std::optional<RotationPool::Failure> &f) {
        d = Draw{line, f};
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        d.failure =
            RotationPool::Failure{RotationPool::Failure::Transport, QStringLiteral("none"), {}};
    return d;
}

SavedLine favourite(const QString &ipNum, const QString &city)
{
    SavedLine l;
    l.ipNum = ipNum;
    l.ip = ipNum;
    l.city = city;
    return l;
}

} // namespace

// The tests climb from the parts to the whole: the pool's text, the repeat rule and the jitter as
// plain calculations, then pools drawing from the running service, then a policy that joins pool,
// rule and clock, and last the stored settings. No tunnel is involved: addresses are handed to
// judge() by hand, and time and randomness come from injected functions. The helpers above turn
// the callback answers of pools into return values.
class tst_RotationPolicy : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void poolText_data();
    void poolText();
    void repeatRule_data();
    void repeatRule();
    void jitter_data();
    void jitter();
    void anyLineIsTheServicesRandomLine();
    void provinceAndCityDrawEachLineOnceARound_data();
    void provinceAndCityDrawEachLineOnceARound();
    void placeWithoutLinesIsEmpty();
    void orderedPoolsGoRoundAndPassTheLineInUse();
    void handPickedLineTheServiceDoesNotListIsRefused();
    void changeTriesThePoolThenSaysItIsExhausted();
    void settingsChooseThePool();

private:
    VpnServiceFixture m_fx;
};

void tst_RotationPolicy::init()
{
    // There is no login here. The test of the random line logs in by itself, since that request
    // needs a session.
    QVERIFY(m_fx.start());
}

void tst_RotationPolicy::cleanup()
{
    m_fx.stop();
}

void tst_RotationPolicy::poolText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("normal"); // how the pool writes itself back
    QTest::newRow("any") << "any" << true << "any";
    // Blanks around the word, the colon and the value are dropped, and the text written back has
    // none.
    QTest::newRow("spaces") << "  city : 太原 " << true << "city:太原";
    QTest::newRow("province") << "province:山西" << true << "province:山西";
    // With a slash the value is province, then city; without one it is a city alone. Here both
    // have the same name, so only the position tells them apart.
    QTest::newRow("city of a province") << "city:吉林/吉林" << true << "city:吉林/吉林";
    QTest::newRow("favourites") << "favourites" << true << "favourites";
    QTest::newRow("lines, a repeat dropped")
        << "lines:127.16.0.2, 127.16.0.3,127.16.0.2" << true << "lines:127.16.0.2,127.16.0.3";
    QTest::newRow("fastest") << "fastest:山西/太原" << true << "fastest:山西/太原";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("unknown word") << "nearest:太原" << false << "";
    QTest::newRow("any with a value") << "any:x" << false << "";
    QTest::newRow("province without one") << "province:" << false << "";
    // A slash demands both parts: an empty city is refused here, an empty province in the next
    // row.
    QTest::newRow("city without one") << "city:山西/" << false << "";
    QTest::newRow("province part empty") << "fastest:/太原" << false << "";
    // An empty entry makes the whole list invalid and is not skipped, whereas a repeated line is
    // quietly dropped.
    QTest::newRow("an empty line") << "lines:127.16.0.2,,127.16.0.3" << false << "";
    QTest::newRow("no lines") << "lines:" << false << "";
}

void tst_RotationPolicy::poolText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, normal);
    QString error;
    const auto choice = RotationPoolChoice::fromText(text, &error);
    QCOMPARE(choice.has_value(), valid);
    if (!valid) {
        // A refused text must come with a reason; the normal form is not used for such rows.
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(choice->toText(), normal);
    // Reading the normal form back must give an equal choice, so a pool can be stored as text
    // without loss.
    QCOMPARE(RotationPoolChoice::fromText(normal), choice);
}

void tst_RotationPolicy::repeatRule_data()
{
    using V = AddressRepeatRule::Verdict;
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("now"); // minutes after T0
    QTest::addColumn<AddressRepeatRule::Verdict>("verdict");
    // The history: .1 held 0–5, .2 held 5–10, a failed lookup 10–11, .3 held from 11 on.
    QTest::newRow("never seen") << 1 << 0 << "192.0.2.9" << 12 << V::Fresh;
    // The address held most recently has a verdict of its own, apart from WithinLast.
    QTest::newRow("the one just before") << 1 << 0 << "192.0.2.3" << 12 << V::SameAsLast;
    // A rule of one looks back only to .3, so .2 is free again. The next row widens it to two and
    // catches .2.
    QTest::newRow("two back, rule of one") << 1 << 0 << "192.0.2.2" << 12 << V::Fresh;
    QTest::newRow("two back, rule of two") << 2 << 0 << "192.0.2.2" << 12 << V::WithinLast;
    // The last three known addresses are .3, .2 and .1. If the failed lookup counted, .1 would be
    // the fourth and pass as fresh.
    QTest::newRow("unknown addresses do not count") << 3 << 0 << "192.0.2.1" << 12 << V::WithinLast;
    // The time runs from the end of the holding: .1 was left at minute 5, so at minute 20 it is 15
    // minutes old, within 30.
    QTest::newRow("within the minutes") << 1 << 30 << "192.0.2.1" << 20 << V::WithinMinutes;
    // The limit itself is included: 35 - 5 = 30 is still refused, while 36 - 5 = 31 in the next
    // row is fresh.
    QTest::newRow("left exactly that long ago") << 1 << 30 << "192.0.2.1" << 35 << V::WithinMinutes;
    QTest::newRow("left longer ago") << 1 << 30 << "192.0.2.1" << 36 << V::Fresh;
    // Without an address there is no verdict on repetition, however wide the rule.
    QTest::newRow("lookup failed: nothing to judge") << 5 << 60 << "" << 12 << V::Unknown;
}

void tst_RotationPolicy::repeatRule()
{
    QFETCH(int, last);
    QFETCH(int, minutes);
    QFETCH(QString, ip);
    QFETCH(int, now);
    QFETCH(AddressRepeatRule::Verdict, verdict);
    const QList<AddressRecord> history{
        held(QStringLiteral("192.0.2.1"), 0, 5), held(QStringLiteral("192.0.2.2"), 5, 10),
        held(QString(), 10, 11), held(QStringLiteral("192.0.2.3"), 11)};
    const AddressRepeatRule rule(last, minutes);
    QCOMPARE(rule.judge(ip, history, T0.addSecs(now * 60)), verdict);
    // The rule by time follows the clock given to it, not the machine's.
    if (minutes > 0 && verdict == AddressRepeatRule::Verdict::WithinMinutes)
        QCOMPARE(rule.judge(ip, history, T0.addSecs((now + minutes + 1) * 60)),
                 AddressRepeatRule::Verdict::Fresh);
}

void tst_RotationPolicy::jitter_data()
{
    QTest::addColumn<int>("spread");
    QTest::addColumn<quint32>("random");    // what the source returns
    QTest::addColumn<qint64>("intervalMs"); // for a 60 s cycle with a 10 s floor
    QTest::addColumn<quint32>("bound");     // the bound the source is asked for; 0: not asked
    // With no spread the source is not consulted: its 7 has no effect and the recorded bound stays
    // 0.
    QTest::newRow("no spread") << 0 << quint32(7) << qint64(60000) << quint32(0);
    // The interval is the cycle less the spread plus the random value: 60000 - 15000 + 0 = 45000.
    // The bound is 2 * 15000 + 1 and is itself excluded, so the largest value, 30000, gives
    // exactly 75000.
    QTest::newRow("shortest") << 15 << quint32(0) << qint64(45000) << quint32(30001);
    QTest::newRow("middle") << 15 << quint32(15000) << qint64(60000) << quint32(30001);
    QTest::newRow("longest") << 15 << quint32(30000) << qint64(75000) << quint32(30001);
    // 60000 - 55000 + 0 = 5000 lies under the floor and is raised to 10000. The source is still
    // asked over the full spread, 2 * 55000 + 1.
    QTest::newRow("never below the floor") << 55 << quint32(0) << qint64(10000) << quint32(110001);
}

void tst_RotationPolicy::jitter()
{
    QFETCH(int, spread);
    QFETCH(quint32, random);
    QFETCH(qint64, intervalMs);
    QFETCH(quint32, bound);
    quint32 asked = 0;
    // The fake source records the bound it was asked for and returns the row's value.
    const CycleJitter jitter(spread, [&](quint32 b) {
        asked = b;
        return random;
    });
    QCOMPARE(jitter.nextIntervalMs(60, 10), intervalMs);
    QCOMPARE(asked, bound);

    // The system's source stays within the spread.
    const CycleJitter real(spread);
    for (int i = 0; i < 200; ++i) {
        const qint64 ms = real.nextIntervalMs(60, 10);
        // The lower limit is the floor where the spread reaches beneath it: a spread of 55 allows
        // 10000 to 115000 ms.
        QVERIFY(ms >= qMax<qint64>(10000, 60000 - spread * 1000) && ms <= 60000 + spread * 1000);
    }
}

void tst_RotationPolicy::anyLineIsTheServicesRandomLine()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    RotationPool pool(RotationPoolChoice::any(), nullptr);
    QVERIFY(!prepared(pool));
    // The service picks the line itself, so the pool has no count to give and reports -1.
    QCOMPARE(pool.size(), -1);
    const Draw d = drawn(pool);
    QVERIFY(!d.failure);
    QVERIFY(d.line.isValid());
    QVERIFY(!d.line.city.isEmpty() && !d.line.name.isEmpty());
    // Shows that the line came from the service's random request and not from a list kept by the
    // pool.
    QVERIFY(m_fx.service->requestCount(RandomPath) >= 1);

    // Without a session the service refuses, and the pool says so.
    m_fx.service->expireSessions();
    // The same pool is drawn from again: the lost session shows up at the draw, as a refusal and
    // not as a transport failure.
    const Draw refused = drawn(pool);
    QVERIFY(refused.failure);
    QCOMPARE(refused.failure->kind, RotationPool::Failure::Refused);
}

void tst_RotationPolicy::provinceAndCityDrawEachLineOnceARound_data()
{
    QTest::addColumn<QString>("pool");
    QTest::newRow("province") << "province:山西";
    QTest::newRow("city") << "city:太原";
    QTest::newRow("city of a province") << "city:山西/大同";
}

void tst_RotationPolicy::provinceAndCityDrawEachLineOnceARound()
{
    QFETCH(QString, pool);
    const RotationPoolChoice choice = *RotationPoolChoice::fromText(pool);
    RotationPool p(choice, nullptr);
    QVERIFY(!prepared(p));
    // What the catalogue holds for the place, to compare with.
    QSet<QString> expected;
    // A part missing from the choice matches everything, so a city without a province is compared
    // by city alone.
    for (const CatalogueLine &l : m_fx.service->lines().lines())
        if ((choice.province.isEmpty() || l.province == choice.province) &&
            (choice.city.isEmpty() || l.city == choice.city))
            expected.insert(l.ipNum);
    QCOMPARE(p.size(), int(expected.size()));

    QSet<QString> seen;
    QString inUse;
    // As many draws as there are lines make one full round. With no repeats among them, the sets
    // can only be equal if each line came once.
    for (int i = 0; i < expected.size(); ++i) {
        const Draw d = drawn(p, inUse);
        // QVERIFY2 may build its message even when the check passes, so failure is read only when
        // it is set.
        QVERIFY2(!d.failure, qPrintable(d.failure ? d.failure->message : QString()));
        QVERIFY2(expected.contains(d.line.ipNum), qPrintable(d.line.ipNum));
        QVERIFY2(!seen.contains(d.line.ipNum), "a line came twice in one round");
        QVERIFY(d.line.ipNum != inUse);
        seen.insert(d.line.ipNum);
        inUse = d.line.ipNum;
    }
    QCOMPARE(seen, expected);
    // A new round, still never the line in use.
    const Draw again = drawn(p, inUse);
    QVERIFY(!again.failure);
    QVERIFY(again.line.ipNum != inUse);
    QVERIFY(expected.contains(again.line.ipNum));
}

void tst_RotationPolicy::placeWithoutLinesIsEmpty()
{
    // In the third text both names exist in the catalogue but not together, so the city must be
    // looked up within its province.
    for (const QString &text : {QStringLiteral("city:无此城"), QStringLiteral("province:无此省"),
                                QStringLiteral("city:北京/太原")}) {
        RotationPool pool(*RotationPoolChoice::fromText(text), nullptr);
        const auto failure = prepared(pool);
        QVERIFY2(failure, qPrintable(text));
        QCOMPARE(failure->kind, RotationPool::Failure::Empty);
        // The message must name the place as it was written, that is the text after the colon.
        QVERIFY2(failure->message.contains(text.mid(text.indexOf(QLatin1Char(':')) + 1)),
                 qPrintable(failure->message));
    }
}

void tst_RotationPolicy::orderedPoolsGoRoundAndPassTheLineInUse()
{
    FavouriteLines favourites;
    RotationPool fromFavourites(RotationPoolChoice::favourites(), &favourites);
    // An empty list is a failure when preparing. The same pool is prepared again below, once
    // favourites exist, and then succeeds.
    const auto empty = prepared(fromFavourites);
    QVERIFY(empty);
    QCOMPARE(empty->kind, RotationPool::Failure::Empty);

    const QStringList addresses{QStringLiteral("127.16.0.2"), QStringLiteral("127.16.0.3"),
                                QStringLiteral("127.16.0.4")};
    for (const QString &a : addresses)
        QVERIFY(favourites.add(favourite(a, QStringLiteral("东城"))));
    RotationPool byHand(RotationPoolChoice::ofLines(addresses), nullptr);
    QVERIFY(!prepared(fromFavourites));
    QVERIFY(!prepared(byHand));
    QCOMPARE(byHand.size(), 3);
    // The hand-picked lines come with the service's names for them.
    QCOMPARE(drawn(byHand).line.name, m_fx.service->lines().lines().front().name);

    for (RotationPool *pool : {&fromFavourites, &byHand}) {
        QStringList order;
        // The line in use comes from outside the pool's own draws, as when the tunnel was already
        // up before the rotation began.
        QString inUse = QStringLiteral("127.16.0.3"); // connected to the second one already
        for (int i = 0; i < 4; ++i) {
            inUse = drawn(*pool, inUse).line.ipNum;
            order << inUse;
        }
        // The pool by hand has already given .2 in the check of the name. Its turn is at .3, which
        // is in use and passed over, so it goes on with .4, .2, .3, .4. The favourites have given
        // nothing yet and start at .2.
        const QStringList expected =
            pool == &byHand
                ? QStringList{QStringLiteral("127.16.0.4"), QStringLiteral("127.16.0.2"),
                              QStringLiteral("127.16.0.3"), QStringLiteral("127.16.0.4")}
                : QStringList{QStringLiteral("127.16.0.2"), QStringLiteral("127.16.0.3"),
                              QStringLiteral("127.16.0.4"), QStringLiteral("127.16.0.2")};
        QCOMPARE(order, expected);
    }
    // A favourite removed meanwhile is not drawn again.
    QVERIFY(favourites.remove(QStringLiteral("127.16.0.4")));
    for (int i = 0; i < 3; ++i)
        QVERIFY(drawn(fromFavourites).line.ipNum != QStringLiteral("127.16.0.4"));
}

void tst_RotationPolicy::handPickedLineTheServiceDoesNotListIsRefused()
{
    RotationPool pool(
        RotationPoolChoice::ofLines({QStringLiteral("127.16.0.2"), QStringLiteral("127.99.9.9")}),
        nullptr);
    // One unknown line refuses the whole pool, even though the other is listed, and the message
    // names the culprit.
    const auto failure = prepared(pool);
    QVERIFY(failure);
    QCOMPARE(failure->kind, RotationPool::Failure::Refused);
    QVERIFY(failure->message.contains(QStringLiteral("127.99.9.9")));

    // The service gone: said as a transport failure.
    m_fx.service->pause();
    RotationPool unreachable(RotationPoolChoice::inCity(QStringLiteral("太原")), nullptr);
    const auto gone = prepared(unreachable);
    QVERIFY(gone);
    QCOMPARE(gone->kind, RotationPool::Failure::Transport);
}

void tst_RotationPolicy::changeTriesThePoolThenSaysItIsExhausted()
{
    AddressHistory history;
    QVERIFY(history.begin(held(QStringLiteral("192.0.2.1"), 0, 1)));
    QVERIFY(history.begin(held(QStringLiteral("192.0.2.2"), 1, 2)));
    // No end minute: .3 is still held and is the latest address in the history.
    QVERIFY(history.begin(held(QStringLiteral("192.0.2.3"), 2)));
    RotationPolicy policy(&history, nullptr);
    policy.setPool(
        RotationPoolChoice::ofLines({QStringLiteral("127.16.0.2"), QStringLiteral("127.16.0.3"),
                                     QStringLiteral("127.16.0.4")}));
    // Refuses the latest address and any address left within the last ten minutes.
    policy.setRepeatRule(AddressRepeatRule(1, 10));
    // At minute 5, .1 was left four minutes ago and .2 three, so both fall within the ten.
    policy.setClock([] { return T0.addSecs(5 * 60); });
    QVERIFY(!prepared(policy.pool()));
    // A change may try as many lines as the pool holds.
    QCOMPARE(policy.triesAllowed(), 3);
    QSignalSpy refused(&policy, &RotationPolicy::addressRefused);
    QSignalSpy exhausted(&policy, &RotationPolicy::poolExhausted);

    // A change whose first line brings a new address keeps it.
    policy.beginChange();
    // A try is nextLine() followed by judge(). The drawn line is ignored, because the test
    // supplies the address itself.
    policy.nextLine(QString(), [](const SavedLine &, const auto &) {});
    QCOMPARE(policy.judge(QStringLiteral("192.0.2.50")), RotationPolicy::Decision::Keep);

    // Every line brings an address held within ten minutes: three tries, then exhausted.
    policy.beginChange();
    const QStringList seen{QStringLiteral("192.0.2.3"), QStringLiteral("192.0.2.1"),
                           QStringLiteral("192.0.2.2")};
    const QList<RotationPolicy::Decision> expected{RotationPolicy::Decision::TryAnother,
                                                   RotationPolicy::Decision::TryAnother,
                                                   RotationPolicy::Decision::Exhausted};
    // Both refusals with tries left ask for another line; the third has none left and ends the
    // change.
    for (int i = 0; i < 3; ++i) {
        policy.nextLine(QString(), [](const SavedLine &, const auto &) {});
        QCOMPARE(policy.judge(seen.at(i)), expected.at(i));
    }
    // Only refusals that lead to another try are signalled here. The third one is reported through
    // poolExhausted instead.
    QCOMPARE(refused.size(), 2);
    QCOMPARE(refused.first().at(1).value<AddressRepeatRule::Verdict>(),
             AddressRepeatRule::Verdict::SameAsLast);
    // The second refusal concerns .1, which is not the latest address, so the rule by time catches
    // it.
    QCOMPARE(refused.last().at(1).value<AddressRepeatRule::Verdict>(),
             AddressRepeatRule::Verdict::WithinMinutes);
    QCOMPARE(exhausted.size(), 1);
    // The second argument is the number of lines tried.
    QCOMPARE(exhausted.first().at(1).toInt(), 3);

    // Later, by the clock, the old addresses are allowed again.
    policy.setClock([] { return T0.addSecs(60 * 60); });
    policy.beginChange();
    policy.nextLine(QString(), [](const SavedLine &, const auto &) {});
    QCOMPARE(policy.judge(QStringLiteral("192.0.2.1")), RotationPolicy::Decision::Keep);
}

void tst_RotationPolicy::settingsChooseThePool()
{
    QVERIFY(Settings::setValue(Settings::RotationPool, QStringLiteral("city:山西/太原")));
    QVERIFY(Settings::setValue(Settings::RotationAvoidLast, 4));
    QVERIFY(Settings::setValue(Settings::RotationAvoidMinutes, 999999)); // beyond the bound
    QVERIFY(Settings::setValue(Settings::RotationJitterSeconds, 15));
    // Loading settings needs neither a history nor favourites, so both may be null here.
    RotationPolicy policy(nullptr, nullptr);
    policy.loadSettings();
    // inCity() takes the city first and then the province, the reverse of their order in the text.
    QCOMPARE(policy.poolChoice(),
             RotationPoolChoice::inCity(QStringLiteral("太原"), QStringLiteral("山西")));
    QCOMPARE(policy.repeatRule().lastAddresses(), 4);
    // Storing the oversized value succeeds, yet the policy ends up with the setting's maximum.
    QCOMPARE(policy.repeatRule().minutes(), Settings::maximum(Settings::RotationAvoidMinutes));
    QCOMPARE(policy.jitter().spreadSeconds(), 15);
    // A stored text that names no pool reads as any line.
    QVERIFY(Settings::setValue(Settings::RotationPool, QStringLiteral("somewhere")));
    policy.loadSettings();
    // The second load replaces the city pool from the first; the earlier choice is not kept when
    // the text is invalid.
    QCOMPARE(policy.poolChoice(), RotationPoolChoice::any());
}

QTEST_GUILESS_MAIN(tst_RotationPolicy)
#include "tst_RotationPolicy.moc"
