// The echo request as built and the reply checks over crafted datagrams, and the ping lines and
// statistics a session prints. No socket is opened here.
#include "Ping/IcmpEchoSocket.h"
#include "Ping/PingEvent.h"
#include "PingRecorder.h"

#include <QTest>

#include <cerrno>

namespace {

// Checks an echo pinger by feeding it hand-built datagrams and comparing its verdicts, and checks
// the text that ping events print. The free helpers build byte-exact ICMP messages, optionally
// behind an IPv4 header, and pingers that have an address and a sequence counter but are never
// started. The data functions fill tables of rows, and the matching test functions run once per
// row. The IPv4 reply rows carry the identifier of one pinger that must exist before the table is
// built, while the other pinger tests create their own. The last tests fill events by hand and
// compare whole strings.
quint16 be16(const QByteArray &data, int offset)
{
    // The uchar casts stop bytes of 0x80 and above from sign-extending where char is signed. Bytes
    // 0x12 0x34 give 0x1234.
    return quint16((uchar(data.at(offset)) << 8) | uchar(data.at(offset + 1)));
}

void putBe16(QByteArray &data, int offset, quint16 value)
{
    // The high byte goes first, which is network order. Both bytes must already exist in data,
    // since nothing here is meant to grow it.
    data[offset] = char(value >> 8);
    data[offset + 1] = char(value & 0xff);
}

// An echo reply as a host would send it, with a correct checksum unless told otherwise.
QByteArray echoReply(quint8 type, quint8 code, quint16 identifier, quint16 sequence,
                     const QByteArray &payload = IcmpEchoSocket::defaultPayload(0))
{
    // The checksum field at bytes 2 and 3 starts as zero and has to stay so until the sum is
    // taken, because the sum covers the field itself.
    QByteArray icmp(8, '\0');
    icmp[0] = char(type);
    icmp[1] = char(code);
    putBe16(icmp, 4, identifier);
    putBe16(icmp, 6, sequence);
    icmp += payload;
    // This must come last: a change to any field or to the payload after this point makes the
    // checksum wrong, which some rows below use on purpose.
    putBe16(icmp, 2, IcmpEchoSocket::internetChecksum(icmp.constData(), int(icmp.size())));
    return icmp;
}

// The same message behind an IPv4 header of headerWords 32-bit words, as a raw socket hands it.
QByteArray withIPv4Header(const QByteArray &icmp, int timeToLive, int protocol = 1,
                          int headerWords = 5)
{
    // The fields not set below, such as the addresses and the header's own checksum, stay zero.
    QByteArray ip(headerWords * 4, '\0');
    // The high nibble is IP version 4 and the low nibble is the header length in 32-bit words, so
    // 5 words give 0x45 and 20 bytes, and 6 words give 0x46 and 24 bytes.
    ip[0] = char(0x40 | headerWords);
    putBe16(ip, 2, quint16(ip.size() + icmp.size()));
    ip[8] = char(timeToLive);
    ip[9] = char(protocol);
    return ip + icmp;
}

// Sets the address directly instead of resolving a name, so the address family is known without a
// start and no socket is needed. The default counter of 10 means that sequence numbers 0 to 9
// count as sent.
std::unique_ptr<IcmpEchoSocket> pingerFor(const QString &address, quint16 nextSequence = 10)
{
    auto pinger = std::make_unique<IcmpEchoSocket>(address);
    pinger->setHostAddress(IcmpEchoSocket::socketAddressFromText(address));
    pinger->setNextSequenceNumber(nextSequence);
    return pinger;
}

} // namespace

// Qt Test calls initTestCase first, then the other private slots as tests, and runs each slot
// named with _data to fill the table for the test of the same name.
class tst_PingPackets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void defaultPayload_data();
    void defaultPayload();
    void requestLayout_data();
    void requestLayout();
    void checksumVectors_data();
    void checksumVectors();
    void hostAddressFamily();
    void ipv4Replies_data();
    void ipv4Replies();
    void ipv6Replies_data();
    void ipv6Replies();
    void sequenceWindow_data();
    void sequenceWindow();
    void sendWithoutSocket();
    void stopWhenStopped();
    void itemLines_data();
    void itemLines();
    void statistics_data();
    void statistics();

private:
    // Shared by the IPv4 reply table and its test, because the rows hold this object's identifier
    // and a second pinger would have a different one.
    std::unique_ptr<IcmpEchoSocket> m_pinger4;
};

void tst_PingPackets::defaultPayload_data()
{
    QTest::addColumn<int>("sequence");
    QTest::addColumn<int>("bottles");
    QTest::newRow("0") << 0 << 99;
    QTest::newRow("5") << 5 << 94;
    QTest::newRow("99") << 99 << 0;
    QTest::newRow("100 starts over") << 100 << 99;
    // The count falls from 99 and repeats every 100 numbers: 65535 % 100 is 35, and 99 - 35 is 64.
    QTest::newRow("65535") << 65535 << 64;
}

void tst_PingPackets::defaultPayload()
{
    QFETCH(int, sequence);
    QFETCH(int, bottles);
    const QByteArray payload = IcmpEchoSocket::defaultPayload(quint16(sequence));
    // The number is padded on the left to 28 characters and the text adds 28 more, so the length
    // stays 56 whether the count has one digit or two.
    QCOMPARE(payload.size(), 56);
    QCOMPARE(payload, QByteArray::number(bottles).rightJustified(28, ' ') +
                          QByteArray(" bottles of beer on the wall"));
}

void tst_PingPackets::requestLayout_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("checksummed");
    QTest::newRow("IPv4") << QStringLiteral("127.0.0.1") << 8 << true;
    // An ICMPv6 checksum also covers a pseudo-header with the IP addresses, and the kernel fills
    // it in, so the request is expected to leave the field zero.
    QTest::newRow("IPv6") << QStringLiteral("::1") << 128 << false;
}

void tst_PingPackets::requestLayout()
{
    QFETCH(QString, address);
    QFETCH(int, type);
    QFETCH(bool, checksummed);
    auto pinger = pingerFor(address, 0x1234);

    const QByteArray packet = pinger->echoRequest();
    // 8 header bytes and the 56 bytes of the default payload.
    QCOMPARE(packet.size(), 64);
    // Without the uchar cast, type 128 would compare as -128 where char is signed.
    QCOMPARE(int(uchar(packet.at(0))), type);
    QCOMPARE(int(packet.at(1)), 0);
    QCOMPARE(be16(packet, 4), pinger->identifier());
    QCOMPARE(be16(packet, 6), quint16(0x1234));
    QCOMPARE(packet.mid(8), IcmpEchoSocket::defaultPayload(0x1234));
    // Summing a message together with its correct checksum gives 0, so this proves the stored
    // value without working it out a second time.
    if (checksummed)
        QCOMPARE(IcmpEchoSocket::internetChecksum(packet.constData(), int(packet.size())),
                 quint16(0));
    else
        QCOMPARE(be16(packet, 2), quint16(0));

    // A caller's payload replaces the default, odd lengths included.
    const QByteArray custom = pinger->echoRequest(QByteArray("abc"));
    // 8 + 3 bytes. The odd total makes the checksum handle a last byte that has no partner.
    QCOMPARE(custom.size(), 11);
    QCOMPARE(custom.mid(8), QByteArray("abc"));
    if (checksummed)
        QCOMPARE(IcmpEchoSocket::internetChecksum(custom.constData(), int(custom.size())),
                 quint16(0));
}

void tst_PingPackets::checksumVectors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("checksum");
    // The worked example of RFC 1071 (sum 0xddf2, complement 0x220d).
    QTest::newRow("RFC 1071") << QByteArray::fromHex("0001f203f4f5f6f7") << 0x220d;
    // The lone byte is padded with zero on the right: 0x01 counts as 0x0100, whose complement is
    // 0xfeff.
    QTest::newRow("odd byte is the high byte") << QByteArray::fromHex("01") << 0xfeff;
    // 0xffff + 0xffff + 0x0001 is 0x1ffff. The first fold gives 0xffff + 1 = 0x10000, which
    // carries again, and the second gives 0x0001, whose complement is 0xfffe.
    QTest::newRow("carry folds twice") << QByteArray::fromHex("ffffffff0001") << 0xfffe;
    // A sum of zero, complemented. The data length is 0, so no byte may be read.
    QTest::newRow("empty") << QByteArray() << 0xffff;
}

void tst_PingPackets::checksumVectors()
{
    QFETCH(QByteArray, data);
    QFETCH(int, checksum);
    QCOMPARE(int(IcmpEchoSocket::internetChecksum(data.constData(), int(data.size()))), checksum);
}

void tst_PingPackets::hostAddressFamily()
{
    IcmpEchoSocket pinger(QStringLiteral("example"));
    // 0 stands for no usable address, the state before any address has been set.
    QCOMPARE(pinger.hostAddressFamily(), 0);
    pinger.setHostAddress(QByteArray(8, '\2')); // too short to be a socket address
    QCOMPARE(pinger.hostAddressFamily(), 0);
    pinger.setHostAddress(IcmpEchoSocket::socketAddressFromText(QStringLiteral("192.0.2.1")));
    QCOMPARE(pinger.hostAddressFamily(), IcmpEchoSocket::FamilyIPv4);
    pinger.setHostAddress(IcmpEchoSocket::socketAddressFromText(QStringLiteral("2001:db8::1")));
    QCOMPARE(pinger.hostAddressFamily(), IcmpEchoSocket::FamilyIPv6);
    // The family follows the latest address, and a request can be built as soon as one is set,
    // without a start.
    QVERIFY(pinger.echoRequest().size() == 64);
}

void tst_PingPackets::initTestCase()
{
    // One pinger for the reply tables, so the rows can carry its random identifier.
    m_pinger4 = pingerFor(QStringLiteral("127.0.0.1"));
}

void tst_PingPackets::ipv4Replies_data()
{
    QTest::addColumn<QByteArray>("datagram"); // for the next sequence number 10
    QTest::addColumn<int>("socketTimeToLive");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("timeToLive");

    // The rows are built from the live identifier, so m_pinger4 must be set before this function
    // runs.
    const quint16 id = m_pinger4->identifier();
    // Sequence 9 is the newest one sent when the next is 10. The payload is the one for sequence
    // 0, so accepted rows also show that the payload need not match the sequence number.
    const QByteArray good = echoReply(0, 0, id, 9);
    QTest::newRow("as Linux hands it: no IP header, TTL beside") << good << 57 << true << 57;
    // The two TTL values differ on purpose: 57 comes from the socket and 64 from the header, and
    // the header has to win.
    QTest::newRow("with IP header: TTL from the header")
        << withIPv4Header(good, 64) << 57 << true << 64;
    QTest::newRow("IP header with options") << withIPv4Header(good, 33, 1, 6) << 0 << true << 33;
    // An echo reply of just the 8 header bytes is the shortest one accepted.
    QTest::newRow("header only, no payload") << echoReply(0, 0, id, 9, {}) << 64 << true << 64;

    QByteArray badSum = good;
    // Flipping one bit is certain to change the stored checksum, whatever the random identifier
    // made it.
    badSum[2] = char(badSum.at(2) ^ 0x01);
    QTest::newRow("wrong checksum") << badSum << 64 << false << 0;
    QTest::newRow("wrong checksum behind header") << withIPv4Header(badSum, 64) << 0 << false << 0;
    QByteArray badPayload = good;
    // Byte 20 is byte 12 of the payload, a padding space, so the header stays intact and the
    // checksum alone can reveal the change.
    badPayload[20] = 'X';
    QTest::newRow("payload changed after checksum") << badPayload << 64 << false << 0;
    // The cast wraps 65535 to 0, so the value differs from id in every case. The checksum is
    // correct here, which leaves the identifier as the reason for rejection.
    QTest::newRow("foreign identifier") << echoReply(0, 0, quint16(id + 1), 9) << 64 << false << 0;
    QTest::newRow("echo request, not reply") << echoReply(8, 0, id, 9) << 64 << false << 0;
    QTest::newRow("unreachable type") << echoReply(3, 1, id, 9) << 64 << false << 0;
    QTest::newRow("non-zero code") << echoReply(0, 1, id, 9) << 64 << false << 0;
    // 10 is the next number to send, so a reply to it cannot be genuine yet.
    QTest::newRow("sequence not yet sent") << echoReply(0, 0, id, 10) << 64 << false << 0;
    QTest::newRow("shorter than a header") << good.left(7) << 64 << false << 0;
    QTest::newRow("IP header, protocol TCP") << withIPv4Header(good, 64, 6) << 0 << false << 0;
    QTest::newRow("IP header longer than datagram")
        << withIPv4Header(good, 64, 1, 15).left(64) << 0 << false << 0;
    QTest::newRow("IP header, too short for ICMP")
        << withIPv4Header(good.left(4), 64) << 0 << false << 0;
    // 4 words claim 16 bytes, below the 20-byte minimum of an IPv4 header.
    QTest::newRow("IP header length under 20 bytes")
        << withIPv4Header(good, 64, 1, 4) << 0 << false << 0;
}

void tst_PingPackets::ipv4Replies()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, socketTimeToLive);
    QFETCH(bool, accepted);
    QFETCH(int, timeToLive);
    // The pinger is shared by all rows, so the counter is set again for each one.
    m_pinger4->setNextSequenceNumber(10);

    QByteArray packet = datagram;
    quint16 sequence = 0;
    // Goes in as the value the socket reported and comes out as the TTL to use. It is changed when
    // an IPv4 header supplies its own.
    int ttl = socketTimeToLive;
    QCOMPARE(m_pinger4->validatePingResponsePacket(packet, &sequence, &ttl), accepted);
    if (accepted) {
        // A high nibble of 4 marks an IPv4 header, whose length is the low nibble times 4: 0x46
        // gives 24. A bare echo reply starts with type 0, so its offset is 0.
        const int offset = (uchar(datagram.at(0)) >> 4) == 4 ? (datagram.at(0) & 0x0f) * 4 : 0;
        QCOMPARE(packet, datagram.mid(offset)); // the IP header is gone
        QCOMPARE(sequence, quint16(9));
        QCOMPARE(ttl, timeToLive);
    } else {
        QCOMPARE(packet, datagram); // left as received
    }
}

void tst_PingPackets::ipv6Replies_data()
{
    QTest::addColumn<int>("type");
    // A flag instead of a ready datagram, because the test creates a new pinger for each row and
    // its identifier is not known yet.
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("echo reply") << 129 << false << 64 << true;
    QTest::newRow("header only") << 129 << false << 8 << true;
    QTest::newRow("echo request") << 128 << false << 64 << false;
    QTest::newRow("foreign identifier") << 129 << true << 64 << false;
    QTest::newRow("too short") << 129 << false << 7 << false;
}

void tst_PingPackets::ipv6Replies()
{
    QFETCH(int, type);
    QFETCH(bool, foreign);
    QFETCH(int, length);
    QFETCH(bool, accepted);
    auto pinger = pingerFor(QStringLiteral("::1"));
    QByteArray datagram =
        echoReply(quint8(type), 0, quint16(pinger->identifier() + (foreign ? 1 : 0)), 3)
            .left(length);
    // The checksum occupies bytes 2 and 3, so a datagram under 4 bytes has no room for it.
    if (datagram.size() >= 4)
        putBe16(datagram, 2, 0xdead); // the kernel has checked it; the pinger does not

    QByteArray packet = datagram;
    quint16 sequence = 0;
    int ttl = 99;
    QCOMPARE(pinger->validatePingResponsePacket(packet, &sequence, &ttl), accepted);
    if (accepted) {
        QCOMPARE(packet, datagram);
        QCOMPARE(sequence, quint16(3));
        QCOMPARE(ttl, 99); // the hop limit the socket reported beside the datagram
    }
}

void tst_PingPackets::sequenceWindow_data()
{
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("before wrap: sent") << false << 10 << 9 << true;
    QTest::newRow("before wrap: first") << false << 10 << 0 << true;
    QTest::newRow("before wrap: next, not sent") << false << 10 << 10 << false;
    QTest::newRow("before wrap: ahead") << false << 10 << 11 << false;
    QTest::newRow("before wrap: nothing sent") << false << 0 << 0 << false;
    QTest::newRow("after wrap: 1 behind") << true << 5 << 4 << true;
    // The distance is taken modulo 65536: 5 - 65422 + 65536 = 119, the furthest behind that still
    // passes. One more, 65421, gives 120 and fails.
    QTest::newRow("after wrap: 119 behind, across 0") << true << 5 << 65422 << true;
    QTest::newRow("after wrap: 120 behind") << true << 5 << 65421 << false;
    // The same limit without crossing zero: 1000 - 881 = 119. Before a wrap there is no such
    // limit, as sequence 0 with next 10 shows.
    QTest::newRow("after wrap: 119 behind") << true << 1000 << 881 << true;
    QTest::newRow("after wrap: 120 behind, no crossing") << true << 1000 << 880 << false;
    QTest::newRow("after wrap: next, not sent") << true << 5 << 5 << false;
    QTest::newRow("after wrap: ahead") << true << 5 << 6 << false;
}

void tst_PingPackets::sequenceWindow()
{
    QFETCH(bool, wrapped);
    QFETCH(int, next);
    QFETCH(int, sequence);
    QFETCH(bool, accepted);
    auto pinger = pingerFor(QStringLiteral("127.0.0.1"), quint16(next));
    // Setting the flag directly avoids sending a full round of 65536 packets to reach this state.
    pinger->setNextSequenceNumberHasWrapped(wrapped);
    QCOMPARE(pinger->validateSequenceNumber(quint16(sequence)), accepted);

    // The same verdict through the whole reply check.
    QByteArray packet = echoReply(0, 0, pinger->identifier(), quint16(sequence));
    // Type, identifier and checksum are all valid, so the sequence number decides. Null is passed
    // for both outputs, which the check has to accept.
    QCOMPARE(pinger->validatePingResponsePacket(packet, nullptr, nullptr), accepted);
}

void tst_PingPackets::sendWithoutSocket()
{
    // Declared before the pinger so that it is destroyed after it; the pinger is given a pointer
    // to this object.
    PingRecorder recorder;
    auto pinger = pingerFor(QStringLiteral("127.0.0.1"), 65535);
    pinger->setListener(&recorder);

    const QByteArray packet = pinger->echoRequest();
    // The pinger was never started, so the send fails with EBADF, and the listener hears of it as
    // a sent record that carries the error.
    pinger->sendPacket(packet);
    QCOMPARE(recorder.sent.size(), 1);
    // The record holds the number the packet was sent under, not the counter's value after it
    // moved on.
    QCOMPARE(recorder.sent.at(0).sequenceNumber, quint16(65535));
    QCOMPARE(recorder.sent.at(0).error.domain(), PingError::PosixDomain);
    QCOMPARE(recorder.sent.at(0).error.code(), EBADF);
    QCOMPARE(recorder.sent.at(0).packet, packet);
    // The counter moves on and wraps, even when the send failed.
    QCOMPARE(pinger->nextSequenceNumber(), quint16(0));
    QVERIFY(pinger->nextSequenceNumberHasWrapped());
    // A failed send must not set the start date, since nothing went out to measure from.
    QVERIFY(!pinger->pingStartDate().isValid());
}

void tst_PingPackets::stopWhenStopped()
{
    PingRecorder recorder;
    IcmpEchoSocket pinger(QStringLiteral("127.0.0.1"));
    pinger.setListener(&recorder);
    const quint16 identifier = pinger.identifier();
    // Stopping a pinger that never ran, and stopping it twice, must do nothing: no callback, and
    // the identifier stays the same.
    pinger.stop();
    pinger.stop();
    QVERIFY(!pinger.isRunning());
    QVERIFY(!pinger.isResolving());
    QCOMPARE(pinger.identifier(), identifier);
    QCOMPARE(recorder.failures.size() + recorder.started + int(recorder.sent.size()), 0);
}

void tst_PingPackets::itemLines_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("ipAddress");
    QTest::addColumn<QString>("line");
    QTest::newRow("start") << 0 << QStringLiteral("127.0.0.1")
                           << QStringLiteral("PING localhost (127.0.0.1): 56 data bytes");
    QTest::newRow("send failed") << 1 << QStringLiteral("127.0.0.1")
                                 << QStringLiteral("Fail to send packet to 127.0.0.1: icmp_seq=7");
    // With no IP address, the line falls back to the original address, here localhost.
    QTest::newRow("send failed, no address")
        << 1 << QString() << QStringLiteral("Fail to send packet to localhost: icmp_seq=7");
    QTest::newRow("reply") << 2 << QStringLiteral("127.0.0.1")
                           << QStringLiteral(
                                  "64 bytes from 127.0.0.1: icmp_seq=7 ttl=64 time=0.046 ms");
    QTest::newRow("unexpected") << 3 << QStringLiteral("::1")
                                << QStringLiteral("Receive unexpected packet from ::1: icmp_seq=7");
    QTest::newRow("unexpected, no address")
        << 3 << QString() << QStringLiteral("Receive unexpected packet from localhost: icmp_seq=7");
    QTest::newRow("time-out") << 4 << QString() << QStringLiteral("Request timeout for icmp_seq 7");
    QTest::newRow("cannot ping") << 5 << QString() << QStringLiteral("Can not ping to localhost");
}

void tst_PingPackets::itemLines()
{
    QFETCH(int, status);
    QFETCH(QString, ipAddress);
    QFETCH(QString, line);
    PingEvent item;
    item.status = status;
    item.originalAddress = QStringLiteral("localhost");
    item.IPAddress = ipAddress;
    // The start line reports the payload of 56 bytes, while a reply line reports the ICMP message
    // of 64, header included.
    item.dateBytesLength = status == 0 ? 56 : 64;
    item.timeToLive = 64;
    // Printed with three decimals, so 0.0456 appears as 0.046.
    item.timeMilliseconds = 0.0456;
    item.ICMPSequence = 7;
    QCOMPARE(item.description(), line);
}

void tst_PingPackets::statistics_data()
{
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QString>("text");
    const QString header = QStringLiteral("--- 10.0.0.1 ping statistics ---\n");
    // Status 2 counts as transmitted and received, 4 as transmitted but lost, and the closing 6 as
    // neither.
    QTest::newRow("3 of 3") << QList<int>{2, 2, 2, 6}
                            << header +
                                   "3 packets transmitted, 3 packets received, 0% packet loss\n";
    // One of three lost is 33.3%, rounded to one decimal. Whole figures such as 0% and 100% are
    // printed without the decimal.
    QTest::newRow("2 of 3") << QList<int>{2, 4, 2, 6}
                            << header +
                                   "3 packets transmitted, 2 packets received, 33.3% packet loss\n";
    QTest::newRow("0 of 3") << QList<int>{4, 4, 4, 6}
                            << header +
                                   "3 packets transmitted, 0 packets received, 100% packet loss\n";
    // 7 of 8 lost is 87.5%. There is no closing 6 here, so the figures must not depend on one.
    QTest::newRow("1 of 8") << QList<int>{2, 4, 4, 4, 4, 4, 4, 4}
                            << header +
                                   "8 packets transmitted, 1 packets received, 87.5% packet loss\n";
    // Nothing was transmitted, so the loss has to be given as 0% instead of dividing by zero.
    QTest::newRow("failure markers are not transmitted")
        << QList<int>{5, 6}
        << header + "0 packets transmitted, 0 packets received, 0% packet loss\n";
    // With no events there is no address to name, so the header line leaves it out.
    QTest::newRow("empty") << QList<int>{}
                           << QStringLiteral("--- ping statistics ---\n"
                                             "0 packets transmitted, 0 packets received, 0% "
                                             "packet loss\n");
}

void tst_PingPackets::statistics()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QString, text);
    QList<PingEvent> items;
    for (int status : statuses) {
        PingEvent item;
        item.status = status;
        // "10.0.0.1" holds ".0" before a digit; only the loss figure may lose its decimal.
        item.originalAddress = QStringLiteral("10.0.0.1");
        items.append(item);
    }
    QCOMPARE(PingEvent::statistics(items), text);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_PingPackets)
#include "tst_PingPackets.moc"
