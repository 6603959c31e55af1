/*
 * Decides whether the process at the other end of a loopback TCP connection runs as this process's
 * effective user. isSameUser() reads both ends of the descriptor, and peerSocket() looks up the
 * peer's socket with local and remote swapped. It asks SocketDiag first and falls back to scanning
 * /proc/net/tcp or tcp6 through socketInTables(). That fallback renders both ends in the kernel's
 * hex text format and matches them line by line in entryInTable(). A missing entry, one owned by
 * another uid, or one with inode 0 all count as another user.
 */
#include "bridge/LoopbackPeer.h"

#include "bridge/SocketDiag.h"

#include <QAbstractSocket>
#include <QFile>
#include <QHostAddress>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackPeer
{
namespace
{
// The kernel prints an address as its 32-bit words, each taken in host byte
// order, in upper-case hexadecimal of 8 digits, and the port as 4 digits.
QByteArray endpoint(const quint8* bytes, int length, quint16 port)
{
    QByteArray out;
    out.reserve(length * 2 + 5);
    for (int i = 0; i < length; i += 4) {
        quint32 word;
        std::memcpy(&word, bytes + i, sizeof word);
        out += QByteArray::number(word, 16).toUpper().rightJustified(8, '0');
    }
    out += ':';
    out += QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    return out;
}

QByteArray ipv4Endpoint(quint32 address, quint16 port)
{
    quint8 bytes[4];
    // Puts the address in network byte order, the same order in which the bytes of an IPv6 address
    // are held.
    qToBigEndian(address, bytes);
    return endpoint(bytes, 4, port);
}

// IPv4 addresses as a dual-stack socket has them: ::ffff:a.b.c.d.
QByteArray ipv6Endpoint(const QHostAddress& address, quint16 port)
{
    quint8 bytes[16] = {};
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    // An IPv4 address becomes ::ffff:a.b.c.d, which is how tcp6 lists the peers of a dual-stack
    // socket.
    if (isIpv4) {
        bytes[10] = 0xFF;
        bytes[11] = 0xFF;
        qToBigEndian(ipv4, bytes + 12);
    } else {
        const Q_IPV6ADDR ipv6 = address.toIPv6Address();
        std::memcpy(bytes, ipv6.c, sizeof bytes);
    }
    return endpoint(bytes, 16, port);
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Lines: "sl: local remote state tx:rx tr:when retransmits uid timeout
// inode ...".
SocketEntry entryInTable(const QString& path, const QByteArray& local, const QByteArray& remote)
{
    // The "e" flag opens the table close-on-exec, and the unique_ptr closes it on every return
    // path.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(QFile::encodeName(path).constData(), "re"));
    // An unreadable table leaves the uid at -1, which means not found.
    if (!file)
        return {};
    char* line = nullptr;
    std::size_t capacity = 0;
    SocketEntry entry;
    // Stops at the first matching line, and at end of file or on a read error.
    while (entry.uid < 0 && ::getline(&line, &capacity, file.get()) > 0) {
        constexpr int FIELDS = 10;
        char* fields[FIELDS] = {};
        int count = 0;
        char* save = nullptr;
        for (char* token = ::strtok_r(line, " \t\n", &save); token && count < FIELDS;
             token = ::strtok_r(nullptr, " \t\n", &save))
            fields[count++] = token;
        // Skips the header line, whose second field is not an endpoint, and short lines. Hex is
        // compared without regard to case.
        if (count < FIELDS || ::strcasecmp(fields[1], local.constData()) != 0
            || ::strcasecmp(fields[2], remote.constData()) != 0)
            continue;
        char* end = nullptr;
        const unsigned long long uid = std::strtoull(fields[7], &end, 10);
        // A uid or inode that is not wholly decimal skips the line rather than failing the search.
        if (end == fields[7] || *end != '\0')
            continue;
        const unsigned long long inode = std::strtoull(fields[9], &end, 10);
        if (end == fields[9] || *end != '\0')
            continue;
        entry.uid = qint64(uid);
        entry.inode = quint64(inode);
    }
    // getline allocates the buffer with malloc, so it is released with free.
    std::free(line);
    return entry;
}

bool ownedByThisUser(const SocketEntry& entry)
{
    // Inode 0 means that no process holds the socket, which the kernel lists with uid 0, so it is
    // refused.
    return entry.uid >= 0 && entry.uid == qint64(::geteuid()) && entry.inode != 0;
}

quint16 portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}
}

SocketEntry socketInTables(const QHostAddress& address, quint16 port, const QHostAddress& remoteAddress,
                           quint16 remotePort, const QString& procNetDir)
{
    const QString folder = procNetDir + QLatin1Char('/');
    bool localIsIpv4 = false;
    bool remoteIsIpv4 = false;
    const quint32 local4 = address.toIPv4Address(&localIsIpv4);
    const quint32 remote4 = remoteAddress.toIPv4Address(&remoteIsIpv4);
    // The tcp table lists only sockets whose both ends are IPv4. Anything else, or a miss there,
    // goes to tcp6.
    if (localIsIpv4 && remoteIsIpv4) {
        const SocketEntry entry = entryInTable(folder + QLatin1String(TCP_TABLE), ipv4Endpoint(local4, port),
                                               ipv4Endpoint(remote4, remotePort));
        if (entry.uid >= 0)
            return entry;
    }
    return entryInTable(folder + QLatin1String(TCP6_TABLE), ipv6Endpoint(address, port),
                        ipv6Endpoint(remoteAddress, remotePort));
}

SocketEntry peerSocket(const sockaddr_storage& local, const sockaddr_storage& peer, const QString& procNetDir,
                       Lookup lookup)
{
    // Our end is asked for as well, to tell a kernel that lacks the TCP handler from a peer that
    // has gone.
    if (lookup == Lookup::Kernel) {
        const SocketDiag::Answer answer = SocketDiag::lookup(peer, local);
        if (answer.outcome == SocketDiag::Outcome::Found)
            return {qint64(answer.uid), answer.inode};
        // "No such socket" is also the answer of a kernel without the TCP
        // handler: when it finds our own end, it does answer, and the peer
        // is gone.
        if (answer.outcome == SocketDiag::Outcome::NotFound
            && SocketDiag::lookup(local, peer).outcome == SocketDiag::Outcome::Found)
            return {};
    }
    // The peer's socket has our peer address as its local end and our own address as its remote
    // end.
    return socketInTables(QHostAddress(reinterpret_cast<const sockaddr*>(&peer)), portOf(peer),
                          QHostAddress(reinterpret_cast<const sockaddr*>(&local)), portOf(local), procNetDir);
}

bool isSameUser(qintptr descriptor, const QString& procNetDir, Lookup lookup)
{
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    // Fails for a negative descriptor or for a socket that is not connected.
    if (descriptor < 0 || ::getsockname(int(descriptor), reinterpret_cast<sockaddr*>(&local), &localLength) != 0
        || ::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return false;
    // Only TCP over IPv4 or IPv6 with matching families has entries in these tables.
    if ((local.ss_family != AF_INET && local.ss_family != AF_INET6) || peer.ss_family != local.ss_family)
        return false;
    return ownedByThisUser(peerSocket(local, peer, procNetDir, lookup));
}

bool isSameUser(const QAbstractSocket& connection, const QString& procNetDir, Lookup lookup)
{
    return isSameUser(connection.socketDescriptor(), procNetDir, lookup);
}
}
