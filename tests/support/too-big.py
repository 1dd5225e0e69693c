#!/usr/bin/python3
'''A router on the way that cannot carry a datagram: answers the first UDP datagram that
arrives at ADDRESS:PORT with ICMP "fragmentation needed" (IPv4) or ICMPv6 "packet too big"
quoting it, as a router with a link of MTU bytes would. Prints "ready" once it listens and
"sent" after answering; gives up after 20 s. Run it in the namespace that holds ADDRESS.

Usage: too-big.py ADDRESS PORT MTU
'''
import ipaddress
import select
import socket
import struct
import sys


def checksum(data):
    if len(data) % 2:
        data += b'\0'
    total = sum(struct.unpack('!%dH' % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xffff) + (total >> 16)
    return ~total & 0xffff


def main():
    address, port, mtu = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    v6 = ipaddress.ip_address(address).version == 6
    family = socket.AF_INET6 if v6 else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_DGRAM)
    listener.bind((address, port))
    print('ready', flush=True)
    if not select.select([listener], [], [], 20)[0]:
        sys.exit('too-big: no datagram within 20 s')
    payload, sender = listener.recvfrom(65535)
    peer, peer_port = sender[0], sender[1]
    udp = struct.pack('!HHHH', peer_port, port, 8 + len(payload), 0) + payload
    if v6:
        inner = struct.pack('!IHBB', 6 << 28, len(udp), socket.IPPROTO_UDP, 64)
        inner += socket.inet_pton(family, peer) + socket.inet_pton(family, address)
        # The kernel fills in an ICMPv6 checksum itself.
        message = struct.pack('!BBHI', 2, 0, 0, mtu) + (inner + udp)[:1232]
        raw = socket.socket(family, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
    else:
        header = struct.pack('!BBHHHBBH4s4s', 0x45, 0, 20 + len(udp), 0, 0x4000, 64,
                             socket.IPPROTO_UDP, 0, socket.inet_aton(peer),
                             socket.inet_aton(address))
        header = header[:10] + struct.pack('!H', checksum(header)) + header[12:]
        body = struct.pack('!BBHHH', 3, 4, 0, 0, mtu) + header + udp[:8]
        message = body[:2] + struct.pack('!H', checksum(body)) + body[4:]
        raw = socket.socket(family, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    raw.sendto(message, (peer, 0))
    print('sent', flush=True)


main()
