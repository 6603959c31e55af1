#pragma once

#include <QtGlobal>

#include <sys/socket.h>

// Asks the kernel about one TCP socket, named by its two ends, over its
// socket-diagnostics interface (netlink, NETLINK_SOCK_DIAG): a single exact
// request, no dump of the socket table, so it costs the same few
// microseconds however many sockets the machine has. Linux only.
class SocketDiag
{
public:
    enum class Outcome {
        Found,    // the kernel named the socket: uid and inode are set
        NotFound, // the kernel answered that no such socket exists
        Refused   // the kernel refused or did not answer the request
    };

    struct Answer
    {
        Outcome outcome = Outcome::Refused;
        quint32 uid = 0;
        // The socket's inode; 0 when no process holds it any more (closed,
        // in TIME_WAIT, or a request not yet accepted).
        quint64 inode = 0;
    };

    // The TCP socket whose local end is `local` and whose remote end is
    // `remote` (AF_INET or AF_INET6 addresses, IPv4-mapped ones included).
    // A listening socket is never taken for it. Never blocks.
    static Answer lookup(const sockaddr_storage& local, const sockaddr_storage& remote);
};
