// The assistant dialog against servers that misbehave: records cut across
// reads, floods of small records, endless answers, a task check that drips,
// a peer that never accepts, control characters meant for the log, and an
// answer of megabytes that must not hold the window up.

#include "EachTurn.h"
#include "ExtensionClient.h"
#include "FullPeer.h"
#include "TestSupport.h"
#include "tst_assistantchat_log.h"
#include "tst_assistantchat_server.h"
#include "tst_assistantchat_user.h"

#include "bridge/HttpServer.h"
#include "ui/assistant/AnswerRecordFramer.h"
#include "ui/assistant/AssistantAnswerStream.h"
#include "ui/assistant/AssistantClient.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/assistant/TaskAgentMessageWidget.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using Stream = FakeAssistantServer::Stream;

namespace
{
// Counts the calls queued to the application object (how workers reach the
// GUI thread).
class QueuedCallCounter : public QObject
{
public:
    QueuedCallCounter() { qApp->installEventFilter(this); }
    ~QueuedCallCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

}

class AssistantChatLimitsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void framerCutsRecords_data();
    void framerCutsRecords();
    void recordsSpanningReadsShowEveryCharacter();
    void floodOfRecordsIsBatched();
    void endlessAnswerIsCut();
    void longAnswerNeverHoldsTheWindow();
    void drippingTaskCheckEndsByDeadlineWindowStaysUsable();
    void stopCutsTheTaskCheck();
    void cancelNeverWaitsForThePeer_data();
    void cancelNeverWaitsForThePeer();
    void serverTextReachesLogEscapedAndShort();

private:
    std::unique_ptr<FakeAssistantServer> server;
    std::unique_ptr<TaskAgentDialog> dialog;
};

void AssistantChatLimitsTest::init()
{
    server.reset(new FakeAssistantServer);
    TaskAgentDialog::setServerCandidates({server->baseUrl()});
    dialog.reset(new TaskAgentDialog(nullptr));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
}

void AssistantChatLimitsTest::cleanup()
{
    dialog.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.reset();
    AssistantClient::setLimits(AssistantClient::Limits());
}

void AssistantChatLimitsTest::framerCutsRecords_data()
{
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QStringList>("records"); // after the end of the stream
    QTest::addColumn<int>("dropped");         // records beyond the limit (16 bytes here)

    QTest::newRow("one record over three reads") << QStringList{"{\"a\":", "\"b", "c\"}"} << QStringList{"{\"a\":\"bc\"}"} << 0;
    QTest::newRow("three records in one read") << QStringList{"{}{\"x\":1}\n [2]"} << QStringList{"{}", "{\"x\":1}", "[2]"}
                                               << 0;
    QTest::newRow("braces and quotes inside strings") << QStringList{"{\"a\":\"}\\\"{\"}", "{}"}
                                                      << QStringList{"{\"a\":\"}\\\"{\"}", "{}"} << 0;
    QTest::newRow("text outside records runs to its line end") << QStringList{"plain text\n{}", "tail"}
                                                               << QStringList{"plain text", "{}", "tail"} << 0;
    QTest::newRow("record cut short by the end") << QStringList{"{}{\"a\":"} << QStringList{"{}", "{\"a\":"} << 0;
    QTest::newRow("record beyond the limit dropped, next kept")
        << QStringList{"{\"a\":\"0123", "456789abcdef\"}{\"b\":1}"} << QStringList{"{\"b\":1}"} << 1;
}

void AssistantChatLimitsTest::framerCutsRecords()
{
    QFETCH(QStringList, reads);
    QFETCH(QStringList, records);
    QFETCH(int, dropped);
    AssistantLogCapture log;
    AnswerRecordFramer framer(16);
    std::vector<std::string> out;
    for (const QString& read : reads) {
        const std::string bytes = read.toStdString();
        framer.feed(bytes.data(), bytes.size(), out);
    }
    framer.finish(out);
    QStringList got;
    for (const std::string& record : out)
        got << QString::fromStdString(record);
    QCOMPARE(got, records);
    int logged = 0;
    for (const QString& line : log.lines())
        logged += line.contains(QStringLiteral("记录过长")) ? 1 : 0;
    QCOMPARE(logged, dropped);
}

void AssistantChatLimitsTest::recordsSpanningReadsShowEveryCharacter()
{
    // 6,000 characters, ASCII and Chinese mixed, so that reads also split
    // characters; the record goes out in writes of 1,000 bytes.
    QString text;
    for (int i = 0; text.size() < 6000; ++i)
        text += (i % 3 == 0) ? QStringLiteral("汉字") : QString::number(i % 10);
    text.truncate(6000);
    const std::string record = FakeAssistantServer::message(text.toStdString());
    std::vector<std::string> writes = {FakeAssistantServer::message("||")};
    for (std::size_t at = 0; at < record.size(); at += 1000)
        writes.push_back(record.substr(at, 1000));
    writes.push_back(FakeAssistantServer::message("一") + "\n" + FakeAssistantServer::message("二")
                     + FakeAssistantServer::message("三"));
    server->setStream(Stream::Normal, writes);

    AssistantLogCapture log;
    ask(dialog.get(), QStringLiteral("长回答"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isAnswerFinishing(), 10000);
    QCOMPARE(dialog->currentAgentMessage()->getMessageText(), text + QStringLiteral("一二三"));
    QVERIFY(!log.contains(QStringLiteral("json parse error")));
}

void AssistantChatLimitsTest::floodOfRecordsIsBatched()
{
    // 6,000 small records in 60 writes: the GUI thread gets them in a few
    // batches, not one queued call each.
    std::vector<std::string> writes = {FakeAssistantServer::message("||")};
    std::string expected;
    for (int w = 0; w < 60; ++w) {
        std::string write;
        for (int r = 0; r < 100; ++r) {
            const std::string piece = std::to_string((w * 100 + r) % 10);
            write += FakeAssistantServer::message(piece);
            expected += piece;
        }
        writes.push_back(write);
    }
    server->pieceDelayMs = 5;
    server->setStream(Stream::Normal, writes);

    QueuedCallCounter calls;
    ask(dialog.get(), QStringLiteral("多"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isAnswerFinishing(), 60000);
    QCOMPARE(dialog->currentAgentMessage()->getMessageText(), QString::fromStdString(expected));
    QVERIFY2(calls.count < 100, qPrintable(QString::number(calls.count)));
}

void AssistantChatLimitsTest::endlessAnswerIsCut()
{
    AssistantClient::Limits limits;
    limits.maxAnswerBytes = 8 * 1024;
    AssistantClient::setLimits(limits);
    server->setStream(Stream::Endless, {FakeAssistantServer::message("||")});
    AssistantLogCapture log;
    ask(dialog.get(), QStringLiteral("一直说"));
    // The server would go on for 20 s: the answer ends well before.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isAnswerFinishing(), 15000);

    const QString cutLine = QStringLiteral("\n\n回答内容过长，后面的内容已截断。");
    const QString shown = dialog->currentAgentMessage()->getMessageText();
    QVERIFY2(shown.endsWith(cutLine), qPrintable(shown.right(40)));
    QVERIFY(shown.startsWith(QStringLiteral("旧旧")));
    QVERIFY(shown.toUtf8().size() <= 8 * 1024);
    QVERIFY(!shown.contains(QStringLiteral("请检查网络连接。")));
    QVERIFY(log.contains(QStringLiteral("回答超过8192字节，已截断")));
    QCOMPARE(sendButton(dialog.get())->text(), QStringLiteral("发送"));
}

void AssistantChatLimitsTest::longAnswerNeverHoldsTheWindow()
{
    // About 4 MB of answer text, just under the answer's size limit, in 1,000
    // records of 4,000 bytes, sent as fast as the client reads.
    std::string chunk;
    const std::string words[] = {"the assistant keeps talking ", "一段很长的回答，", "about 12345 things, "};
    for (int i = 0; chunk.size() + words[i % 3].size() <= 4000; ++i)
        chunk += words[i % 3];
    const int records = 1000;
    std::vector<std::string> writes = {FakeAssistantServer::message("||")};
    for (int i = 0; i < records; ++i)
        writes.push_back(FakeAssistantServer::message(chunk));
    QVERIFY(chunk.size() * records < AssistantClient::MAX_ANSWER_BYTES);
    server->pieceDelayMs = 0;
    server->setStream(Stream::Normal, writes);
    HttpServer::getInstance()->start(TestSupport::freeTcpPort());
    const quint16 port = HttpServer::getInstance()->port();

    // What keeps the window free while 4 MB stream in: the records reach it
    // in batches, not one queued call each, and the bubble never shows more
    // than its cut, so no update lays out the whole answer (what each update
    // costs is measured by bench_assistant).
    QueuedCallCounter calls;
    int longestShown = 0;
    EachTurn turns([&] {
        if (TaskAgentMessageWidget* bubble = dialog->currentAgentMessage())
            longestShown = qMax(longestShown, bubble->shownMessageText().size());
    });
    ask(dialog.get(), QStringLiteral("说长一点"));
    QTRY_VERIFY_WITH_TIMEOUT(server->piecesSent.load() == static_cast<int>(writes.size()), 120000);

    // The stream has ended: the command port answers (the time-out only
    // guards against never).
    const QByteArray reply = TestSupport::postCommandRaw(port, QStringLiteral("noSuchCommand"), "{}", 60000);
    QVERIFY2(reply.startsWith("HTTP/1.1 200"), reply.left(80).constData());

    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isAnswerFinishing(), 60000);
    HttpServer::getInstance()->stop();
    // A batch a quarter second at most: fewer calls than half the records,
    // even had the stream taken the two minutes waited for above.
    QVERIFY2(calls.count < records / 2, qPrintable(QString::number(calls.count)));
    QVERIFY(turns.turns() > 0);
    QCOMPARE(longestShown, TaskAgentMessageWidget::MAX_SHOWN_CHARS + TaskAgentMessageWidget::CUT_NOTE.size());

    QString expected;
    const QString piece = QString::fromStdString(chunk);
    for (int i = 0; i < records; ++i)
        expected += piece;
    TaskAgentMessageWidget* bubble = dialog->currentAgentMessage();
    QVERIFY(bubble->getMessageText() == expected);
    QCOMPARE(bubble->shownMessageText(),
             expected.left(TaskAgentMessageWidget::MAX_SHOWN_CHARS) + TaskAgentMessageWidget::CUT_NOTE);
    QCOMPARE(sendButton(dialog.get())->text(), QStringLiteral("发送"));
}

void AssistantChatLimitsTest::drippingTaskCheckEndsByDeadlineWindowStaysUsable()
{
    // The deadline, well within the 15 s the check drips, leaves the window
    // seconds to show that it goes on, also on a slow build.
    AssistantClient::Limits limits;
    limits.taskReplyDeadlineMs = 8000;
    AssistantClient::setLimits(limits);
    server->setStream(Stream::Normal, FakeAssistantServer::answer("好"));
    server->taskCheckDripMs = 100;
    AssistantLogCapture log;
    ask(dialog.get(), QStringLiteral("问"));
    QTRY_VERIFY_WITH_TIMEOUT(server->dripping.load(), 5000);

    // While the check drips, the GUI thread goes on with its events.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 6000);
    QTest::keyClicks(inputBox(dialog.get()), QStringLiteral("next"));
    QCOMPARE(inputBox(dialog.get())->toPlainText(), QStringLiteral("next"));
    QVERIFY2(server->dripping.load(), "the check ended before the window got its events");
    QVERIFY(dialog->isAnswerFinishing());
    QCOMPARE(sendButton(dialog.get())->text(), QStringLiteral("停止"));

    // The deadline ends it; the answer then finishes as after a failed check.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isAnswerFinishing(), 60000);
    QVERIFY(log.contains(QStringLiteral("TaskAgentDialog::getTaskId() 8000毫秒内未完成")));
    QCOMPARE(dialog->currentAgentMessage()->getMessageText(), QStringLiteral("好"));
    QCOMPARE(sendButton(dialog.get())->text(), QStringLiteral("发送"));
    QCOMPARE(server->taskFetchHits.load(), 0);
}

void AssistantChatLimitsTest::stopCutsTheTaskCheck()
{
    server->setStream(Stream::Normal, FakeAssistantServer::answer("好"));
    server->setTaskFetch(R"({"data":[{"name":"不该有"}]})");
    server->taskCheckDripMs = 100;
    AssistantLogCapture log;
    ask(dialog.get(), QStringLiteral("问"));
    QTRY_VERIFY_WITH_TIMEOUT(server->dripping.load(), 5000);

    // The stop button stops the task check as it stops the answer.
    QTest::mouseClick(sendButton(dialog.get()), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sendButton(dialog.get())->text(), QStringLiteral("发送"), 2000);
    QVERIFY(!dialog->isAnswerFinishing());
    QVERIFY(!log.contains(QStringLiteral("毫秒内未完成")));
    QCOMPARE(server->taskFetchHits.load(), 0);
    QCOMPARE(dialog->currentAgentMessage()->getMessageText(), QStringLiteral("好"));
}

void AssistantChatLimitsTest::cancelNeverWaitsForThePeer_data()
{
    QTest::addColumn<bool>("taskCheck"); // false: the answer is still connecting
    QTest::addColumn<bool>("quit");      // false: the dialog is destroyed

    QTest::newRow("destroyed while the answer connects") << false << false;
    QTest::newRow("quit while the answer connects") << false << true;
    QTest::newRow("destroyed while the task check drips") << true << false;
    QTest::newRow("quit while the task check drips") << true << true;
}

void AssistantChatLimitsTest::cancelNeverWaitsForThePeer()
{
    QFETCH(bool, taskCheck);
    QFETCH(bool, quit);

    // Every time-out an hour away and the check dripping until released: a
    // cut that waited for the peer would hang here until CTest's limit.
    AssistantClient::Limits limits;
    limits.connectTimeout = 3600;
    limits.readTimeout = 3600;
    limits.taskReplyDeadlineMs = 3600 * 1000;
    AssistantClient::setLimits(limits);
    FullPeer peer;
    if (taskCheck) {
        server->setStream(Stream::Normal, FakeAssistantServer::answer("好"));
        server->taskCheckDripMs = 100;
        server->taskCheckDripForMs = 3600 * 1000;
        ask(dialog.get(), QStringLiteral("问"));
        QTRY_VERIFY_WITH_TIMEOUT(server->dripping.load(), 5000);
    } else {
        TaskAgentDialog::setServerCandidates({peer.address()});
        ask(dialog.get(), QStringLiteral("问"));
        // The worker has reached its connect.
        QTRY_COMPARE(peer.connecting(), 1);
        // The kernel would give the connect up after a few retried SYNs;
        // now the next one is answered, and a connect the cut missed would
        // go on to wait an hour for the answer.
        peer.openQueue();
    }
    QVERIFY(dialog->isAnswering());

    if (quit) {
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        QVERIFY(!dialog->isAnswering());
    }
    dialog.reset();
    QCOMPARE(peer.connecting(), 0);
    // What the workers queued before they ended finds no dialog.
    QCoreApplication::sendPostedEvents();
}

void AssistantChatLimitsTest::serverTextReachesLogEscapedAndShort()
{
    const std::string longText(20000, 'x');
    server->setStream(Stream::Normal,
                      {FakeAssistantServer::message("||"),
                       FakeAssistantServer::message("第一行\\r\\nerror 伪造的行\\u001b"),
                       FakeAssistantServer::message(longText)});
    server->setTaskCheck(R"({"code":200,"data":{"code":0,"prompt":"提示\r\n[error] 伪造"}})");
    AssistantLogCapture log;
    ask(dialog.get(), QStringLiteral("问"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isAnswerFinishing(), 10000);

    QVERIFY(dialog->currentAgentMessage()->getMessageText().startsWith(QStringLiteral("第一行\r\nerror 伪造的行\x1b")));
    QVERIFY(log.contains(QStringLiteral("第一行\\r\\nerror 伪造的行\\x1b")));
    QVERIFY(log.contains(QStringLiteral("提示\\r\\n[error] 伪造")));
    for (const QString& line : log.lines()) {
        QVERIFY2(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r'))
                     && !line.contains(QChar(0x1b)),
                 qPrintable(line.left(80)));
        QVERIFY2(line.toUtf8().size() < 5 * 1024, qPrintable(line.left(80)));
    }
}

QTEST_MAIN(AssistantChatLimitsTest)
#include "tst_assistantchatlimits.moc"
