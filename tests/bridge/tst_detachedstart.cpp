// Detached starts (the browser, the desktop tools, the system commands)
// while other threads of the program allocate hard and log: every start
// returns and its program runs.
#include "TestSupport.h"

#include "app/util/DetachedProcess.h"
#include "app/util/QueuedLogSink.h"
#include "app/util/RollingLogFile.h"
#include "app/util/SystemTimer.h"
#include "bridge/BrowserUtil.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace
{
// Starts made in a row under churn.
constexpr int STARTS = 300;
// Starts made before waiting for their programs to have run.
constexpr int STARTS_PER_ROUND = 15;
// Threads that allocate and free without pause.
constexpr int CHURN_THREADS = 8;
// Strings made and freed at once by a churning thread, and their largest size.
constexpr int BURST_STRINGS = 100;
constexpr unsigned SMALL_STRING_MAX = 256;
// A start returns in milliseconds even on a loaded machine; one still not
// back after this long waits on a child that will never run.
constexpr std::chrono::seconds HANG_BOUND{60};
// How long a program started by the test may take to have run.
constexpr int RUN_WAIT_MS = 60000;

// A log output that only keeps what it is given until it is written, as a
// console does: its writer thread allocates and frees all the time.
class DiscardingOutput : public LogOutput
{
public:
    void add(const char* data, std::size_t size) override { buffer.append(data, size); }
    std::size_t pending() const override { return buffer.size(); }
    bool write(const std::atomic<bool>&) override
    {
        std::string().swap(buffer);
        return true;
    }

private:
    std::string buffer;
};

// Threads allocating and freeing strings and logging through two queued
// outputs (a file and a console-like one), each with its writer thread, as
// the program's log does.
class AllocationChurn
{
public:
    explicit AllocationChurn(const QString& logDir)
    {
        auto file = std::make_unique<RollingLogFile>(logDir.toStdString(), "churn", "log", ".log");
        file->open();
        fileSink = std::make_shared<QueuedLogSink>(std::move(file));
        consoleSink = std::make_shared<QueuedLogSink>(std::make_unique<DiscardingOutput>());
        logger = std::make_shared<spdlog::logger>("churn", spdlog::sinks_init_list{fileSink, consoleSink});
        logger->set_level(spdlog::level::info);
        for (int i = 0; i < CHURN_THREADS; ++i)
            threads.emplace_back([this, i] { churn(i); });
    }
    ~AllocationChurn()
    {
        stopping = true;
        for (std::thread& thread : threads)
            thread.join();
        fileSink->stop();
        consoleSink->stop();
    }
    AllocationChurn(const AllocationChurn&) = delete;
    AllocationChurn& operator=(const AllocationChurn&) = delete;

private:
    // Bursts of small strings, made and freed at once: the threads keep
    // taking chunks of the small sizes from the allocator's shared pools and
    // giving them back, so that the pools' locks are held most of the time,
    // those that a child copying a few strings needs as well.
    void churn(int seed)
    {
        std::mt19937 random(seed);
        for (unsigned round = 0; !stopping; ++round) {
            std::vector<std::string> burst;
            for (int i = 0; i < BURST_STRINGS; ++i)
                burst.emplace_back(random() % SMALL_STRING_MAX + 1, 'x');
            if (round % 64 == 0)
                logger->info("churn {} round {} made {}", seed, round, burst.size());
        }
    }

    std::shared_ptr<QueuedLogSink> fileSink;
    std::shared_ptr<QueuedLogSink> consoleSink;
    std::shared_ptr<spdlog::logger> logger;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
};

// Turns a start that never returns into a failure: once a start has been
// out for HANG_BOUND, the other processes running this test's executable
// (children forked from it that never reached their program) are killed, so
// that the start returns and says so. Should even that not free it, the
// test ends as failed instead of holding the suite until its time-out.
class HangWatch
{
public:
    HangWatch() : thread([this] { watch(); }) {}
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ending = true;
        }
        changed.notify_all();
        thread.join();
    }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    // Runs `start` under watch; returns its result.
    bool watched(const std::function<bool()>& start)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++startNumber;
            inStart = true;
        }
        changed.notify_all();
        const bool result = start();
        {
            std::lock_guard<std::mutex> lock(mutex);
            inStart = false;
        }
        changed.notify_all();
        return result;
    }

    bool fired() const { return hung; }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!ending) {
            if (!inStart) {
                changed.wait(lock);
                continue;
            }
            const int number = startNumber;
            if (changed.wait_for(lock, HANG_BOUND, [&] { return ending || !inStart || startNumber != number; }))
                continue;
            hung = true;
            std::fprintf(stderr, "a detached start has not returned for %lld s; its stuck children are killed\n",
                         static_cast<long long>(HANG_BOUND.count()));
            killForkedCopies();
            if (changed.wait_for(lock, HANG_BOUND, [&] { return ending || !inStart || startNumber != number; }))
                continue;
            std::fprintf(stderr, "the detached start still hangs; the test ends as failed\n");
            std::_Exit(EXIT_FAILURE);
        }
    }

    static void killForkedCopies()
    {
        const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
        for (const QString& pid : pids) {
            const pid_t number = pid.toInt();
            if (number == ::getpid())
                continue;
            if (QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")) == self)
                ::kill(number, SIGKILL);
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool ending = false;
    bool inStart = false;
    int startNumber = 0;
    std::atomic<bool> hung{false};
    std::thread thread;
};
}

class TestDetachedStart : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::StandInBin> bin;
    QString markers;

    static int filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files).size(); }

private slots:
    void init()
    {
        home.reset(new TestSupport::TempHome());
        bin.reset(new TestSupport::StandInBin());
        markers = home->path() + QStringLiteral("/markers");
        QDir().mkpath(markers);
        QDir().mkpath(home->path() + QStringLiteral("/log"));
    }

    void cleanup()
    {
        bin.reset();
        home.reset();
    }

    // Every start returns and its program runs, while four threads allocate
    // without pause and two log writers format and write.
    void startsWhileOtherThreadsAllocate_data()
    {
        QTest::addColumn<QString>("starter");
        QTest::newRow("browser") << QStringLiteral("browser");
        QTest::newRow("system command") << QStringLiteral("system command");
    }

    void startsWhileOtherThreadsAllocate()
    {
        QFETCH(QString, starter);
        // Each run leaves one new file behind in the markers folder.
        const QString body = QStringLiteral(": > \"$(mktemp '%1/run.XXXXXXXX')\"").arg(markers);
        const QString tool = bin->add(QStringLiteral("marking-tool"), body);
        bin->add(QString::fromLatin1(SystemTimer::SHUTDOWN_COMMAND).section(QLatin1Char(' '), 0, 0), body);
        const std::function<bool()> start = starter == QLatin1String("browser")
            ? std::function<bool()>([tool] { return BrowserUtil::startProcess(tool, {QStringLiteral("x")}); })
            : std::function<bool()>([] {
                  SystemTimer::performShutdown();
                  return true;
              });

        AllocationChurn churn(home->path() + QStringLiteral("/log"));
        HangWatch watch;
        for (int made = 0; made < STARTS;) {
            for (int i = 0; i < STARTS_PER_ROUND; ++i, ++made) {
                const bool started = watch.watched(start);
                QVERIFY2(!watch.fired(), "a detached start hung: its child never reached its program");
                QVERIFY2(started, qPrintable(QStringLiteral("start %1 failed").arg(made)));
            }
            QTRY_COMPARE_WITH_TIMEOUT(filesIn(markers), made, RUN_WAIT_MS);
        }
    }
};

QTEST_GUILESS_MAIN(TestDetachedStart)
#include "tst_detachedstart.moc"
