#pragma once

// A loopback peer whose accept queue is full: a connect to it waits for its
// time-out. Shared by the tests that check a cancel never waits on a connect.

#include <QFile>
#include <QList>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class FullPeer
{
public:
    FullPeer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len);
        ::listen(listener, 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // With a backlog of 0 one connection that nobody accepts fills the queue.
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&addr), len);
    }
    ~FullPeer()
    {
        if (accepted >= 0)
            ::close(accepted);
        ::close(filler);
        ::close(listener);
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    // Connects to this peer still waiting for an answer (state SYN_SENT).
    int connecting() const
    {
        QFile table("/proc/net/tcp");
        if (!table.open(QIODevice::ReadOnly))
            return -1;
        const QString remote = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
        int count = 0;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[2] == remote.toLatin1() && fields[3] == "02")
                ++count;
        }
        return count;
    }

    // Takes the connection that fills the queue: the next connect attempt's
    // retried SYN is answered (the kernel completes the handshake).
    void openQueue()
    {
        if (accepted < 0)
            accepted = ::accept(listener, nullptr, nullptr);
    }

private:
    int listener = -1;
    int filler = -1;
    int accepted = -1;
    int port = 0;
};
