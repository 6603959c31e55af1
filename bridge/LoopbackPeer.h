#pragma once

#include <QElapsedTimer>
#include <QString>

class QAbstractSocket;
class QHostAddress;

// Who is at the other end of a loopback TCP connection. The command port and
// the WebSocket channel listen on the loopback interface, which every local
// user can reach; only processes of this program's own user may drive them.
//
// On Linux the kernel lists every TCP socket with its owner's uid in
// /proc/net/tcp (IPv4) and /proc/net/tcp6 (IPv6, IPv4-mapped addresses of
// dual-stack sockets included). The peer's socket is the one whose local end
// is our connection's remote end and whose remote end is our local end.
namespace LoopbackPeer
{
// The folder holding the kernel's tcp and tcp6 socket tables.
inline const char* const PROC_NET_DIR = "/proc/net";
inline const char* const TCP_TABLE = "tcp";
inline const char* const TCP6_TABLE = "tcp6";

// The uid owning the TCP socket whose local end is (address, port) and whose
// remote end is (remoteAddress, remotePort), as listed in procNetDir; -1 when
// no table lists such a socket (or none can be read).
qint64 socketOwner(const QHostAddress& address, quint16 port, const QHostAddress& remoteAddress, quint16 remotePort,
                   const QString& procNetDir = QString::fromLatin1(PROC_NET_DIR));

// Whether the peer of this accepted connection is a process of this program's
// (effective) user. A peer that cannot be found counts as another user.
bool isSameUser(const QAbstractSocket& connection, const QString& procNetDir = QString::fromLatin1(PROC_NET_DIR));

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
