/*
 * Looks up one TCP socket by its two endpoints with a single inet_diag request over a short-lived
 * netlink socket. lookup builds the request from the two addresses, sends it, reads one buffer of
 * answers and keeps only messages carrying its own sequence number. A matching connection yields
 * Found with its uid and inode. An ENOENT error or a listening or mismatched socket yields
 * NotFound. Every other failure leaves the default Refused.
 */
#include "bridge/SocketDiag.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace
{
// The kernel's TCP_LISTEN state number (include/net/tcp_states.h).
constexpr quint8 TCP_STATE_LISTEN = 10;
// The kernel answers within the send call; this only bounds a kernel that
// queues the answer instead.
constexpr int ANSWER_WAIT_MS = 20;
// The loop walks only the bytes that the single recv returned into this buffer.
constexpr std::size_t ANSWER_BUFFER_BYTES = 8192;

// Atomic, so concurrent lookups get distinct sequence numbers and each can skip replies that are
// not its own.
std::atomic<quint32> g_sequence{1};

// Callers check the family first: anything that is not AF_INET is read as sockaddr_in6.
quint16 portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

// Fills the address words of the request: 4 bytes for IPv4, 16 for IPv6.
void copyAddress(const sockaddr_storage& address, __be32 (&words)[4])
{
    if (address.ss_family == AF_INET)
        std::memcpy(words, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, 4);
    else
        std::memcpy(words, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, 16);
}

// Closes the netlink descriptor on every return path of lookup; a negative fd from a failed socket
// call is not closed.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};
}

SocketDiag::Answer SocketDiag::lookup(const sockaddr_storage& local, const sockaddr_storage& remote)
{
    Answer answer;
    // Both ends must share one family; a mixed pair or any other family returns Refused without
    // asking the kernel.
    const bool ipv4 = local.ss_family == AF_INET && remote.ss_family == AF_INET;
    const bool ipv6 = local.ss_family == AF_INET6 && remote.ss_family == AF_INET6;
    if (!ipv4 && !ipv6)
        return answer;

    // Header and request are laid out back to back as one netlink message; value-initialised, so
    // the fields not set below stay zero.
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    const quint32 sequence = g_sequence.fetch_add(1, std::memory_order_relaxed);
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // No NLM_F_DUMP: the kernel looks the one socket up in its hash table.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = ipv4 ? AF_INET : AF_INET6;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // All state bits are set, so the socket matches in whatever TCP state it is.
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = htons(portOf(local));
    message.request.id.idiag_dport = htons(portOf(remote));
    copyAddress(local, message.request.id.idiag_src);
    copyAddress(remote, message.request.id.idiag_dst);
    // No cookie, so the kernel matches on addresses and ports alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    // Non-blocking, so the recv below returns EAGAIN instead of waiting when the answer is not
    // queued yet.
    const Descriptor netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG));
    if (netlink.fd < 0)
        return answer;
    // A zero nl_pid addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do
        sent = ::sendto(netlink.fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                        sizeof kernel);
    while (sent < 0 && errno == EINTR);
    // A failed or short send keeps the outcome Refused.
    if (sent != ssize_t(sizeof message))
        return answer;

    alignas(nlmsghdr) char buffer[ANSWER_BUFFER_BYTES];
    ssize_t got = ::recv(netlink.fd, buffer, sizeof buffer, 0);
    // At most one wait of ANSWER_WAIT_MS and one retry; if nothing arrives, the lookup ends as
    // Refused.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd ready{netlink.fd, POLLIN, 0};
        if (::poll(&ready, 1, ANSWER_WAIT_MS) > 0)
            got = ::recv(netlink.fd, buffer, sizeof buffer, 0);
    }
    if (got <= 0)
        return answer;

    int length = int(got);
    // NLMSG_OK and NLMSG_NEXT bound the walk by the bytes left in length, so a truncated message
    // stops it.
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
        if (header->nlmsg_seq != sequence)
            continue;
        if (header->nlmsg_type == NLMSG_ERROR) {
            // Too short to hold nlmsgerr: treated as Refused.
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                return answer;
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            // ENOENT: no such socket, or no TCP handler in the kernel; the
            // caller tells the two apart.
            if (error->error == -ENOENT)
                answer.outcome = Outcome::NotFound;
            // Any error code other than ENOENT keeps the outcome Refused.
            return answer;
        }
        // Messages of other types, or too short for inet_diag_msg, are skipped.
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        // When no connection matches, the lookup falls back to a listening
        // socket on the local end's port: that is not the socket asked for.
        if (found->idiag_state == TCP_STATE_LISTEN || ntohs(found->id.idiag_sport) != portOf(local)
            || ntohs(found->id.idiag_dport) != portOf(remote)) {
            answer.outcome = Outcome::NotFound;
            return answer;
        }
        answer.outcome = Outcome::Found;
        answer.uid = found->idiag_uid;
        answer.inode = found->idiag_inode;
        return answer;
    }
    return answer;
}
