#pragma once

#include <QElapsedTimer>
#include <QString>

class QAbstractSocket;
class QHostAddress;
struct sockaddr_storage;

// Who is at the other end of a loopback TCP connection. The command port and
// the WebSocket channel listen on the loopback interface, which every local
// user can reach; only processes of this program's own user may drive them.
//
// The peer's socket is the one whose local end is our connection's remote
// end and whose remote end is our local end. The kernel is asked for that
// one socket (SocketDiag: the same few microseconds whatever the number of
// sockets on the machine, since any local user can open many). Where it
// refuses the request, its tables are read instead: /proc/net/tcp (IPv4) and
// /proc/net/tcp6 (IPv6, IPv4-mapped addresses of dual-stack sockets
// included) list every TCP socket with its owner's uid and inode.
namespace LoopbackPeer
{
// The folder holding the kernel's tcp and tcp6 socket tables.
inline const char* const PROC_NET_DIR = "/proc/net";
inline const char* const TCP_TABLE = "tcp";
inline const char* const TCP6_TABLE = "tcp6";

// Where the peer's socket is looked up: by asking the kernel for the one
// socket (SocketDiag), with the tables only where the kernel refuses that;
// or in the tables alone.
enum class Lookup { Kernel, ProcTables };

// What is known of one TCP socket: its owner's uid (-1 when it was not
// found) and its inode (0 when no process holds it: closed, in TIME_WAIT).
struct SocketEntry
{
    qint64 uid = -1;
    quint64 inode = 0;
};

// The TCP socket whose local end is (address, port) and whose remote end is
// (remoteAddress, remotePort), as listed in the tables of procNetDir; uid -1
// when no table lists such a socket (or none can be read).
SocketEntry socketInTables(const QHostAddress& address, quint16 port, const QHostAddress& remoteAddress,
                           quint16 remotePort, const QString& procNetDir = QString::fromLatin1(PROC_NET_DIR));

// The peer's socket of a connection whose ends are `local` and `peer`.
SocketEntry peerSocket(const sockaddr_storage& local, const sockaddr_storage& peer,
                       const QString& procNetDir = QString::fromLatin1(PROC_NET_DIR), Lookup lookup = Lookup::Kernel);

// Whether the peer of this accepted connection (a descriptor, or a socket)
// is a process of this program's (effective) user. Any doubt counts as
// another user: a peer that cannot be found, and a peer socket that no
// process holds (its client closed before the connection was accepted;
// the kernel then lists it as uid 0).
bool isSameUser(qintptr descriptor, const QString& procNetDir = QString::fromLatin1(PROC_NET_DIR),
                Lookup lookup = Lookup::Kernel);
bool isSameUser(const QAbstractSocket& connection, const QString& procNetDir = QString::fromLatin1(PROC_NET_DIR),
                Lookup lookup = Lookup::Kernel);

// Refusals are counted, and reported at most once per interval: a flood of
// them cannot flood the log.
class RefusalCounter
{
public:
    static constexpr int REPORT_INTERVAL_MS = 1000;

    // Counts one refusal. When a report is due, returns the number of
    // refusals since the last one (this one included); else 0.
    int count()
    {
        ++pending;
        if (lastReport.isValid() && lastReport.elapsed() < REPORT_INTERVAL_MS)
            return 0;
        lastReport.start();
        const int due = pending;
        pending = 0;
        return due;
    }

private:
    int pending = 0;
    QElapsedTimer lastReport;
};
}
