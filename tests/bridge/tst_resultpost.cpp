// Posting delivered results: one post (redirections, failures, time-out)
// against a loopback peer, and the background delivery that runs a bounded
// number of posts at once, queues the rest and logs every failure.

#include "SpdlogCapture.h"
#include "TestSupport.h"

#include "bridge/BridgeOutsideChannel.h"
#include "bridge/HttpUtil.h"
#include "bridge/ResultPoster.h"
#include "service/OutsideChannel.h"
#include "service/ProjectService.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// A loopback HTTP peer that records what it receives, run on its own thread
// while the test's thread waits in the post's nested event loop.
class CapturePeer
{
public:
    CapturePeer()
    {
        server.Post("/in", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("{\"ok\":true}", "application/json");
        });
        server.Post("/empty", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 200;
        });
        server.Post("/relative", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("in", 302);
        });
        server.Post("/absolute", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect(base() + "/in", 307);
        });
        server.Post(R"(/loop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            const int n = std::stoi(req.matches[1]);
            res.set_redirect("/loop/" + std::to_string(n + 1), 302);
        });
        server.Post("/chain", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // Five redirections, then the target.
            res.set_redirect("/hop/1", 302);
        });
        server.Post(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            const int n = std::stoi(req.matches[1]);
            res.set_redirect(n < 4 ? "/hop/" + std::to_string(n + 1) : std::string("/in"), 302);
        });
        server.Post("/toFile", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("file:///etc/passwd", 302);
        });
        server.Post("/error", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        // Answers only once released (or after 30 s): later than any time-out.
        server.Post("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::unique_lock<std::mutex> lock(mutex);
            released.wait_for(lock, std::chrono::seconds(30), [this] { return open; });
            res.set_content("late", "text/plain");
        });
        // Held until release() (or 5 s): shows how many posts are under way.
        server.Post("/hold", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::unique_lock<std::mutex> lock(mutex);
            maxInFlight = std::max(maxInFlight, ++inFlight);
            released.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
            --inFlight;
            res.set_content("held", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // stop() before the loop runs would be lost and join() would hang.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~CapturePeer()
    {
        release();
        server.stop();
        thread.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    QString url(const QString& path) const { return QString::fromStdString(base()) + path; }

    struct Received
    {
        QString path;
        QByteArray body;
        QString contentType;
    };
    QList<Received> received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        released.notify_all();
    }
    int held()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return inFlight;
    }
    int mostHeldAtOnce()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return maxInFlight;
    }

private:
    void record(const httplib::Request& req)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.append({QString::fromStdString(req.path), QByteArray::fromStdString(req.body),
                    QString::fromStdString(req.get_header_value("Content-Type"))});
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    int inFlight = 0;
    int maxInFlight = 0;
    QList<Received> log;
};
}

class TestResultPost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { BridgeOutsideChannel::install(); }
    void cleanupTestCase() { OutsideChannel::install(nullptr); }

    // ---- one post ------------------------------------------------------------

    // The service hands the rows over and returns; the bridge posts them.
    void postDeliversTheRows()
    {
        CapturePeer peer;
        QString address = peer.url(QStringLiteral("/in"));
        QJsonArray rows{QJsonArray{QJsonObject{{QStringLiteral("colIndex"), 1}, {QStringLiteral("value"), QStringLiteral("张三")}}}};
        QSignalSpy posted(ResultPoster::getInstance(), &ResultPoster::posted);
        ProjectService().sendToApi(address, rows);
        QVERIFY(peer.received().isEmpty() || posted.isEmpty()); // nothing waited for the peer
        QTRY_COMPARE(posted.size(), 1);
        QCOMPARE(posted[0][1].toString(), QStringLiteral("{\"ok\":true}"));
        const auto received = peer.received();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].body, QJsonDocument(rows).toJson(QJsonDocument::Compact));
        QCOMPARE(received[0].contentType, QStringLiteral("application/x-www-form-urlencoded"));
    }

    void postFollowsRedirections_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("visited");
        QTest::newRow("relative target") << QStringLiteral("/relative")
                                         << QStringList{QStringLiteral("/relative"), QStringLiteral("/in")};
        QTest::newRow("absolute target") << QStringLiteral("/absolute")
                                         << QStringList{QStringLiteral("/absolute"), QStringLiteral("/in")};
        QTest::newRow("five redirections") << QStringLiteral("/chain")
                                           << QStringList{QStringLiteral("/chain"), QStringLiteral("/hop/1"),
                                                          QStringLiteral("/hop/2"), QStringLiteral("/hop/3"),
                                                          QStringLiteral("/hop/4"), QStringLiteral("/in")};
    }

    void postFollowsRedirections()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, visited);
        CapturePeer peer;
        QCOMPARE(HttpUtil::post(peer.url(path), QStringLiteral("[1]")), QStringLiteral("{\"ok\":true}"));
        QStringList paths;
        for (const auto& r : peer.received()) {
            paths << r.path;
            QCOMPARE(r.body, QByteArray("[1]"));
            QCOMPARE(r.contentType, QStringLiteral("application/x-www-form-urlencoded"));
        }
        QCOMPARE(paths, visited);
    }

    void postFailures_data()
    {
        QTest::addColumn<QString>("address"); // "@" is replaced by the peer's base address
        QTest::addColumn<int>("requests");
        QTest::newRow("HTTP error status") << QStringLiteral("@/error") << 1;
        QTest::newRow("sixth redirection") << QStringLiteral("@/loop/0") << 6;
        QTest::newRow("redirection to a file") << QStringLiteral("@/toFile") << 1;
        QTest::newRow("file address") << QStringLiteral("file:///etc/passwd") << 0;
        QTest::newRow("ftp address") << QStringLiteral("ftp://127.0.0.1/x") << 0;
        QTest::newRow("no address") << QString() << 0;
        QTest::newRow("time-out") << QStringLiteral("@/slow") << 1;
    }

    void postFailures()
    {
        QFETCH(QString, address);
        QFETCH(int, requests);
        CapturePeer peer;
        address.replace(QLatin1Char('@'), QString::fromStdString(peer.base()));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(HttpUtil::post(address, QStringLiteral("[]"), 400).isNull());
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed()))); // the slow peer holds 30 s
        QTRY_COMPARE(peer.received().size(), requests);
    }

    void emptyReplyIsNoFailure()
    {
        CapturePeer peer;
        const QString reply = HttpUtil::post(peer.url(QStringLiteral("/empty")), QStringLiteral("[]"));
        QVERIFY(!reply.isNull());
        QVERIFY(reply.isEmpty());
    }

    // ---- the background delivery ------------------------------------------

    // Six posts to a peer that holds every request: two are under way, four
    // wait; once the peer answers, all six arrive, in the order handed over.
    void boundedNumberOfPostsAtOnce()
    {
        CapturePeer peer;
        ResultPoster* poster = ResultPoster::getInstance();
        poster->setMaxParallel(2);
        QSignalSpy posted(poster, &ResultPoster::posted);
        for (int i = 0; i < 6; ++i)
            OutsideChannel::current().postDelivery(peer.url(QStringLiteral("/hold")), QStringLiteral("[%1]").arg(i));
        // Handing over waits for nobody: the posts are under way or waiting,
        // none of them done.
        QCOMPARE(posted.size(), 0);
        QCOMPARE(poster->running(), 2);
        QCOMPARE(poster->waiting(), 4);
        QTRY_COMPARE(peer.held(), 2);
        QCOMPARE(poster->waiting(), 4); // no third post while two are held

        peer.release();
        QTRY_COMPARE(posted.size(), 6);
        QCOMPARE(peer.mostHeldAtOnce(), 2);
        // The first two handed over went first (in either order), then the rest.
        QStringList bodies;
        for (const auto& r : peer.received())
            bodies << QString::fromUtf8(r.body);
        QCOMPARE(bodies.size(), 6);
        QStringList firstTwo = bodies.mid(0, 2);
        firstTwo.sort();
        QCOMPARE(firstTwo, QStringList({"[0]", "[1]"}));
        bodies.sort();
        QCOMPARE(bodies, QStringList({"[0]", "[1]", "[2]", "[3]", "[4]", "[5]"}));
        QCOMPARE(poster->running(), 0);
        QCOMPARE(poster->waiting(), 0);
        poster->setMaxParallel(ResultPoster::MAX_PARALLEL_POSTS);
    }

    // A peer that holds every post: the posts held (under way and waiting)
    // stay within the byte limit, each counted with its address, its body and
    // the entry's overhead; the post that would pass it is refused and
    // logged, and once the held ones are delivered, posts are taken again.
    void heldBytesAreBounded()
    {
        CapturePeer peer;
        TestSupport::SpdlogCapture log;
        ResultPoster* poster = ResultPoster::getInstance();
        const QString body = QStringLiteral("[\"%1\"]").arg(QString(396, QLatin1Char('x'))); // 400 bytes
        const QString address = peer.url(QStringLiteral("/hold"));
        const qint64 entry = address.toUtf8().size() + ResultPoster::POST_OVERHEAD_BYTES;
        poster->setMaxParallel(1);
        poster->setMaxHeldBytes(3 * entry + 803);
        QSignalSpy posted(poster, &ResultPoster::posted);
        QVERIFY(poster->enqueue(address, body)); // under way
        QVERIFY(poster->enqueue(address, body)); // waiting
        QVERIFY(!poster->enqueue(address, body)); // would be 3 entries + 1200 bytes
        QCOMPARE(poster->heldBytes(), 2 * entry + 800);
        QCOMPARE(poster->running() + poster->waiting(), 2);
        QVERIFY(poster->enqueue(address, QStringLiteral("[1]"))); // still fits, exactly
        QCOMPARE(poster->heldBytes(), 3 * entry + 803);
        const QStringList refused = log.lines().filter(QStringLiteral("result post to ") + address
                                                       + QStringLiteral(" refused: %1 bytes").arg(2 * entry + 800));
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().contains(QStringLiteral("400 bytes not delivered")), qPrintable(refused.first()));

        peer.release();
        QTRY_COMPARE(posted.size(), 3);
        QCOMPARE(poster->heldBytes(), qint64(0));
        QVERIFY(poster->enqueue(address, body));
        QTRY_COMPARE(posted.size(), 4);
        QCOMPARE(peer.received().size(), 4);
        poster->setMaxHeldBytes(ResultPoster::MAX_HELD_BYTES);
        poster->setMaxParallel(ResultPoster::MAX_PARALLEL_POSTS);
    }

    // Floods at the real limits: empty posts whose addresses are long count
    // their addresses, so they cannot hold more than the byte limit; short
    // empty posts count their entries, and no more than the waiting limit
    // queue up. What was refused is logged; what was taken is delivered.
    void floodsOfEmptyPostsAreBounded_data()
    {
        QTest::addColumn<int>("addressBytes");
        QTest::addColumn<int>("posts");
        QTest::newRow("long addresses") << 1024 * 1024 << 200;
        QTest::newRow("short addresses") << 0 << ResultPoster::MAX_WAITING_POSTS + 500;
    }

    void floodsOfEmptyPostsAreBounded()
    {
        QFETCH(int, addressBytes);
        QFETCH(int, posts);
        CapturePeer peer;
        TestSupport::SpdlogCapture log;
        ResultPoster* poster = ResultPoster::getInstance();
        QSignalSpy posted(poster, &ResultPoster::posted);
        const QString address = peer.url(QStringLiteral("/in?pad=")) + QString(addressBytes, QLatin1Char('a'));
        const qint64 cost = address.toUtf8().size() + ResultPoster::POST_OVERHEAD_BYTES;
        int taken = 0;
        for (int i = 0; i < posts; ++i)
            taken += poster->enqueue(address, QString()) ? 1 : 0;

        QVERIFY2(taken < posts, qPrintable(QString::number(taken)));
        QCOMPARE(poster->heldBytes(), taken * cost);
        QVERIFY(poster->heldBytes() <= ResultPoster::MAX_HELD_BYTES);
        QVERIFY(poster->waiting() <= ResultPoster::MAX_WAITING_POSTS);
        QCOMPARE(poster->running() + poster->waiting(), taken);
        QCOMPARE(log.lines().filter(QStringLiteral(" refused: ")).size(), posts - taken);
        if (addressBytes > 0)
            QVERIFY(taken > (ResultPoster::MAX_HELD_BYTES / cost) - 2);
        else
            QCOMPARE(poster->waiting(), ResultPoster::MAX_WAITING_POSTS);

        // Everything taken goes out (the long addresses fail at the peer).
        QTRY_COMPARE_WITH_TIMEOUT(posted.size(), taken, 60000);
        QCOMPARE(poster->heldBytes(), qint64(0));
        QCOMPARE(poster->running() + poster->waiting(), 0);
    }

    // A failed post is logged with its address (without the password) and
    // what was not delivered; the next posts go out all the same.
    void failuresAreLogged_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("HTTP error status") << QStringLiteral("/error") << false;
        QTest::newRow("too many redirections") << QStringLiteral("/loop/0") << false;
        QTest::newRow("time-out") << QStringLiteral("/slow") << false;
        QTest::newRow("delivered") << QStringLiteral("/in") << true;
    }

    void failuresAreLogged()
    {
        QFETCH(QString, path);
        QFETCH(bool, delivered);
        CapturePeer peer;
        TestSupport::SpdlogCapture log;
        ResultPoster* poster = ResultPoster::getInstance();
        poster->setTimeoutMs(400);
        QSignalSpy posted(poster, &ResultPoster::posted);
        QString address = peer.url(path);
        address.replace(QStringLiteral("http://"), QStringLiteral("http://user:secret@"));
        OutsideChannel::current().postDelivery(address, QStringLiteral("[\"row\"]"));
        QTRY_COMPARE(posted.size(), 1);
        poster->setTimeoutMs(HttpUtil::POST_TIMEOUT_MS);
        QCOMPARE(posted[0][1].toString().isNull(), !delivered);
        const QString shown = peer.url(path);
        const QStringList lines = log.lines();
        QVERIFY2(lines.filter(QStringLiteral("secret")).isEmpty(), qPrintable(lines.join('\n')));
        const QStringList failures = lines.filter(QStringLiteral("result post to ") + shown + QStringLiteral(" failed: 7 bytes not delivered"));
        QCOMPARE(failures.size(), delivered ? 0 : 1);
        QCOMPARE(lines.filter(QStringLiteral("result post to ") + shown + QStringLiteral(" delivered")).size(), delivered ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestResultPost)
#include "tst_resultpost.moc"
