// Qt's own messages on a stream that may not take them: they read as Qt
// writes them, the thread that writes them never waits for the stream, and
// messages the stream cannot take are dropped, counted, and the count
// written where they are missing.

#include "app/util/QtMessageLog.h"
#include "app/util/QueuedLogSink.h"
#include "app/util/StreamLogOutput.h"
#include "PipeReader.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(testCategory, "velmora.test")

namespace
{
// A pipe whose write end takes Qt's messages for the time of one test; Qt
// gets the test framework's handler back at the end.
class RoutedPipe
{
public:
    RoutedPipe()
    {
        ok = ::pipe2(ends, O_CLOEXEC) == 0;
        if (ok)
            QtMessageLog::install(ends[1]);
    }
    ~RoutedPipe()
    {
        QtMessageLog::uninstall();
        if (queue)
            queue->stop();
        queue.reset();
        if (ok)
            ::close(ends[1]);
        reader.reset(); // reads to the end, now that the write end is closed
        if (ok)
            ::close(ends[0]);
    }
    void attachQueue(std::size_t maxBytes)
    {
        queue = QtMessageLog::newQueue(maxBytes);
        QtMessageLog::attach(queue);
    }
    void startReading() { reader = std::make_unique<PipeReader>(ends[0]); }
    QByteArray text() { return reader ? reader->text() : QByteArray(); }

    bool ok = false;
    int ends[2] = {-1, -1};
    std::shared_ptr<QueuedLogSink> queue;
    std::unique_ptr<PipeReader> reader;
};

// Every numbered line either arrived, in order, or is in a count that stands
// where it is missing; returns the lines dropped.
qint64 checkNumberedLines(const QByteArray& text, qint64 logged, int* notes)
{
    const QRegularExpression note(QStringLiteral(R"(^(\d+) log lines dropped: this output could not keep up$)"));
    const QRegularExpression line(QStringLiteral(R"(^line (\d+)$)"));
    qint64 expected = 0;
    qint64 dropped = 0;
    *notes = 0;
    for (const QString& row : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto counted = note.match(row);
        if (counted.hasMatch()) {
            expected += counted.captured(1).toLongLong();
            dropped += counted.captured(1).toLongLong();
            ++*notes;
            continue;
        }
        const auto plain = line.match(row);
        if (!plain.hasMatch() || plain.captured(1).toLongLong() != expected)
            return -1;
        ++expected;
    }
    return expected == logged ? dropped : -1;
}
}

class TestQtMessageLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messagesReadAsQtWritesThem_data();
    void messagesReadAsQtWritesThem();
    void stuckStreamNeverHoldsTheQueuedPath();
    void stuckStreamNeverHoldsTheDirectPath_data();
    void stuckStreamNeverHoldsTheDirectPath();
};

void TestQtMessageLog::initTestCase()
{
    StreamLogOutput::ignoreBrokenPipe();
}

void TestQtMessageLog::messagesReadAsQtWritesThem_data()
{
    QTest::addColumn<bool>("queued");
    QTest::newRow("through the queue") << true;
    QTest::newRow("written directly") << false;
}

void TestQtMessageLog::messagesReadAsQtWritesThem()
{
    QFETCH(bool, queued);
    RoutedPipe pipe;
    QVERIFY(pipe.ok);
    pipe.startReading();
    if (queued)
        pipe.attachQueue(QtMessageLog::QUEUE_MAX_BYTES);

    qDebug().noquote() << "########requestString:" << "POST /api HTTP/1.1";
    qInfo("an info %d", 7);
    qCWarning(testCategory) << "a warning" << 3;
    qCritical() << QStringLiteral("采集流程");
    qDebug() << "two\nlines";

    const QByteArray expected = "########requestString: POST /api HTTP/1.1\n"
                                "an info 7\n"
                                "velmora.test: a warning 3\n"
                                "\"采集流程\"\n"
                                "two\nlines\n";
    QTRY_COMPARE(pipe.text(), expected);
    QCOMPARE(QtMessageLog::droppedDirectly(), quint64(0));
}

void TestQtMessageLog::stuckStreamNeverHoldsTheQueuedPath()
{
    RoutedPipe pipe;
    QVERIFY(pipe.ok);
    // A small queue in front of a pipe nobody reads yet: the queue and the
    // pipe hold far fewer lines than are written.
    pipe.attachQueue(64 * 1024);
    qint64 logged = 0;
    for (; logged < 100000; ++logged)
        qDebug("line %lld", logged); // returns although nothing is read
    QVERIFY(pipe.queue->droppedLines() > 0);

    // The reader comes back; once a line fits again, the count of the
    // missing ones goes out in their place.
    pipe.startReading();
    bool lastTaken = false;
    quint64 dropsSeen = pipe.queue->droppedLines();
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        if (!lastTaken) {
            qDebug("line %lld", logged++);
            const quint64 drops = pipe.queue->droppedLines();
            lastTaken = drops == dropsSeen;
            dropsSeen = drops;
        }
        return lastTaken && pipe.text().endsWith("line " + QByteArray::number(logged - 1) + '\n');
    }(), 30000);
    QCOMPARE(QtMessageLog::droppedDirectly(), quint64(0));
    int notes = 0;
    const qint64 dropped = checkNumberedLines(pipe.text(), logged, &notes);
    QVERIFY(notes >= 1);
    QCOMPARE(quint64(dropped), pipe.queue->droppedLines());
}

void TestQtMessageLog::stuckStreamNeverHoldsTheDirectPath_data()
{
    QTest::addColumn<bool>("queueComes");
    QTest::newRow("the reader comes back") << false;
    QTest::newRow("the log starts its queue") << true;
}

void TestQtMessageLog::stuckStreamNeverHoldsTheDirectPath()
{
    QFETCH(bool, queueComes);
    RoutedPipe pipe;
    QVERIFY(pipe.ok);
    // No queue (before the log starts, after it closed): written only when
    // the pipe takes it at once.
    const quint64 droppedBefore = QtMessageLog::droppedDirectly();
    qint64 logged = 0;
    for (; logged < 20000; ++logged)
        qDebug("line %lld", logged); // far more than the pipe holds; returns all the same
    const quint64 dropped = QtMessageLog::droppedDirectly() - droppedBefore;
    QVERIFY(dropped > 0);
    QVERIFY(dropped < quint64(logged)); // what the pipe took went out

    // The next message goes out after the count of those missing, written
    // directly or through the queue that came meanwhile.
    if (queueComes)
        pipe.attachQueue(QtMessageLog::QUEUE_MAX_BYTES);
    pipe.startReading();
    // Written directly, a line is dropped and counted while the pipe is still
    // full, and another is tried; once one went out (or the queue took it),
    // it is only waited for: the reader may be slow to fetch it.
    bool lastTaken = false;
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        if (!lastTaken) {
            const quint64 droppedNow = QtMessageLog::droppedDirectly();
            qDebug("line %lld", logged++);
            lastTaken = queueComes || QtMessageLog::droppedDirectly() == droppedNow;
        }
        return lastTaken && pipe.text().endsWith("line " + QByteArray::number(logged - 1) + '\n');
    }(), 30000);
    int notes = 0;
    QCOMPARE(quint64(checkNumberedLines(pipe.text(), logged, &notes)),
             QtMessageLog::droppedDirectly() - droppedBefore);
    QVERIFY(notes >= 1);
}

QTEST_GUILESS_MAIN(TestQtMessageLog)
#include "tst_qtmessagelog.moc"
