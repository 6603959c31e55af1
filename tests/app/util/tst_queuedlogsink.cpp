// The log's queue in front of one output: the thread that logs never waits
// for the output, lines the queue cannot hold are counted and the count is
// logged where they are missing, and an output whose reader went away ends
// nothing but itself.

#include "app/util/QueuedLogSink.h"
#include "app/util/RollingLogFile.h"
#include "app/util/StreamLogOutput.h"
#include "PipeReader.h"

#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <spdlog/details/os.h>
#include <spdlog/spdlog.h>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{
const char* const PATTERN = "[%H:%M:%S %z] [%n] [%^---%L---%$] [thread %t] %v";

std::shared_ptr<spdlog::logger> loggerOver(const std::shared_ptr<QueuedLogSink>& sink, const char* pattern)
{
    auto logger = std::make_shared<spdlog::logger>("zuv", sink);
    logger->set_pattern(pattern, spdlog::pattern_time_type::local);
    logger->set_level(spdlog::level::trace);
    return logger;
}

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
}

class TestQueuedLogSink : public QObject
{
    Q_OBJECT

private slots:
    void linesShowTheThreadThatLogged();
    void stuckOutputDropsCountsAndNeverHoldsTheLogger();
    void stopGivesUpOnAStuckOutput();
    void readerThatWentAwayEndsOnlyTheOutput();
};

void TestQueuedLogSink::linesShowTheThreadThatLogged()
{
    QTemporaryDir dir;
    auto file = std::make_unique<RollingLogFile>(dir.path().toStdString(), "file-velmora-", "202405", ".log");
    QVERIFY(file->open());
    const QString path = QString::fromStdString(file->path());
    auto sink = std::make_shared<QueuedLogSink>(std::move(file));
    auto logger = loggerOver(sink, PATTERN);

    std::size_t loggingThread = 0;
    std::thread worker([&] {
        loggingThread = spdlog::details::os::thread_id();
        logger->warn("a warning from a worker {}", 7);
    });
    worker.join();
    // Written while the logger runs, with no flush asked for.
    QTRY_VERIFY(readFile(path).contains(QStringLiteral("a warning from a worker 7")));
    logger->info("an info line");
    QTRY_VERIFY(readFile(path).contains(QStringLiteral("an info line")));
    QVERIFY(sink->stop());

    const QStringList lines = readFile(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QRegularExpression line(
        QStringLiteral(R"(^\[\d\d:\d\d:\d\d [+-]\d\d:\d\d\] \[zuv\] \[---([A-Z])---\] \[thread (\d+)\] (.*)$)"));
    const auto first = line.match(lines[0]);
    QVERIFY2(first.hasMatch(), qPrintable(lines[0]));
    QCOMPARE(first.captured(1), QStringLiteral("W"));
    QCOMPARE(first.captured(2).toULongLong(), quint64(loggingThread));
    const auto second = line.match(lines[1]);
    QVERIFY2(second.hasMatch(), qPrintable(lines[1]));
    QCOMPARE(second.captured(2).toULongLong(), quint64(spdlog::details::os::thread_id()));
    QCOMPARE(second.captured(3), QStringLiteral("an info line"));
}

void TestQueuedLogSink::stuckOutputDropsCountsAndNeverHoldsTheLogger()
{
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    // A small queue in front of a pipe nobody reads yet: the queue and the
    // pipe hold far fewer lines than are logged.
    auto sink = std::make_shared<QueuedLogSink>(std::make_unique<StreamLogOutput>(ends[1]), 64 * 1024);
    auto logger = loggerOver(sink, "%v");
    const int burst = 100000;
    int logged = 0;
    for (; logged < burst; ++logged)
        logger->info("line {}", logged); // returns although nothing is read
    QVERIFY(sink->droppedLines() > 0);

    // The reader comes back; lines go on, and once one fits again the count
    // of the missing ones goes out in their place.
    std::unique_ptr<PipeReader> reader = std::make_unique<PipeReader>(ends[0]);
    bool lastTaken = false;
    quint64 dropsSeen = sink->droppedLines();
    QTRY_VERIFY([&] {
        if (!lastTaken) { // until one line fits in the queue again
            logger->info("line {}", logged++);
            const quint64 drops = sink->droppedLines();
            lastTaken = drops == dropsSeen;
            dropsSeen = drops;
        }
        return lastTaken && reader->text().endsWith(QByteArray("line ") + QByteArray::number(logged - 1) + '\n');
    }());
    QVERIFY(sink->stop());
    ::close(ends[1]);
    const QByteArray text = reader->text();
    reader.reset();
    ::close(ends[0]);

    // Every line logged either arrived, in order, or is in a count that
    // stands where it is missing.
    const QRegularExpression note(QStringLiteral(R"(^(\d+) log lines dropped: this output could not keep up$)"));
    const QRegularExpression line(QStringLiteral(R"(^line (\d+)$)"));
    qint64 expected = 0;
    qint64 dropped = 0;
    int notes = 0;
    for (const QString& row : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto counted = note.match(row);
        if (counted.hasMatch()) {
            expected += counted.captured(1).toLongLong();
            dropped += counted.captured(1).toLongLong();
            ++notes;
            continue;
        }
        const auto plain = line.match(row);
        QVERIFY2(plain.hasMatch(), qPrintable(row));
        QCOMPARE(plain.captured(1).toLongLong(), expected);
        ++expected;
    }
    QCOMPARE(expected, qint64(logged));
    QVERIFY(notes >= 1);
    QCOMPARE(quint64(dropped), sink->droppedLines());
}

void TestQueuedLogSink::stopGivesUpOnAStuckOutput()
{
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    auto sink = std::make_shared<QueuedLogSink>(std::make_unique<StreamLogOutput>(ends[1]), 64 * 1024);
    auto logger = loggerOver(sink, "%v");
    for (int i = 0; sink->droppedLines() == 0; ++i)
        logger->info("line {} of a pipe nobody reads", i);
    // The writer waits on the full pipe; stopping ends it all the same.
    QVERIFY(sink->stop());
    logger->info("after the stop"); // dropped, never waits
    ::close(ends[1]);
    ::close(ends[0]);
}

void TestQueuedLogSink::readerThatWentAwayEndsOnlyTheOutput()
{
    StreamLogOutput::ignoreBrokenPipe();
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    ::close(ends[0]); // the launcher went away
    auto sink = std::make_shared<QueuedLogSink>(std::make_unique<StreamLogOutput>(ends[1]));
    auto logger = loggerOver(sink, PATTERN);
    for (int i = 0; i < 1000; ++i)
        logger->error("line {} to nobody", i);
    QVERIFY(sink->stop());
    ::close(ends[1]);
    // Still here: the write failed with EPIPE instead of ending the process.
}

QTEST_GUILESS_MAIN(TestQueuedLogSink)
#include "tst_queuedlogsink.moc"
