// Memory and responsiveness of the extension's two ports under big
// messages, with the program's own commands and database (a temporary HOME).
//
// Usage: bench_budget [rounds...]   (alone, four, ws; all when none named)
//
// - alone: one "addFlow" whose description is 30 MB;
// - four:  four such "addFlow" requests at once;
// - ws:    32 WebSocket clients, each sending one 30 MB "log" message at once,
//          then "ping".
//
// The senders run in a forked child, so their bytes are not this process's.
// Meanwhile a thread of this process sends a small command ("currentVersion")
// on a fresh connection every PROBE_INTERVAL_MS and keeps the slowest round
// trip: what any other request waits while the big ones are handled. Prints,
// per round, how the big ones were answered (served, refused with "请求过大"
// on the command port or closed with code 1009 on the WebSocket, or failed),
// the slowest probe, and this process's resident memory before and at its
// peak (VmHWM, started afresh for each round).
// Goal: peak < 300 MB and no probe over 1 s in every round, the lone
// request served.

#include "bridge/BridgeOutsideChannel.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "bridge/WebSocketServer.h"
#include "model/SQLiteHelper.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using bench::freePort;
using bench::quiet;
using bench::resetPeak;
using bench::statusKb;

constexpr std::size_t BIG_BYTES = 30 * 1000 * 1000;
constexpr int WEBSOCKET_CLIENTS = 32;
constexpr int PROBE_INTERVAL_MS = 20;
constexpr long GOAL_PEAK_KB = 300 * 1024;
constexpr double GOAL_PROBE_MS = 1000;

int connectTo(quint16 port)
{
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
    return fd;
}

bool sendAll(int fd, const char* data, std::size_t size)
{
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string post(quint16 port, const char* type, const std::string& body)
{
    return "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\ntype: " + type
           + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"
           + body;
}

// One request on a fresh connection; the reply read to the end of the stream.
bool exchange(quint16 port, const std::string& bytes, std::string* reply)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return false;
    sendAll(fd, bytes.data(), bytes.size());
    char buffer[65536];
    reply->clear();
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return !reply->empty();
}

// Small commands sent one after another while it lives; keeps the slowest.
class Prober
{
public:
    explicit Prober(quint16 port) : request(post(port, "currentVersion", "{}"))
    {
        thread = std::thread([this, port] {
            std::string reply;
            while (!done) {
                const auto start = std::chrono::steady_clock::now();
                const bool answered = exchange(port, request, &reply);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                slowest = std::max(slowest.load(), ms);
                ++count;
                if (!answered || reply.find("\"code\":200") == std::string::npos)
                    ++failed;
                std::this_thread::sleep_for(std::chrono::milliseconds(PROBE_INTERVAL_MS));
            }
        });
    }
    ~Prober() { stop(); }
    void stop()
    {
        done = true;
        if (thread.joinable())
            thread.join();
    }
    std::atomic<double> slowest{0};
    std::atomic<int> count{0};
    std::atomic<int> failed{0};

private:
    const std::string request;
    std::atomic<bool> done{false};
    std::thread thread;
};

struct Outcome
{
    int served = 0;
    int refused = 0;
    int failed = 0;
};

// Runs `work` in a forked child, which reports its outcome.
template <typename Work>
Outcome inChild(Work work)
{
    int results[2];
    Outcome outcome;
    if (::pipe(results) != 0)
        return outcome;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(results[0]);
        const Outcome counts = work();
        const bool written = ::write(results[1], &counts, sizeof counts) == ssize_t(sizeof counts);
        ::_exit(written ? 0 : 1);
    }
    ::close(results[1]);
    if (pid < 0 || ::read(results[0], &outcome, sizeof outcome) != ssize_t(sizeof outcome))
        outcome.failed = -1;
    ::close(results[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return outcome;
}

template <typename One>
Outcome atOnce(int count, One one)
{
    std::atomic<int> served{0}, refused{0}, failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&] {
            switch (one()) {
            case 0:
                ++served;
                break;
            case 1:
                ++refused;
                break;
            default:
                ++failed;
            }
        });
    for (std::thread& t : threads)
        t.join();
    Outcome outcome;
    outcome.served = served;
    outcome.refused = refused;
    outcome.failed = failed;
    return outcome;
}

Outcome addFlows(quint16 port, int count)
{
    return inChild([port, count] {
        std::string body = R"({"name":"大流程","type":"collect","description":")";
        body.append(BIG_BYTES, 'd');
        body += "\"}";
        const std::string bytes = post(port, "addFlow", body);
        std::string().swap(body);
        return atOnce(count, [&] {
            std::string reply;
            if (!exchange(port, bytes, &reply))
                return 2;
            if (reply.find("请求过大") != std::string::npos)
                return 1;
            return reply.find("\"code\":200") != std::string::npos ? 0 : 2;
        });
    });
}

// A masked client frame (zero mask key: the payload goes as it is).
std::string clientFrame(unsigned char opcode, const std::string& payload)
{
    std::string frame;
    frame += char(0x80 | opcode);
    if (payload.size() < 126) {
        frame += char(0x80 | payload.size());
    } else if (payload.size() < 65536) {
        frame += char(0x80 | 126);
        frame += char(payload.size() >> 8);
        frame += char(payload.size() & 0xff);
    } else {
        frame += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((static_cast<unsigned long long>(payload.size()) >> shift) & 0xff);
    }
    frame.append(4, '\0');
    return frame + payload;
}

// 0 answered "pong", 1 closed with code 1009 and a reason, 2 otherwise.
int webSocketClient(quint16 port, const std::string& message)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return 2;
    const std::string handshake = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    sendAll(fd, handshake.data(), handshake.size());
    std::string in;
    char c;
    while (in.size() < 4 || in.compare(in.size() - 4, 4, "\r\n\r\n") != 0) {
        if (::recv(fd, &c, 1, 0) != 1) {
            ::close(fd);
            return 2;
        }
        in += c;
    }
    if (in.compare(0, 12, "HTTP/1.1 101") != 0) {
        ::close(fd);
        return 2;
    }
    // Sent from a thread of its own: the server may close before it has read all.
    std::thread sender([fd, &message] {
        const std::string ping = clientFrame(0x1, "ping");
        if (sendAll(fd, message.data(), message.size()))
            sendAll(fd, ping.data(), ping.size());
    });
    in.clear();
    char buffer[4096];
    int result = 2;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        in.append(buffer, static_cast<std::size_t>(n));
        if (in.size() >= 2) {
            const unsigned char opcode = static_cast<unsigned char>(in[0]) & 0x0f;
            const std::size_t length = static_cast<unsigned char>(in[1]) & 0x7f;
            if (in.size() < 2 + length)
                continue;
            if (opcode == 0x1 && in.compare(2, length, "pong") == 0)
                result = 0;
            else if (opcode == 0x8 && length > 2
                     && ((static_cast<unsigned char>(in[2]) << 8) | static_cast<unsigned char>(in[3])) == 1009)
                result = 1;
            break;
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ::close(fd);
    return result;
}

Outcome webSocketMessages(quint16 port, int count)
{
    return inChild([port, count] {
        std::string payload = R"({"cmd":"log","data":{"flowId":"f","msg":")";
        payload.append(BIG_BYTES, 'l');
        payload += "\"}}";
        const std::string message = clientFrame(0x1, payload);
        std::string().swap(payload);
        return atOnce(count, [&] { return webSocketClient(port, message); });
    });
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList only = app.arguments().mid(1);
    const auto wanted = [&only](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    qInstallMessageHandler(quiet);
    spdlog::set_level(spdlog::level::warn);

    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    SQLiteHelper::init(home.path() + QStringLiteral("/VelmoraDB.db"));
    BridgeOutsideChannel::install();
    HttpCommandTable::registerAll(*HttpServer::getInstance());
    const quint16 httpPort = freePort();
    const quint16 wsPort = freePort();
    HttpServer::getInstance()->start(httpPort);
    WebSocketServer::getInstance()->startServer(wsPort);

    int exitCode = 0;
    std::thread client([&] {
        struct Round
        {
            const char* key;
            const char* name;
            bool webSocket;
            int count;
            bool allServed;
        };
        std::printf("%-40s %6s %7s %6s %10s %10s %12s\n", "round (30 MB each)", "served", "refused", "failed",
                    "RSS before", "peak RSS", "slowest probe");
        for (const Round& r : {Round{"alone", "one \"addFlow\" alone", false, 1, true},
                               Round{"four", "four \"addFlow\" at once", false, 4, false},
                               Round{"ws", "32 WebSocket clients, one message each", true, WEBSOCKET_CLIENTS, false}}) {
            if (!wanted(r.key))
                continue;
            const long before = statusKb("VmRSS");
            resetPeak();
            Prober prober(httpPort);
            const Outcome outcome = r.webSocket ? webSocketMessages(wsPort, r.count) : addFlows(httpPort, r.count);
            prober.stop();
            const long peak = statusKb("VmHWM");
            std::printf("%-40s %6d %7d %6d %7.1f MB %7.1f MB %9.0f ms (%d probes, %d failed)\n", r.name,
                        outcome.served, outcome.refused, outcome.failed, before / 1024.0, peak / 1024.0,
                        prober.slowest.load(), prober.count.load(), prober.failed.load());
            if (outcome.failed != 0 || peak > GOAL_PEAK_KB || prober.slowest > GOAL_PROBE_MS || prober.failed > 0
                || (r.allServed && outcome.served != r.count))
                exitCode = 1;
        }
        std::printf("goal: peak RSS < 300 MB and no probe over 1 s in every round, the lone request served\n");
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    client.join();
    HttpServer::getInstance()->stop();
    WebSocketServer::getInstance()->stopServer();
    return exitCode;
}
