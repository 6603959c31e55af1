// Cancelling a request from another thread without waiting: a blocked read
// ends at once, a socket that comes after the cancel is cut as it comes, a
// pause ends early, and the descriptor the client closed is never touched.

#include "app/util/SocketCancel.h"

#include <QtTest>

#include <chrono>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A connected pair of stream sockets; closed at the end.
struct Pair
{
    Pair() { ok = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0; }
    ~Pair()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    bool ok = false;
    int fds[2] = {-1, -1};
};
}

class SocketCancelTest : public QObject
{
    Q_OBJECT
private slots:
    void cancelEndsABlockedRead();
    void socketAfterTheCancelIsCutAtOnce();
    void cancelEndsAPause();
    void closedDescriptorIsNeverTouched();
};

void SocketCancelTest::cancelEndsABlockedRead()
{
    Pair pair;
    QVERIFY(pair.ok);
    auto cancel = std::make_shared<SocketCancel>();
    cancel->attach(pair.fds[0]);
    auto reader = std::async(std::launch::async, [&pair] {
        char byte;
        return ::recv(pair.fds[0], &byte, 1, 0);
    });
    cancel->cancel();
    // The peer never writes: only the cancel can end the read.
    QCOMPARE(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    QCOMPARE(reader.get(), ssize_t(0));
    QVERIFY(cancel->isCancelled());
}

void SocketCancelTest::socketAfterTheCancelIsCutAtOnce()
{
    Pair pair;
    QVERIFY(pair.ok);
    auto cancel = std::make_shared<SocketCancel>();
    cancel->cancel();
    cancel->attach(pair.fds[0]);
    char byte;
    QCOMPARE(::recv(pair.fds[0], &byte, 1, 0), ssize_t(0));
}

void SocketCancelTest::cancelEndsAPause()
{
    auto cancel = std::make_shared<SocketCancel>();
    QVERIFY(cancel->waitFor(1)); // not cancelled: the whole pause
    auto pause = std::async(std::launch::async, [cancel] { return cancel->waitFor(600000); });
    cancel->cancel();
    QCOMPARE(pause.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    QVERIFY(!pause.get());
}

// The client closes its socket and the system hands the number to a new
// one: the cancel works on its own duplicate, which release() lets go, and
// leaves the new socket alone.
void SocketCancelTest::closedDescriptorIsNeverTouched()
{
    auto cancel = std::make_shared<SocketCancel>();
    int number = -1;
    {
        Pair first;
        QVERIFY(first.ok);
        cancel->attach(first.fds[0]);
        number = first.fds[0];
    }
    Pair second;
    QVERIFY(second.ok);
    QVERIFY(second.fds[0] == number || second.fds[1] == number);
    cancel->release();
    cancel->cancel();
    QCOMPARE(::send(second.fds[0], "x", 1, MSG_NOSIGNAL), ssize_t(1));
    char byte = 0;
    QCOMPARE(::recv(second.fds[1], &byte, 1, 0), ssize_t(1));
    QCOMPARE(byte, 'x');
}

QTEST_GUILESS_MAIN(SocketCancelTest)
#include "tst_socketcancel.moc"
