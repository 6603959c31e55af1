// The one background job of an object: a job that throws (out of memory, any
// other exception, or something that is no exception class at all) does not
// end the program; its owner hears of the failure as a result, the worker
// thread is joined, and the next job runs as usual. A job stopped meanwhile
// reports nothing.

#include "app/util/CancellableWorker.h"

#include "SpdlogCapture.h"

#include <QtTest>

#include <new>
#include <stdexcept>
#include <thread>

namespace
{
struct Outcome
{
    QString value;
    QString failure; // the reason of a job that threw
};

// What a job throws, by name.
void throwKind(const QString& kind)
{
    if (kind == QLatin1String("bad_alloc"))
        throw std::bad_alloc();
    if (kind == QLatin1String("runtime_error"))
        throw std::runtime_error("the sheet index is damaged");
    if (kind == QLatin1String("empty what"))
        throw std::runtime_error("");
    throw 42;
}
}

class TestCancellableWorker : public QObject
{
    Q_OBJECT

private slots:
    void throwingJobIsReportedAsItsResult_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("out of memory") << QStringLiteral("bad_alloc") << QStringLiteral("out of memory");
        QTest::newRow("another exception") << QStringLiteral("runtime_error")
                                           << QStringLiteral("the sheet index is damaged");
        QTest::newRow("exception without text") << QStringLiteral("empty what")
                                                << QStringLiteral("an unexpected error");
        QTest::newRow("no exception class") << QStringLiteral("int") << QStringLiteral("an unexpected error");
    }

    void throwingJobIsReportedAsItsResult()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TestSupport::SpdlogCapture log;
        QObject owner;
        CancellableWorker worker(&owner);
        QList<Outcome> outcomes;
        const auto done = [&outcomes](const Outcome& outcome) { outcomes.append(outcome); };
        const auto failed = [](const QString& why) { return Outcome{QString(), why}; };

        worker.start<Outcome>([kind](const std::atomic_bool*) -> Outcome {
            throwKind(kind);
            return Outcome{QStringLiteral("never"), QString()};
        }, done, failed);
        QTRY_COMPARE(outcomes.size(), 1);
        QCOMPARE(outcomes.first().failure, reason);
        QVERIFY(outcomes.first().value.isEmpty());
        QVERIFY(!worker.isRunning()); // joined when its result came
        QVERIFY(!log.lines().filter(QStringLiteral("background job failed: ") + reason).isEmpty());

        // The program goes on, and so does the worker.
        worker.start<Outcome>([](const std::atomic_bool*) { return Outcome{QStringLiteral("read"), QString()}; },
                              done, failed);
        QTRY_COMPARE(outcomes.size(), 2);
        QCOMPARE(outcomes.last().value, QStringLiteral("read"));
        QVERIFY(outcomes.last().failure.isEmpty());
        QVERIFY(!worker.isRunning());
    }

    // A job that throws once it is stopped: stop() joins it and nothing is
    // reported, neither its failure nor a result.
    void stoppedJobThatThrowsReportsNothing()
    {
        QObject owner;
        CancellableWorker worker(&owner);
        std::atomic_bool started{false};
        std::atomic_int reported{0};
        worker.start<Outcome>(
            [&started](const std::atomic_bool* cancel) -> Outcome {
                started = true;
                while (!cancel->load())
                    std::this_thread::yield();
                throw std::bad_alloc();
            },
            [&reported](const Outcome&) { ++reported; },
            [&reported](const QString& why) {
                ++reported;
                return Outcome{QString(), why};
            });
        QTRY_VERIFY(started.load());
        worker.stop();
        QVERIFY(!worker.isRunning());
        // The thread has ended: whatever it posted is already queued.
        QCoreApplication::processEvents();
        QCOMPARE(reported.load(), 0);
    }
};

QTEST_MAIN(TestCancellableWorker)
#include "tst_cancellableworker.moc"
