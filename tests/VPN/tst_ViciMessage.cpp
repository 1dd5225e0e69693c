// The VICI message encoding: what charon reads from us and what we read from charon.
#include "VPN/ViciMessage.h"

#include <QTest>

// Pins the byte format of ViciMessage from both sides: encode() against hand-written bytes,
// decode() against the encoder's own output and against damaged input. Messages are trees of
// values, lists and nested sections, and the order of entries is part of what has to survive. For
// damaged input, decode() must return nothing rather than a partial tree.
class tst_ViciMessage : public QObject
{
    Q_OBJECT
private slots:
    void encodesTheWireLayout();
    void roundTripKeepsOrderAndNesting();
    void damagedMessagesAreRefused_data();
    void damagedMessagesAreRefused();
};

void tst_ViciMessage::encodesTheWireLayout()
{
    ViciMessage m;
    m.set("a", "xy");
    m.setList("l", {"1"});
    m.section("s").set("k", "");
    // Traced for a=xy: 03 marks a key/value, 01 is the name length, 00 02 the big-endian value
    // length, 7 bytes in all. The list takes 8 bytes (04 opens it, 05 starts an item, 06 closes),
    // the section 9 (01 opens, 02 closes). Sizes are explicit because the data holds zero bytes,
    // and the literals are split so that a following hex digit does not join the escape.
    const QByteArray expected = QByteArray("\x03\x01"
                                           "a\x00\x02xy",
                                           7) +
                                QByteArray("\x04\x01l\x05\x00\x01"
                                           "1\x06",
                                           8) +
                                QByteArray("\x01\x01s\x03\x01k\x00\x00\x02", 9);
    QCOMPARE(m.encode().toHex(' '), expected.toHex(' '));
}

void tst_ViciMessage::roundTripKeepsOrderAndNesting()
{
    ViciMessage m;
    ViciMessage &conn = m.section("orvaneip");
    conn.set("version", "2");
    conn.setList("remote_addrs", {"10.77.0.1"});
    conn.section("children").section("orvaneip").setList("remote_ts", {"0.0.0.0/0", "::/0"});
    m.set("up", "yes");
    m.set("up", "no"); // a key set again keeps its place and takes the new value

    const auto decoded = ViciMessage::decode(m.encode());
    QVERIFY(decoded);
    // Comparing the encoded bytes also catches a changed order, which lookups by name would miss.
    QCOMPARE(decoded->encode(), m.encode());
    QCOMPARE(decoded->value("up"), QByteArray("no"));
    const ViciMessage *c = decoded->findSection("orvaneip");
    QVERIFY(c);
    QCOMPARE(c->list("remote_addrs"), QList<QByteArray>{"10.77.0.1"});
    QCOMPARE(c->findSection("children")->findSection("orvaneip")->list("remote_ts"),
             (QList<QByteArray>{"0.0.0.0/0", "::/0"}));
    QCOMPARE(decoded->sectionNames(), QList<QByteArray>{"orvaneip"});
    QVERIFY(!decoded->findSection("missing"));
}

void tst_ViciMessage::damagedMessagesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Announces 9 bytes of value where 2 follow.
    QTest::newRow("value longer than the data") << QByteArray("\x03\x01"
                                                              "a\x00\x09xy",
                                                              7);
    QTest::newRow("name longer than the data") << QByteArray("\x03\x09"
                                                             "a",
                                                             3);
    QTest::newRow("section never closed") << QByteArray("\x01\x01s\x03\x01k\x00\x00", 8);
    QTest::newRow("section end at the top") << QByteArray("\x02", 1);
    QTest::newRow("list never closed") << QByteArray("\x04\x01l\x05\x00\x00", 6);
    QTest::newRow("key/value inside a list") << QByteArray("\x04\x01l\x03\x01k\x00\x00\x06", 9);
    QTest::newRow("unknown element") << QByteArray("\x09", 1);
    // All 40 sections are closed properly, so depth alone is the reason to refuse this one.
    QByteArray deep;
    for (int i = 0; i < 40; ++i)
        deep += QByteArray("\x01\x01s", 3);
    for (int i = 0; i < 40; ++i)
        deep += '\x02';
    QTest::newRow("nested too deep") << deep;
}

void tst_ViciMessage::damagedMessagesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!ViciMessage::decode(bytes));
}

QTEST_GUILESS_MAIN(tst_ViciMessage)
#include "tst_ViciMessage.moc"
