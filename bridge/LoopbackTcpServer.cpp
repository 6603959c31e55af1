#include "bridge/LoopbackTcpServer.h"

#include <QFile>

#include <climits>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// What a refused client already sent is read and dropped, up to this much,
// so that closing does not reset the connection under the refusal.
constexpr int MAX_DRAINED_BYTES = 64 * 1024;
// The file holds one number; more than this is no number we want.
constexpr qint64 MAX_BACKLOG_FILE_BYTES = 64;
}

int LoopbackTcpServer::systemMaxBacklog(const QString& file)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return SOMAXCONN;
    bool ok = false;
    const qlonglong value = source.read(MAX_BACKLOG_FILE_BYTES).trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return SOMAXCONN;
    return int(qMin<qlonglong>(value, INT_MAX));
}

bool LoopbackTcpServer::listenWithSystemBacklog(const QHostAddress& address, quint16 port, const QString& backlogFile)
{
    if (isListening())
        return false;
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6->sin6_addr, &bytes, sizeof bytes);
        length = sizeof(sockaddr_in6);
    } else {
        return false;
    }

    const int descriptor = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return false;
    // As QTcpServer does: the port can be taken again while connections of
    // an earlier run still linger on it.
    const int reuse = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // The kernel cuts a longer queue to its own maximum; asking for that
    // maximum keeps the whole of it.
    const int queue = systemMaxBacklog(backlogFile);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&storage), length) != 0
        || ::listen(descriptor, queue) != 0) {
        ::close(descriptor);
        return false;
    }
    if (!setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        return false;
    }
    // Qt's own queue of accepted connections must not stop accepting
    // before the kernel's queue is taken in.
    setMaxPendingConnections(queue);
    listenBacklog = queue;
    return true;
}

void LoopbackTcpServer::incomingConnection(qintptr descriptor)
{
    if (LoopbackPeer::isSameUser(descriptor, procNetDir)) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    refuse(int(descriptor));
    if (onRefused)
        onRefused();
}

void LoopbackTcpServer::refuse(int descriptor)
{
    if (!refusal.isEmpty())
        ::send(descriptor, refusal.constData(), size_t(refusal.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    char buffer[4096];
    for (int drained = 0; drained < MAX_DRAINED_BYTES;) {
        const ssize_t n = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            break;
        drained += int(n);
    }
    ::shutdown(descriptor, SHUT_RDWR);
    ::close(descriptor);
}
