#pragma once

// A plain blocking TCP client for the command port, run on its own thread
// while the test's thread serves the event loop (the server lives there).

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace TestClient
{
struct Exchange
{
    QByteArray reply;
    bool connected = false;
    bool endedByPeer = false; // the server closed the stream (as opposed to a read time-out)
    qint64 elapsedMs = 0;     // from connecting to the end of the reply
};

// Sends the chunks with a pause after each but the last, optionally closes
// at once without reading (closeEarly), otherwise reads until the server
// closes or `timeoutMs` passes.
// With closeEarly, nothing is read: the client leaves after sending (once
// `beforeLeaving` returns, when given).
inline Exchange exchange(quint16 port, const QList<QByteArray>& chunks, int pauseMs = 0, int timeoutMs = 10000,
                         bool closeEarly = false, const std::function<void()>& beforeLeaving = {})
{
    Exchange result;
    const auto started = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return result;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return result;
    }
    result.connected = true;
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    for (int i = 0; i < chunks.size(); ++i) {
        const QByteArray& chunk = chunks[i];
        qint64 sent = 0;
        while (sent < chunk.size()) {
            const ssize_t n = ::send(fd, chunk.constData() + sent, static_cast<size_t>(chunk.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        if (sent < chunk.size())
            break; // the server stopped reading or closed
        if (i + 1 < chunks.size() && pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    if (closeEarly && beforeLeaving)
        beforeLeaving();
    if (!closeEarly) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                result.reply.append(buffer, static_cast<int>(n));
                continue;
            }
            result.endedByPeer = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    ::close(fd);
    result.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                           .count();
    return result;
}

// Runs `work` on another thread while this thread serves events; returns
// its result.
template <typename Work>
auto whileServing(Work work) -> decltype(work())
{
    auto future = std::async(std::launch::async, std::move(work));
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return future.get();
}

inline Exchange send(quint16 port, const QList<QByteArray>& chunks, int pauseMs = 0, int timeoutMs = 10000)
{
    return whileServing([=] { return exchange(port, chunks, pauseMs, timeoutMs); });
}

inline QByteArray post(quint16 port, const QByteArray& type, const QByteArray& body, const QByteArray& extra = {})
{
    QByteArray request = "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    if (!type.isNull())
        request += "type: " + type + "\r\n";
    request += extra;
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return request;
}

// Many connections opened at once, each by a non-blocking connect, so that
// none waits for the one before it. Closed with the object.
class Burst
{
public:
    Burst(quint16 port, int count)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            fds.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
                failed = true;
        }
        replies.resize(fds.size());
        ended.resize(fds.size(), false);
    }
    ~Burst()
    {
        for (int fd : fds)
            ::close(fd);
    }
    Burst(const Burst&) = delete;
    Burst& operator=(const Burst&) = delete;

    // Waits, without serving any event, until the kernel has completed
    // every connect (the listener's accept queue holds them) or `waitMs`
    // passes; returns how many are connected. A connect that the queue has
    // no room for is dropped and retried by the kernel after seconds, and
    // never completes while the program stays busy.
    int waitConnected(int waitMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            std::vector<pollfd> polled;
            for (int fd : fds)
                polled.push_back({fd, POLLOUT, 0});
            ::poll(polled.data(), polled.size(), 50);
            int connected = 0;
            for (const pollfd& p : polled) {
                int error = 0;
                socklen_t length = sizeof error;
                if ((p.revents & POLLOUT) && ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0
                    && error == 0)
                    ++connected;
            }
            if (failed || connected == int(fds.size()) || std::chrono::steady_clock::now() >= until)
                return connected;
        }
    }
    // Sends the same bytes on every connection (small enough for the
    // socket's buffer); returns whether all went.
    bool sendAll(const QByteArray& bytes)
    {
        for (int fd : fds)
            if (::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size())
                return false;
        return true;
    }
    // Reads what has arrived, without waiting; returns how many connections
    // have got `expected` whole and then the end of the stream (or, when
    // `untilEnd` is false, at least the start of `expected`).
    int received(const QByteArray& expected, bool untilEnd = true)
    {
        int done = 0;
        char buffer[8192];
        for (size_t i = 0; i < fds.size(); ++i) {
            for (;;) {
                const ssize_t n = ::recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    replies[i].append(buffer, int(n));
                    continue;
                }
                if (n == 0)
                    ended[i] = true;
                break;
            }
            if (untilEnd ? (ended[i] && replies[i] == expected) : replies[i].startsWith(expected))
                ++done;
        }
        return done;
    }
    int size() const { return int(fds.size()); }

private:
    std::vector<int> fds;
    std::vector<QByteArray> replies;
    std::vector<bool> ended;
    bool failed = false;
};

inline QByteArray jsonReply(const QByteArray& envelope)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + envelope;
}
}
