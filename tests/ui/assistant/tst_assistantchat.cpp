// The assistant dialog against a stand-in assistant server on loopback: the
// server choice, the request it receives, the streamed answer in the bubbles,
// stopping, failures, the task check after an answer, and the dialog's own
// controls.

#include "Screenshot.h"
#include "TestSupport.h"
#include "tst_assistantchat_log.h"
#include "tst_assistantchat_server.h"
#include "tst_assistantchat_user.h"

#include "ui/assistant/AssistantClient.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/assistant/TaskAgentHuanYinWidget.h"
#include "ui/assistant/TaskAgentMessageWidget.h"
#include "ui/assistant/TaskUserMessageWidget.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using Stream = FakeAssistantServer::Stream;

namespace
{
// The bubble list as the user sees it, top to bottom: "welcome", "user:<text>"
// or "agent:<text>".
QStringList conversation(TaskAgentDialog* dialog)
{
    // Layout items holding none of the three bubble types, such as spacers whose widget is null,
    // add nothing; qobject_cast of a null pointer yields null.
    QStringList shown;
    QLayout* layout = dialog->findChild<QFrame*>(QStringLiteral("frameAgentMessageList"))->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (qobject_cast<TaskAgentHuanYinWidget*>(widget))
            shown << QStringLiteral("welcome");
        else if (auto* user = qobject_cast<TaskUserMessageWidget*>(widget))
            shown << QStringLiteral("user:") + user->getMessageText();
        else if (auto* agent = qobject_cast<TaskAgentMessageWidget*>(widget))
            shown << QStringLiteral("agent:") + agent->getMessageText();
    }
    return shown;
}

// Waits until the answer's worker has delivered its finish.
bool waitForFinish(TaskAgentDialog* dialog, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    // qWait runs the event loop while it waits, which lets the worker's queued finish reach the
    // dialog; the result is false if it is still finishing after timeoutMs.
    while (dialog->isAnswerFinishing() && timer.elapsed() < timeoutMs)
        QTest::qWait(10);
    return !dialog->isAnswerFinishing();
}
}

// Each test gets a new test server and a shown dialog from init, and cleanup ends both again.
class AssistantChatTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void serverChoiceFollowsHealthChecks_data();
    void serverChoiceFollowsHealthChecks();
    void questionReachesServerExactlyEncoded();
    void blankQuestionSendsNothing();
    void answerDisplay_data();
    void answerDisplay();
    void streamedPiecesAppearInOrder();
    void unreadablePiecesAreDropped();
    void stopMidStreamEndsQuietly();
    void serverErrorAddsBubbleAndStillChecksTask();
    void silentServerCountsAsBrokenTransfer();
    void askingRightAfterStopShowsOnlyNewAnswer();
    void destroyingDialogWithWorkerInFlightIsClean();
    void taskCheckAfterAnswer_data();
    void taskCheckAfterAnswer();
    void enterKeySendsOnlyAtEnd();
    void clearSizeCloseAndShow();

private:
    std::unique_ptr<FakeAssistantServer> server;
    std::unique_ptr<TaskAgentDialog> dialog;
};

void AssistantChatTest::init()
{
    server.reset(new FakeAssistantServer);
    // The candidates and the selection are set through static calls and checked before the dialog
    // is built.
    TaskAgentDialog::setServerCandidates({server->baseUrl()});
    QVERIFY(TaskAgentDialog::requestServerSelect());
    dialog.reset(new TaskAgentDialog(nullptr));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
}

void AssistantChatTest::cleanup()
{
    // The dialog goes first, then posted calls and deferred deletions are delivered, so anything
    // its workers queued is handled before the server ends. The read timeout is static, so the 1
    // set by silentServerCountsAsBrokenTransfer is put back to the default here.
    dialog.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.reset();
    AssistantClient::setReadTimeout(AssistantClient::READ_TIMEOUT);
}

void AssistantChatTest::serverChoiceFollowsHealthChecks_data()
{
    addHealthCheckRows();
}

void AssistantChatTest::serverChoiceFollowsHealthChecks()
{
    QFETCH(int, firstStatus);
    QFETCH(int, secondStatus);
    QFETCH(bool, answered);
    QFETCH(int, chosen);
    QFETCH(int, secondHits);

    FakeAssistantServer first;
    FakeAssistantServer second;
    first.healthStatus = firstStatus;
    second.healthStatus = secondStatus;
    // freeTcpPort returns a port nothing listens on, so connecting to these addresses fails.
    const QString dead1 = QStringLiteral("http://127.0.0.1:%1").arg(TestSupport::freeTcpPort());
    const QString dead2 = QStringLiteral("http://127.0.0.1:%1").arg(TestSupport::freeTcpPort());
    // A status of 0 stands for no server at all: that candidate gets the dead address instead of
    // the test server's.
    const QString url1 = firstStatus ? first.baseUrl() : dead1;
    const QString url2 = secondStatus ? second.baseUrl() : dead2;

    AssistantLogCapture log;
    TaskAgentDialog::setServerCandidates({url1, url2});
    QCOMPARE(TaskAgentDialog::requestServerSelect(), answered);
    QCOMPARE(TaskAgentDialog::serverBaseUrl(), chosen == 1 ? url1 : url2);
    // secondHits counts the health checks the second server received, so a row can require that it
    // was never asked.
    QCOMPARE(second.healthHits.load(), secondHits);
    if (answered) {
        // The logged text must match exactly, followed by the chosen url.
        QVERIFY(log.lines().contains(QStringLiteral("info HttpCliet::requestServerSelect() 服务连接成功 ")
                                     + (chosen == 1 ? url1 : url2)));
    } else {
        QCOMPARE(log.lines().last(), QStringLiteral("error HttpCliet::requestServerSelect() 服务连接失败"));
    }
}

void AssistantChatTest::questionReachesServerExactlyEncoded()
{
    server->setStream(Stream::Normal, FakeAssistantServer::answer("好的"));
    // Leading and trailing white space is stripped before sending. Reserved characters are
    // percent-encoded: space to %20 rather than +, & to %26, # to %23, % to %25, = to %3D and + to
    // %2B, the Chinese characters as their UTF-8 bytes, while ~_.- stay as they are.
    const QString question = QStringLiteral("查询 a&b#c%d=e+f ~_.-");
    ask(dialog.get(), QStringLiteral("  \t") + question + QStringLiteral("  "));
    QVERIFY(waitForFinish(dialog.get()));

    const auto targets = server->receivedTargets();
    QVERIFY(!targets.empty());
    const std::string expected = "/ai/stream?userId=" + dialog->userId().toStdString() + "&conversationId="
                                 + dialog->conversationId().toStdString()
                                 + "&query=%E6%9F%A5%E8%AF%A2%20a%26b%23c%25d%3De%2Bf%20~_.-";
    QCOMPARE(QString::fromStdString(targets.front()), QString::fromStdString(expected));
    // The server decodes the query back to the trimmed question.
    QCOMPARE(QString::fromStdString(server->receivedQueries().front()), question);
    QCOMPARE(QString::fromStdString(server->receivedAccepts().front()), QStringLiteral("application/stream+json"));
    // The task check goes to the same conversation.
    QCOMPARE(QString::fromStdString(targets.back()),
             QStringLiteral("/ai/getTaskIdf?conversationId=") + dialog->conversationId());
    // The user id is 32 characters and is not reused as the conversation id.
    QCOMPARE(dialog->userId().size(), 32);
    QVERIFY(dialog->userId() != dialog->conversationId());

    QCOMPARE(conversation(dialog.get()),
             QStringList({QStringLiteral("welcome"), QStringLiteral("user:") + question, QStringLiteral("agent:好的")}));
    QCOMPARE(inputBox(dialog.get())->toPlainText(), QString());
}

void AssistantChatTest::blankQuestionSendsNothing()
{
    // Spaces, a line break and a tab only: no request is sent, no bubble added and the button
    // keeps its send label.
    ask(dialog.get(), QStringLiteral(" \n\t "));
    QVERIFY(!dialog->isAnswerFinishing()); // no worker was started
    QCOMPARE(server->streamHits.load(), 0);
    QCOMPARE(conversation(dialog.get()), QStringList({QStringLiteral("welcome")}));
    QVERIFY(!dialog->isAnswering());
    QCOMPARE(sendButton(dialog.get())->text(), QStringLiteral("发送"));
}

void AssistantChatTest::answerDisplay_data()
{
    QTest::addColumn<QStringList>("texts"); // answer texts of successive pieces
    QTest::addColumn<QString>("shown");

    // Going by these rows, the pieces build up a text and the marker "||" counts only when that
    // text ends with it: "a|" then "|" gives "a||", so "b" is shown; "||abc" keeps the placeholder
    // because the text does not end with the marker, and only text in later pieces is shown.
    QTest::newRow("marker across pieces") << QStringList{"a|", "|", "b"} << "b";
    QTest::newRow("text after marker hides it") << QStringList{"||abc", "d"} << "思考中...";
    QTest::newRow("marker found again later") << QStringList{"||abc", "||", "x"} << "x";
    QTest::newRow("no marker at all") << QStringList{"abc", "def"} << "思考中...";
    // White-space pieces are dropped until text has been shown, then kept: "  " disappears but the
    // " " between a and b stays.
    QTest::newRow("white space first dropped, later kept") << QStringList{"||", "  ", "a", " ", "b"} << "a b";
    QTest::newRow("plain") << QStringList{"||", "abc"} << "abc";
    QTest::newRow("lone closing bracket") << QStringList{"||", "a]b"} << "a]b";
    // A passage from "[" to the last "]" of the piece that closes it is hidden, even across
    // pieces: "x[" then "c]d]e" leaves "xe". A "[" after that close is kept, and a "]" with no
    // open bracket shows as it is.
    QTest::newRow("open bracket") << QStringList{"||", "ab[cd"} << "ab";
    QTest::newRow("closed bracket") << QStringList{"||", "ab[cd]ef"} << "abef";
    QTest::newRow("two brackets") << QStringList{"||", "ab[c]d[e]f"} << "abf";
    QTest::newRow("bracket over three pieces") << QStringList{"||", "ab[", "cd", "cd]ef"} << "abef";
    QTest::newRow("last closing bracket counts") << QStringList{"||", "x[", "c]d]e"} << "xe";
    QTest::newRow("bracket after close kept") << QStringList{"||", "x[", "c]d[e"} << "xd[e";
}

void AssistantChatTest::answerDisplay()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, shown);
    // Each row starts from the thinking placeholder, which stays shown until some answer text
    // passes the filters.
    dialog->addAgentMessageText(QStringLiteral("思考中..."), true, false);
    for (const QString& text : texts)
        dialog->processAgentAnswer(FakeAssistantServer::message(text.toStdString()));
    QCOMPARE(dialog->currentAgentMessage()->getMessageText(), shown);
}

void AssistantChatTest::streamedPiecesAppearInOrder()
{
    // Working text before the marker is never shown, nor bracketed passages
    // (even across pieces), nor white space at the start of the answer.
    server->setStream(Stream::Normal,
                      {FakeAssistantServer::message("先想一想|"), R"({"event":"ping","answer":"x"})",
                       FakeAssistantServer::message("|"), FakeAssistantServer::message("  "),
                       FakeAssistantServer::message("第一段"), FakeAssistantServer::message("[引用"),
                       FakeAssistantServer::message("中间"), FakeAssistantServer::message("结束]，"),
                       FakeAssistantServer::message("第二段"), FakeAssistantServer::message(" "),
                       FakeAssistantServer::message("第三段a]b")});
    // The record with event "ping" carries an answer but is not a message, so its "x" never
    // appears.
    AssistantLogCapture log;
    ask(dialog.get(), QStringLiteral("你好"));
    // While an answer streams, the send button reads 停止, and clicking it stops.
    QCOMPARE(sendButton(dialog.get())->text(), QStringLiteral("停止"));
    QVERIFY(dialog->isAnswering());

    // Part-way, the bubble holds a prefix of the final text.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->currentAgentMessage()->getMessageText().startsWith(QStringLiteral("第一段")),
                             5000);
    // Whatever is shown mid-stream must be a prefix of the final text, so no piece is shown and
    // later withdrawn.
    QVERIFY(QStringLiteral("第一段，第二段 第三段a]b").startsWith(dialog->currentAgentMessage()->getMessageText()));

    QVERIFY(waitForFinish(dialog.get()));
    QCOMPARE(conversation(dialog.get()),
             QStringList({QStringLiteral("welcome"), QStringLiteral("user:你好"),
                          QStringLiteral("agent:第一段，第二段 第三段a]b")}));
    QCOMPARE(sendButton(dialog.get())->text(), QStringLiteral("发送"));
    QVERIFY(!dialog->isAnswering());
    // A normal end is followed by exactly one task check and no task fetch.
    QCOMPARE(server->taskCheckHits.load(), 1);
    QCOMPARE(server->taskFetchHits.load(), 0);
    QVERIFY(log.lines().contains(
        QStringLiteral("info TaskAgentDialog::filterAgentAnswer() filter \"结束]，\" to \"，\"")));

    // Written only when the screenshot folder variable is set.
    TestSupport::saveScreenshot(dialog.get(), QStringLiteral("assistant-conversation"));
}

void AssistantChatTest::unreadablePiecesAreDropped()
{
    // Two records in one read are both read; text that is no record is
    // dropped; records of other shapes show nothing.
    server->setStream(Stream::Normal,
                      {FakeAssistantServer::message("||"), FakeAssistantServer::message("甲") + FakeAssistantServer::message("乙"),
                       "plain text", R"({"event":"message","answer":5})",
                       R"({"event":"message"})", R"(["message"])", FakeAssistantServer::message("{} {0} %s <b>粗</b>")});
    AssistantLogCapture log;
    ask(dialog.get(), QStringLiteral("测试"));
    QVERIFY(waitForFinish(dialog.get()));

    QCOMPARE(dialog->currentAgentMessage()->getMessageText(), QStringLiteral("甲乙{} {0} %s <b>粗</b>"));
    // Markup from the server stays text.
    auto* label = dialog->currentAgentMessage()->findChild<QLabel*>(QStringLiteral("labelAgentMessage"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), QStringLiteral("甲乙{} {0} %s <b>粗</b>"));
    // Only "plain text" counts as a parse error; the record with a numeric answer, the one without
    // an answer and the array are passed over without one.
    QCOMPARE(log.count(QStringLiteral("error TaskAgentDialog::parseAnswer() json parse error")), 1);
    // A piece is logged as it came, never used as a format.
    QVERIFY(log.lines().contains(QStringLiteral("info TaskAgentDialog::parseAnswer() 正在解析 [")
                                 + QString::fromStdString(FakeAssistantServer::message("{} {0} %s <b>粗</b>"))
                                 + QStringLiteral("]")));
    QCOMPARE(server->taskCheckHits.load(), 1);

    // One record is read as one JSON object: half an object or two of them
    // are dropped.
    const int shownBefore = dialog->currentAgentMessage()->getMessageText().size();
    // Each of the two calls logs its own parse error, taking the count from 1 to 3, and the shown
    // text keeps its length.
    dialog->processAgentAnswer(R"({"event":"message","ans)");
    dialog->processAgentAnswer(FakeAssistantServer::message("丙") + FakeAssistantServer::message("丁"));
    QCOMPARE(dialog->currentAgentMessage()->getMessageText().size(), shownBefore);
    QCOMPARE(log.count(QStringLiteral("error TaskAgentDialog::parseAnswer() json parse error")), 3);
}

void AssistantChatTest::stopMidStreamEndsQuietly()
{
    server->setStream(Stream::Endless, {FakeAssistantServer::message("||")});
    AssistantLogCapture log;
    ask(dialog.get(), QStringLiteral("一直说"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->currentAgentMessage()->getMessageText().startsWith(QStringLiteral("旧旧")), 5000);

    // The click stops the answer at once, but the worker is still finishing, hence the wait below.
    QTest::mouseClick(sendButton(dialog.get()), Qt::LeftButton);
    QVERIFY(!dialog->isAnswering());
    const QString shown = dialog->currentAgentMessage()->getMessageText();
    QVERIFY(waitForFinish(dialog.get()));
    QCOMPARE(sendButton(dialog.get())->text(), QStringLiteral("发送"));

    // The server stops being read: its writes fail soon after the stop.
    const int sent = server->piecesSent.load();
    QTRY_COMPARE_WITH_TIMEOUT(server->streamsCut.load(), 1, 10000);
    // At most one piece may have been written after the snapshot before the server's writes start
    // failing.
    QVERIFY(server->piecesSent.load() <= sent + 1);

    const QStringList bubbles = conversation(dialog.get());
    QCOMPARE(bubbles.size(), 3);
    QCOMPARE(bubbles.last(), QStringLiteral("agent:") + shown);
    // A stop is no failure: no network error bubble, no task check and no http error in the log.
    QVERIFY(!bubbles.join(QString()).contains(QStringLiteral("请检查网络连接。")));
    QCOMPARE(server->taskCheckHits.load(), 0);
    QVERIFY(!log.contains(QStringLiteral("thread http error")));
}

void AssistantChatTest::serverErrorAddsBubbleAndStillChecksTask()
{
    server->setStream(Stream::Status500, {});
    AssistantLogCapture log;
    ask(dialog.get(), QStringLiteral("出错了吗"));
    QVERIFY(waitForFinish(dialog.get()));
    // On a 500 the placeholder bubble stays, and the error gets a bubble of its own after it.
    QCOMPARE(conversation(dialog.get()),
             QStringList({QStringLiteral("welcome"), QStringLiteral("user:出错了吗"), QStringLiteral("agent:思考中..."),
                          QStringLiteral("agent:请检查网络连接。")}));
    QCOMPARE(server->taskCheckHits.load(), 1);
    QCOMPARE(log.count(QStringLiteral("error TaskAgentDialog::sendUserMessage() thread http error")), 1);
    QCOMPARE(sendButton(dialog.get())->text(), QStringLiteral("发送"));
}

void AssistantChatTest::silentServerCountsAsBrokenTransfer()
{
    // The read timeout is lowered so the stalled stream counts as broken quickly; cleanup sets it
    // back.
    AssistantClient::setReadTimeout(1);
    server->setStream(Stream::Stall, {FakeAssistantServer::message("||"), FakeAssistantServer::message("开始")});
    ask(dialog.get(), QStringLiteral("慢慢说"));
    QVERIFY(waitForFinish(dialog.get()));
    // mid(2) skips the welcome and the question: the text shown before the stall stays, and the
    // error follows in a new bubble.
    QCOMPARE(conversation(dialog.get()).mid(2),
             QStringList({QStringLiteral("agent:开始"), QStringLiteral("agent:请检查网络连接。")}));
    QCOMPARE(server->taskCheckHits.load(), 1);
}

void AssistantChatTest::askingRightAfterStopShowsOnlyNewAnswer()
{
    server->setStream(Stream::Endless, {FakeAssistantServer::message("||")});
    ask(dialog.get(), QStringLiteral("旧问题"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->currentAgentMessage()->getMessageText().startsWith(QStringLiteral("旧旧")), 5000);

    // Stop and ask again at once, before the old worker has finished.
    server->setStream(Stream::Normal, {FakeAssistantServer::message("||"), FakeAssistantServer::message("新"), FakeAssistantServer::message("回答")});
    // The next stream was set before this stop, so the new question's request gets the short
    // answer.
    QTest::mouseClick(sendButton(dialog.get()), Qt::LeftButton);
    ask(dialog.get(), QStringLiteral("新问题"));
    // The old worker is still finishing when the new question is asked, and the question is taken
    // anyway.
    QVERIFY(dialog->isAnswerFinishing());

    QTRY_COMPARE_WITH_TIMEOUT(server->streamHits.load(), 2, 5000);
    QVERIFY(waitForFinish(dialog.get()));
    // The old answer is no longer read; what it had queued is handled.
    QTRY_COMPARE_WITH_TIMEOUT(server->streamsCut.load(), 1, 10000);
    // Deliver what the old worker queued, so that a late piece landing in the new bubble would
    // show in the checks below.
    QCoreApplication::sendPostedEvents();

    const QStringList bubbles = conversation(dialog.get());
    QCOMPARE(bubbles.size(), 5);
    // Five bubbles: welcome, both questions and both answers, the old answer keeping what it had
    // received.
    QVERIFY2(bubbles.at(2).startsWith(QStringLiteral("agent:旧")), qPrintable(bubbles.join('|')));
    QCOMPARE(bubbles.mid(3), QStringList({QStringLiteral("user:新问题"), QStringLiteral("agent:新回答")}));
    QCOMPARE(server->taskCheckHits.load(), 1); // only the new answer is followed by a check
    QCOMPARE(sendButton(dialog.get())->text(), QStringLiteral("发送"));
    QVERIFY(!dialog->isAnswering());
}

void AssistantChatTest::destroyingDialogWithWorkerInFlightIsClean()
{
    // One worker waits on a silent server, another is mid-stream.
    server->setStream(Stream::Stall, {FakeAssistantServer::message("||等")});
    ask(dialog.get(), QStringLiteral("第一"));
    // The first server has sent its one piece and now stalls, so that worker waits on a read.
    QTRY_COMPARE_WITH_TIMEOUT(server->piecesSent.load(), 1, 5000);

    FakeAssistantServer other;
    other.setStream(Stream::Endless, {FakeAssistantServer::message("||")});
    // The candidate list changes before the second dialog is built; its question then reaches the
    // endless stream, as piecesSent > 5 below requires.
    TaskAgentDialog::setServerCandidates({other.baseUrl()});
    auto second = std::make_unique<TaskAgentDialog>(nullptr);
    ask(second.get(), QStringLiteral("第二"));
    QTRY_VERIFY_WITH_TIMEOUT(other.piecesSent.load() > 5, 5000);

    QElapsedTimer timer;
    timer.start();
    dialog.reset();
    second.reset();
    // Both resets happen back to back and are timed together.
    QVERIFY2(timer.elapsed() < 10000, "the workers were not cut off"); // the streams would last 20 s
    // Calls the workers queued before they ended find no dialog.
    QCoreApplication::sendPostedEvents();
    // A short wait lets any remaining queued call run while the dialogs are gone.
    QTest::qWait(100);
}

void AssistantChatTest::taskCheckAfterAnswer_data()
{
    QTest::addColumn<QString>("answer");   // pieces joined into one
    QTest::addColumn<QByteArray>("check"); // task check reply
    QTest::addColumn<QString>("shown");    // the answer bubble afterwards

    // A task check with data.code 0 and a prompt adds the prompt: it replaces the placeholder when
    // no answer text was shown, and is appended after an answer.
    const QByteArray prompt = R"({"code":200,"data":{"code":0,"prompt":"请补充系统名称"}})";
    QTest::newRow("prompt replaces thinking without marker") << "没有标记" << prompt << "请补充系统名称";
    QTest::newRow("prompt appended after answer") << "||回答。" << prompt << "回答。请补充系统名称";
    // A data.code of 1.0 still appends the prompt; a top-level code of 500, a reply that is not an
    // object, text that is no JSON, or the last row's mistyped fields show nothing more.
    QTest::newRow("code 1.0 is no task") << "||回答" << QByteArray(R"({"code":200,"data":{"code":1.0,"prompt":"p"}})")
                                         << "回答p";
    QTest::newRow("top-level 500 shows nothing") << "||回答"
                                                 << QByteArray(R"({"code":500,"data":{"code":0,"prompt":"p"}})")
                                                 << "回答";
    QTest::newRow("array reply") << "||回答" << QByteArray(R"([1,2])") << "回答";
    QTest::newRow("string reply") << "||回答" << QByteArray(R"("text")") << "回答";
    QTest::newRow("not JSON") << "||回答" << QByteArray("<html>") << "回答";
    QTest::newRow("prompt of wrong type") << "||回答" << QByteArray(R"({"code":200.0,"data":{"code":"1","prompt":7}})")
                                          << "回答";
}

void AssistantChatTest::taskCheckAfterAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, check);
    QFETCH(QString, shown);

    // Rows starting with "||" send the rest through answer(); the others send the whole text as
    // one message, so no marker arrives.
    if (answer.startsWith(QStringLiteral("||")))
        server->setStream(Stream::Normal, FakeAssistantServer::answer(answer.mid(2).toStdString()));
    else
        server->setStream(Stream::Normal, {FakeAssistantServer::message(answer.toStdString())});
    server->setTaskCheck(check.toStdString());
    ask(dialog.get(), QStringLiteral("问"));
    QVERIFY(waitForFinish(dialog.get()));
    QCOMPARE(dialog->currentAgentMessage()->getMessageText(), shown);
    QCOMPARE(server->taskCheckHits.load(), 1);
    QCOMPARE(server->taskFetchHits.load(), 0);
    // The dialog goes on working.
    server->setTaskCheck(R"({"code":200,"data":{"code":0}})");
    // The check set just above has no prompt, so the new bubble shows only the new answer.
    server->setStream(Stream::Normal, FakeAssistantServer::answer("再答"));
    ask(dialog.get(), QStringLiteral("再问"));
    QVERIFY(waitForFinish(dialog.get()));
    QCOMPARE(dialog->currentAgentMessage()->getMessageText(), QStringLiteral("再答"));
}

void AssistantChatTest::enterKeySendsOnlyAtEnd()
{
    server->setStream(Stream::Endless, {FakeAssistantServer::message("||")});
    QPlainTextEdit* box = inputBox(dialog.get());
    box->setFocus();

    // Enter in the middle only breaks the line.
    box->setPlainText(QStringLiteral("前半后半"));
    QTextCursor cursor = box->textCursor();
    // Position 2 sits between 前半 and 后半, two characters in.
    cursor.setPosition(2);
    box->setTextCursor(cursor);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->toPlainText(), QStringLiteral("前半\n后半"));
    QCOMPARE(server->streamHits.load(), 0);

    // Enter at the end sends.
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(dialog->isAnswering());
    QCOMPARE(box->toPlainText(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(server->streamHits.load(), 1, 5000);
    QCOMPARE(conversation(dialog.get()).at(1), QStringLiteral("user:前半\n后半"));

    // Enter while the answer streams in sends nothing and keeps the text.
    QTest::keyClicks(box, QStringLiteral("  next one"));
    QTest::keyClick(box, Qt::Key_Return);
    // While answering, Enter sends nothing; the box keeps the typed text without its leading
    // spaces.
    QCOMPARE(box->toPlainText(), QStringLiteral("next one"));
    QVERIFY(!conversation(dialog.get()).contains(QStringLiteral("user:next one")));
    QCOMPARE(server->streamHits.load(), 1);

    // Pasting a text that ends with a line break sends it (after the stop).
    QTest::mouseClick(sendButton(dialog.get()), Qt::LeftButton);
    QVERIFY(waitForFinish(dialog.get()));
    server->setStream(Stream::Normal, FakeAssistantServer::answer("收到"));
    // No key is pressed: setting a text whose last character is a line break sends it, and the
    // break is not part of the question.
    box->setPlainText(QStringLiteral("粘贴的任务\n"));
    QTRY_COMPARE_WITH_TIMEOUT(server->streamHits.load(), 2, 5000);
    QVERIFY(waitForFinish(dialog.get()));
    QCOMPARE(conversation(dialog.get()).mid(3),
             QStringList({QStringLiteral("user:粘贴的任务"), QStringLiteral("agent:收到")}));
}

void AssistantChatTest::clearSizeCloseAndShow()
{
    server->setStream(Stream::Normal, FakeAssistantServer::answer("第一个回答"));
    ask(dialog.get(), QStringLiteral("一"));
    QVERIFY(waitForFinish(dialog.get()));

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButtonClear")), Qt::LeftButton);
    // Deferred deletions are delivered before the bubbles are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(conversation(dialog.get()), QStringList({QStringLiteral("welcome")}));
    QVERIFY(!dialog->currentAgentMessage());
    // The conversation itself goes on under the same identity.
    const QString conversationId = dialog->conversationId();
    ask(dialog.get(), QStringLiteral("二"));
    QVERIFY(waitForFinish(dialog.get()));
    QCOMPARE(dialog->conversationId(), conversationId);
    QCOMPARE(conversation(dialog.get()).size(), 3);

    QPushButton* size = dialog->findChild<QPushButton*>(QStringLiteral("pushButtonSize"));
    // The size button switches between 658 and 470 wide and back, leaving the height at 739;
    // switchWidthMode stores any number given, and 0 is 658 wide again.
    QCOMPARE(dialog->width(), 658);
    QTest::mouseClick(size, Qt::LeftButton);
    QCOMPARE(dialog->width(), 470);
    QCOMPARE(dialog->widthMode(), 1);
    QTest::mouseClick(size, Qt::LeftButton);
    QCOMPARE(dialog->width(), 658);
    QCOMPARE(dialog->height(), 739);
    dialog->switchWidthMode(5);
    QCOMPARE(dialog->widthMode(), 5);
    dialog->switchWidthMode(0);
    QCOMPARE(dialog->width(), 658);

    // Focus is left on the size button before closing; after the dialog is shown again it must
    // return to the input box.
    size->setFocus();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButtonClose")), Qt::LeftButton);
    QVERIFY(dialog->isHidden());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Closing only hides the dialog, so its three bubbles are still there.
    QCOMPARE(conversation(dialog.get()).size(), 3);
    QTRY_COMPARE(dialog->focusWidget(), static_cast<QWidget*>(inputBox(dialog.get())));
}

QTEST_MAIN(AssistantChatTest)
#include "tst_assistantchat.moc"
