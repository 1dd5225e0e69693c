/*
 * Notices the loss of a tunnel by counting the links and routes that carry its address. watch
 * subscribes to kernel change notices and keeps a first snapshot as the peak; each notice restarts
 * m_settle through onNetlinkReadable, and when it fires check compares a new snapshot with the
 * peak. A loss ends the watch and emits lost. Snapshots use a socket of their own, so dump answers
 * and change notices never mix.
 */
#include "VPN/NetworkManagerTunnelWatch.h"

#include <QSocketNotifier>
#include <QtEndian>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace {

// Counted from the latest notice: notices at 0, 50 and 150 ms lead to one check at 350 ms.
constexpr int SettleMs = 200;

// A netlink socket of the routing family; groups: the change notices to receive (0: none).
int openRouteSocket(unsigned groups)
{
    // Only the notice socket is non-blocking, as it is drained from the event loop; the dump
    // socket has to wait for its answer.
    const int fd =
        ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | (groups ? SOCK_NONBLOCK : 0), NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    // The zeroed port id lets the kernel pick a unique one, so both sockets can be open at once in
    // this process.
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) < 0) {
        ::close(fd);
        return -1;
    }
    // A dump is answered at once; the limit only bounds a kernel that does not answer.
    const timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

bool sameAddress(const rtattr *attribute, const QHostAddress &address)
{
    const int length = int(RTA_PAYLOAD(attribute));
    const auto *data = static_cast<const unsigned char *>(RTA_DATA(attribute));
    if (address.protocol() == QAbstractSocket::IPv4Protocol && length == 4) {
        // The kernel holds the address in network order and QHostAddress takes a host-order
        // number: the bytes 10, 0, 0, 5 become 0x0A000005, which is 10.0.0.5.
        quint32 value = 0;
        std::memcpy(&value, data, 4);
        return QHostAddress(qFromBigEndian(value)) == address;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol && length == 16)
        return QHostAddress(data) == address;
    return false;
}

// Sends one dump request and hands every answer to each; false when the kernel failed.
bool dump(int fd, quint16 type, unsigned char family,
          const std::function<void(const nlmsghdr *)> &each)
{
    struct
    {
        nlmsghdr header;
        rtmsg body; // ifaddrmsg and rtmsg both start with the family
    } request{};
    // The length covers the header and the body: 16 + 12 = 28 bytes.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof request.body);
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.rtm_family = family;
    if (::send(fd, &request, request.header.nlmsg_len, 0) < 0)
        return false;
    std::array<char, 32768> buffer{};
    // A dump may span several reads. The cap ends the loop should the closing message never come,
    // and that counts as a failure.
    for (int reads = 0; reads < 10000; ++reads) {
        const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (received <= 0)
            return false;
        int left = int(received);
        for (auto *message = reinterpret_cast<const nlmsghdr *>(buffer.data());
             NLMSG_OK(message, left); message = NLMSG_NEXT(message, left)) {
            // Only this message proves the dump complete; any other end returns false, so partial
            // counts are not taken for the whole.
            if (message->nlmsg_type == NLMSG_DONE)
                return true;
            if (message->nlmsg_type == NLMSG_ERROR)
                return false;
            each(message);
        }
    }
    return false;
}

} // namespace

NetworkManagerTunnelWatch::NetworkManagerTunnelWatch(QObject *parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &NetworkManagerTunnelWatch::check);
}

NetworkManagerTunnelWatch::~NetworkManagerTunnelWatch()
{
    stop();
}

NetworkManagerTunnelWatch::Snapshot NetworkManagerTunnelWatch::watch(const QHostAddress &address)
{
    stop();
    // Subscribed before the snapshot is taken, so a change in between waits in the socket and
    // still leads to a check.
    m_socket = openRouteSocket(RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR |
                               RTMGRP_IPV6_ROUTE);
    const Snapshot now = snapshot(address);
    // Either failure leaves no watch running, though the snapshot returned can still be valid when
    // only the notice socket failed.
    if (m_socket < 0 || !now.valid) {
        stop();
        return now;
    }
    m_address = address;
    m_peak = now;
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this,
            &NetworkManagerTunnelWatch::onNetlinkReadable);
    return now;
}

void NetworkManagerTunnelWatch::stop()
{
    m_settle.stop();
    // The notifier goes before the descriptor is closed, since it must not watch a closed one.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    m_address = QHostAddress();
    m_peak = Snapshot();
}

void NetworkManagerTunnelWatch::onNetlinkReadable()
{
    // Only that something changed matters; what it was is read again as a whole.
    std::array<char, 8192> buffer{};
    // Drained fully, because the notifier keeps firing while data is left to read.
    while (::recv(m_socket, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
    }
    m_settle.start();
}

void NetworkManagerTunnelWatch::check()
{
    if (!isWatching())
        return;
    const Snapshot now = snapshot(m_address);
    // A failed read says nothing about the tunnel: the peak stays and the next notice checks
    // again.
    if (!now.valid)
        return;
    // Routes count as lost only when none is left, links as soon as one is missing. With a peak of
    // 1 link and 2 routes, 1 link and 1 route is no loss, but 1 link and 0 routes is.
    const bool lostRoutes = m_peak.routes > 0 && now.routes == 0;
    const bool lostAddress = now.links < m_peak.links;
    // The peak only rises, so routes that appear after the watch began can be missed later too.
    m_peak.links = std::max(m_peak.links, now.links);
    m_peak.routes = std::max(m_peak.routes, now.routes);
    if (lostRoutes || lostAddress) {
        // Stopped before the signal, so that a slot may call watch again without its new watch
        // being ended here.
        stop();
        Q_EMIT lost();
    }
}

NetworkManagerTunnelWatch::Snapshot NetworkManagerTunnelWatch::snapshot(const QHostAddress &address)
{
    Snapshot found;
    const int fd = openRouteSocket(0);
    if (fd < 0)
        return found;
    const unsigned char family =
        address.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
    const bool addresses = dump(fd, RTM_GETADDR, family, [&](const nlmsghdr *message) {
        if (message->nlmsg_type != RTM_NEWADDR)
            return;
        const auto *body = static_cast<const ifaddrmsg *>(NLMSG_DATA(message));
        int length = int(IFA_PAYLOAD(message));
        for (auto *attribute = IFA_RTA(body); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            // On a point-to-point link IFA_ADDRESS is the peer and IFA_LOCAL the own address, so
            // both are compared. Returning at the first match counts a message once even if both
            // match.
            if ((attribute->rta_type == IFA_LOCAL || attribute->rta_type == IFA_ADDRESS) &&
                sameAddress(attribute, address)) {
                ++found.links;
                return;
            }
        }
    });
    const bool routes = dump(fd, RTM_GETROUTE, family, [&](const nlmsghdr *message) {
        if (message->nlmsg_type != RTM_NEWROUTE)
            return;
        const auto *body = static_cast<const rtmsg *>(NLMSG_DATA(message));
        // The kernel's own routes of a local address stay while the link keeps it.
        if (body->rtm_type != RTN_UNICAST || body->rtm_table == RT_TABLE_LOCAL)
            return;
        int length = int(RTM_PAYLOAD(message));
        for (auto *attribute = RTM_RTA(body); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == RTA_PREFSRC && sameAddress(attribute, address)) {
                ++found.routes;
                return;
            }
        }
    });
    ::close(fd);
    // Both dumps must be complete; otherwise a count of 0 could mean a failed read and look like a
    // loss.
    found.valid = addresses && routes;
    return found;
}
