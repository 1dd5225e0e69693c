// Datagrams on the ICMP socket checked as echo replies: any datagram is checked without harm,
// and a reply is accepted only for this pinger's identifier and a sequence number it sent.
#include "FuzzInput.h"

#include "Ping/IcmpEchoSocket.h"

#include <QtEndian>

namespace {

void writeBigEndian16(QByteArray &packet, qsizetype at, quint16 value)
{
    if (at + 2 <= packet.size())
        qToBigEndian<quint16>(value, packet.data() + at);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    const quint16 nextSequence = input.bigEndian16();
    const int reportedTtl = input.byte();
    QByteArray packet = input.rest();

    const bool ipv6 = flags & 1;
    IcmpEchoSocket pinger(ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"));
    pinger.setHostAddress(IcmpEchoSocket::socketAddressFromText(pinger.hostName()));
    pinger.setNextSequenceNumber(nextSequence);
    pinger.setNextSequenceNumberHasWrapped(flags & 2);

    // The identifier is drawn at random: the input may ask for it (and a right checksum) to
    // be written in, so that replies get past the first checks.
    if (flags & 4) {
        qsizetype offset = 0;
        int ttl = 0;
        if (!ipv6 && (flags & 8)) {
            const int header = IcmpEchoSocket::icmpHeaderOffsetInIPv4Packet(packet, &ttl);
            offset = header > 0 ? header : 0;
        }
        writeBigEndian16(packet, offset + 4, pinger.identifier());
        if (flags & 16 && packet.size() >= offset + IcmpEchoSocket::ICMPHeaderLength) {
            writeBigEndian16(packet, offset + 2, 0);
            const quint16 sum = IcmpEchoSocket::internetChecksum(packet.constData() + offset,
                                                                 int(packet.size() - offset));
            // The sum is of big-endian words, so it goes back in that order.
            writeBigEndian16(packet, offset + 2, sum);
        }
    }

    const QByteArray original = packet;
    quint16 sequence = 0;
    int ttl = reportedTtl;
    if (!pinger.validatePingResponsePacket(packet, &sequence, &ttl)) {
        FUZZ_EXPECT(packet == original);
        return 0;
    }
    // An accepted reply: the ICMP message alone, an echo reply to this pinger.
    FUZZ_EXPECT(packet.size() >= IcmpEchoSocket::ICMPHeaderLength);
    FUZZ_EXPECT(original.endsWith(packet));
    const auto *icmp = reinterpret_cast<const uchar *>(packet.constData());
    FUZZ_EXPECT(icmp[0] ==
                (ipv6 ? IcmpEchoSocket::ICMPv6TypeEchoReply : IcmpEchoSocket::ICMPv4TypeEchoReply));
    FUZZ_EXPECT(qFromBigEndian<quint16>(icmp + 4) == pinger.identifier());
    FUZZ_EXPECT(qFromBigEndian<quint16>(icmp + 6) == sequence);
    FUZZ_EXPECT(pinger.validateSequenceNumber(sequence));
    FUZZ_EXPECT(ttl >= 0 && ttl <= 255);
    // A datagram that came with its IPv4 header: at least the header's 20 bytes are gone.
    const qsizetype headerLength = original.size() - packet.size();
    FUZZ_EXPECT(headerLength == 0 || (!ipv6 && headerLength >= 20));
    return 0;
}
