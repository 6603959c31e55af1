// Round trip of the extension's command port, side by side with a minimal
// cpp-httplib server answering the same envelope on another loopback port.
//
// Usage: bench_http [requests] [extra sockets]   (defaults 2000 per server
// and phase, 20000 sockets)
//
// Each request uses a connection of its own, as the extension does: connect,
// send, read to the end of the stream, close. Requests alternate between the
// two servers so that both see the same machine load. Prints the median and
// 99th-percentile round trip and the requests per second of each, in three
// phases: on a quiet machine; with the extra sockets open (loopback
// connections held by this process: the command port checks each client's
// owner, which must not cost more with many sockets on the machine); and,
// when run as root, while another user (uid 65534, a forked child) connects
// to the command port, sends a command and closes, as fast as it can. Every
// request of this user must be served in every phase.
//
// Before those phases, the memory phase: four requests of about 30 MB each
// sent at once (by a forked child, so that their bytes are not this
// process's), once with one long text as body and once with a list of small
// records, then one request with a list of small records on its own (which
// must be served), and then the four with one long text one after another.
// Prints how many were served and refused ("请求过大") and this process's
// peak resident memory (VmHWM) during each, next to its resident memory
// before.

#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "bridge/LoopbackPeer.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using bench::freePort;
using bench::quiet;
using bench::resetPeak;
using bench::statusKb;

const char* const ENVELOPE = R"({"code":200,"data":null,"msg":"操作成功"})";
const char* const BODY = R"({"flowType":"collect","searchText":"","pageId":"0d3f5e7a9b1c4d2e8f6a0b1c2d3e4f5a"})";

std::string request(quint16 port)
{
    const std::string body = BODY;
    return "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
           + "\r\nConnection: close\r\ntype: show\r\nContent-Type: application/json\r\nContent-Length: "
           + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One request on a fresh connection; returns the round trip in microseconds
// (negative on failure) and the reply.
double roundTrip(quint16 port, const std::string& bytes, std::string* reply)
{
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    char buffer[8192];
    reply->clear();
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

struct Stats
{
    double median = 0;
    double p99 = 0;
    double perSecond = 0;
};

Stats summarise(std::vector<double> micros)
{
    Stats stats;
    if (micros.empty())
        return stats;
    double total = 0;
    for (double m : micros)
        total += m;
    std::sort(micros.begin(), micros.end());
    stats.median = micros[micros.size() / 2];
    stats.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    stats.perSecond = micros.size() / (total / 1e6);
    return stats;
}

// Holds about `count` sockets open on the machine: loopback connections,
// both ends in forked children (as many as the limit of open files of one
// process needs), each to a listener of its own. Returns once they are open.
class ExtraSockets
{
public:
    explicit ExtraSockets(int count)
    {
        constexpr rlim_t SPARE = 64;
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const int perChild =
            limit.rlim_max == RLIM_INFINITY ? count : int(std::max<rlim_t>(limit.rlim_max, 2 * SPARE) - SPARE);
        for (int left = count; left > 0; left -= perChild) {
            const int share = std::min(left, perChild) & ~1;
            int ready[2];
            int release[2];
            if (share <= 0 || ::pipe(ready) != 0 || ::pipe(release) != 0)
                break;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(ready[0]);
                ::close(release[1]);
                const int opened = openPairs(share);
                if (::write(ready[1], &opened, sizeof opened) != ssize_t(sizeof opened))
                    ::_exit(1);
                char byte;
                ::_exit(::read(release[0], &byte, 1) < 0 ? 1 : 0);
            }
            ::close(ready[1]);
            ::close(release[0]);
            int opened = 0;
            if (pid > 0 && ::read(ready[0], &opened, sizeof opened) == ssize_t(sizeof opened))
                total += opened;
            ::close(ready[0]);
            children.push_back({pid, release[1]});
        }
    }
    ~ExtraSockets()
    {
        // Every child holds the release pipes of those before it: all are
        // closed before any child is waited for.
        for (const Child& child : children)
            ::close(child.release);
        for (const Child& child : children)
            if (child.pid > 0)
                ::waitpid(child.pid, nullptr, 0);
    }
    int size() const { return total; }

private:
    struct Child
    {
        pid_t pid;
        int release;
    };

    // In the child: count/2 connections to its own listener, both ends kept.
    static int openPairs(int count)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener, 128) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        int opened = 0;
        while (opened + 2 <= count) {
            const int client = ::socket(AF_INET, SOCK_STREAM, 0);
            if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                break;
            if (::accept(listener, nullptr, nullptr) < 0)
                break;
            opened += 2;
        }
        return opened;
    }

    std::vector<Child> children;
    int total = 0;
};

// A child running as uid 65534 that connects to the port, sends the command
// and closes, again and again, until it is ended. Needs root.
class OtherUserFlood
{
public:
    OtherUserFlood(quint16 port, const std::string& bytes)
    {
        if (::geteuid() != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            for (;;) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                if (fd < 0)
                    ::_exit(4);
                if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                ::close(fd);
            }
        }
    }
    ~OtherUserFlood()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool running() const { return pid > 0; }

private:
    pid_t pid = -1;
};

// The median cost of one owner check of an accepted loopback connection, in
// microseconds, by either lookup (negative when the check fails).
double peerCheckMicros(LoopbackPeer::Lookup lookup)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int accepted = -1;
    if (listener >= 0 && client >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::listen(listener, 1) == 0 && ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0
        && ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::vector<double> micros;
    bool same = accepted >= 0;
    for (int i = 0; same && i < 200; ++i) {
        const auto start = std::chrono::steady_clock::now();
        same = LoopbackPeer::isSameUser(accepted, QString::fromLatin1(LoopbackPeer::PROC_NET_DIR), lookup);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    for (int fd : {accepted, client, listener})
        if (fd >= 0)
            ::close(fd);
    return same ? summarise(micros).median : -1;
}

std::string bigBody(bool records, std::size_t size)
{
    std::string body;
    body.reserve(size + 64);
    if (!records) {
        body = R"({"data":")";
        body.append(size, 'x');
        return body + "\"}";
    }
    body = R"({"data":[)";
    while (body.size() < size)
        body += R"({"name":"张三","cardNo":"110101199001011234","address":"北京市东城区"},)";
    body += R"({"name":""}]})";
    return body;
}

struct MemoryRound
{
    int served = 0;
    int refused = 0;
    int failed = 0;
};

// In a forked child: sends `count` requests with the body, all at once or
// one after another, and reports how they were answered.
MemoryRound sendFromChild(quint16 port, bool records, std::size_t size, int count, bool atOnce)
{
    int results[2];
    MemoryRound round;
    if (::pipe(results) != 0)
        return round;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(results[0]);
        const std::string body = bigBody(records, size);
        const std::string bytes = "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                                  + "\r\ntype: show\r\nContent-Type: application/json\r\nContent-Length: "
                                  + std::to_string(body.size()) + "\r\n\r\n" + body;
        const std::string served = std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n") + ENVELOPE;
        MemoryRound counts;
        std::atomic<int> ok{0}, refused{0}, failed{0};
        auto one = [&] {
            std::string reply;
            if (roundTrip(port, bytes, &reply) < 0)
                ++failed;
            else if (reply == served)
                ++ok;
            else if (reply.find("请求过大") != std::string::npos)
                ++refused;
            else
                ++failed;
        };
        if (atOnce) {
            std::vector<std::thread> threads;
            for (int i = 0; i < count; ++i)
                threads.emplace_back(one);
            for (std::thread& t : threads)
                t.join();
        } else {
            for (int i = 0; i < count; ++i)
                one();
        }
        counts.served = ok;
        counts.refused = refused;
        counts.failed = failed;
        const bool written = ::write(results[1], &counts, sizeof counts) == ssize_t(sizeof counts);
        ::_exit(written ? 0 : 1);
    }
    ::close(results[1]);
    if (pid < 0 || ::read(results[0], &round, sizeof round) != ssize_t(sizeof round))
        round.failed = count;
    ::close(results[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return round;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const int extraSockets = argc > 2 ? std::max(0, std::atoi(argv[2])) : 20000;
    // The per-request log lines would measure the terminal, not the server.
    qInstallMessageHandler(quiet);
    spdlog::set_level(spdlog::level::warn);

    const quint16 port = freePort();
    HttpCommandTable::registerAll(*HttpServer::getInstance()); // as the start-up does
    HttpServer::getInstance()->start(port);

    httplib::Server baseline;
    baseline.Post(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(ENVELOPE, "application/json");
    });
    const int baselinePort = baseline.bind_to_any_port("127.0.0.1");
    std::thread baselineThread([&baseline] { baseline.listen_after_bind(); });
    while (!baseline.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    int exitCode = 0;
    std::thread client([&] {
        const std::string ours = request(port);
        const std::string theirs = request(static_cast<quint16>(baselinePort));
        std::string reply;
        const std::string expected = std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n") + ENVELOPE;
        roundTrip(port, ours, &reply);
        if (reply != expected) {
            std::fprintf(stderr, "unexpected reply from the command port:\n%s\n", reply.c_str());
            exitCode = 1;
        }
        for (int i = 0; i < 200; ++i) { // warm-up
            roundTrip(port, ours, &reply);
            roundTrip(static_cast<quint16>(baselinePort), theirs, &reply);
        }
        {
            constexpr std::size_t MEMORY_BODY_BYTES = 30 * 1000 * 1000;
            constexpr int MEMORY_REQUESTS = 4;
            std::printf("memory: %d requests of %zu MB (limit held by requests: %lld MiB)\n", MEMORY_REQUESTS,
                        MEMORY_BODY_BYTES / 1000000, HttpServer::MAX_TOTAL_BUFFERED_BYTES / (1024 * 1024));
            std::printf("%-34s %7s %8s %7s %12s %12s\n", "round", "served", "refused", "failed", "RSS before",
                        "peak RSS");
            struct Round
            {
                const char* name;
                bool records;
                int count;
                bool atOnce;
                bool allServed; // none may be refused
            };
            for (const Round& r : {Round{"one text each, at once", false, MEMORY_REQUESTS, true, false},
                                   Round{"small records each, at once", true, MEMORY_REQUESTS, true, false},
                                   Round{"small records, one alone", true, 1, false, true},
                                   Round{"one text each, one after another", false, MEMORY_REQUESTS, false, true}}) {
                const long before = statusKb("VmRSS");
                resetPeak();
                const MemoryRound result = sendFromChild(port, r.records, MEMORY_BODY_BYTES, r.count, r.atOnce);
                const long peak = statusKb("VmHWM");
                std::printf("%-34s %7d %8d %7d %9.1f MB %9.1f MB\n", r.name, result.served, result.refused,
                            result.failed, before / 1024.0, peak / 1024.0);
                std::fflush(stdout);
                if (result.failed > 0 || peak > 300 * 1024 || (r.allServed && result.served != r.count))
                    exitCode = 1;
            }
            std::printf("target: peak RSS < 300 MB in every round, every request served or refused, the one "
                        "alone served\n\n");
        }
        std::printf("%d requests each per phase, one connection per request\n", requests);
        std::printf("%-34s %10s %10s %10s %10s %8s %9s\n", "phase", "ours med", "ours p99", "base med", "base p99",
                    "ratio", "served");
        // One phase: alternating requests; every reply of ours must be the envelope.
        auto phase = [&](const char* name) {
            std::vector<double> oursMicros;
            std::vector<double> theirsMicros;
            int served = 0;
            for (int i = 0; i < requests; ++i) {
                const double a = roundTrip(port, ours, &reply);
                if (a >= 0 && reply == expected)
                    ++served;
                const double b = roundTrip(static_cast<quint16>(baselinePort), theirs, &reply);
                if (a < 0 || b < 0) {
                    std::fprintf(stderr, "a request failed\n");
                    exitCode = 1;
                    break;
                }
                oursMicros.push_back(a);
                theirsMicros.push_back(b);
            }
            if (served != requests)
                exitCode = 1;
            const Stats o = summarise(oursMicros);
            const Stats t = summarise(theirsMicros);
            std::printf("%-34s %10.1f %10.1f %10.1f %10.1f %8.2f %4d/%-4d   owner check %.1f us (socket tables %.1f us)\n",
                        name, o.median, o.p99, t.median, t.p99, o.median / t.median, served, requests,
                        peerCheckMicros(LoopbackPeer::Lookup::Kernel),
                        peerCheckMicros(LoopbackPeer::Lookup::ProcTables));
            std::fflush(stdout);
        };
        phase("quiet machine");
        {
            const ExtraSockets extra(extraSockets);
            const std::string name = "with " + std::to_string(extra.size()) + " extra sockets";
            phase(name.c_str());
        }
        {
            const OtherUserFlood flood(port, ours);
            if (flood.running())
                phase("another user (uid 65534) flooding");
            else
                std::printf("%-34s (needs root)\n", "another user flooding");
        }
        std::printf("target: median ratio <= 1.5 in every phase, every request served\n");
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });

    app.exec();
    client.join();
    baseline.stop();
    baselineThread.join();
    HttpServer::getInstance()->stop();
    return exitCode;
}
