#include "bridge/LoopbackTcpServer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace
{
// What a refused client already sent is read and dropped, up to this much,
// so that closing does not reset the connection under the refusal.
constexpr int MAX_DRAINED_BYTES = 64 * 1024;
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
