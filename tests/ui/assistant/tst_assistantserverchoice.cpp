// The assistant server chosen in the background: the same choice as the
// blocking one, a server that drips its health reply (which renews the read
// time-out with every byte) ended by the deadline, a question asked while the
// choice still runs, and a dialog destroyed or a program quitting meanwhile.

#include "TestSupport.h"
#include "tst_assistantchat_log.h"
#include "tst_assistantchat_server.h"
#include "tst_assistantchat_user.h"

#include "ui/assistant/AssistantClient.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/assistant/TaskAgentMessageWidget.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using Stream = FakeAssistantServer::Stream;

namespace
{
// Far beyond any real delay of a loopback check: while it runs, a choice
// against a dripping server is certainly still going on.
constexpr int LONG_DEADLINE_MS = 600 * 1000;
constexpr int DRIP_MS = 500;

void setHealthDeadline(int ms)
{
    AssistantClient::Limits limits;
    limits.healthCheckDeadlineMs = ms;
    AssistantClient::setLimits(limits);
}
}

class AssistantServerChoiceTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void backgroundChoiceFollowsHealthChecks_data();
    void backgroundChoiceFollowsHealthChecks();
    void drippingServerEndsByDeadline();
    void questionWhileChoosingGoesToServerInUse();
    void endingWhileChoosingCutsTheCheck_data();
    void endingWhileChoosingCutsTheCheck();
};

void AssistantServerChoiceTest::cleanup()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AssistantClient::setLimits(AssistantClient::Limits());
    TaskAgentDialog::setServerCandidates({});
}

void AssistantServerChoiceTest::backgroundChoiceFollowsHealthChecks_data()
{
    addHealthCheckRows();
}

void AssistantServerChoiceTest::backgroundChoiceFollowsHealthChecks()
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
    const QString url1 =
        firstStatus ? first.baseUrl() : QStringLiteral("http://127.0.0.1:%1").arg(TestSupport::freeTcpPort());
    const QString url2 =
        secondStatus ? second.baseUrl() : QStringLiteral("http://127.0.0.1:%1").arg(TestSupport::freeTcpPort());

    AssistantLogCapture log;
    TaskAgentDialog::setServerCandidates({url1, url2});
    {
        TaskAgentDialog dialog(nullptr);
        dialog.startServerSelect();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isChoosingServer(), 60000);
    }
    QCOMPARE(TaskAgentDialog::serverBaseUrl(), chosen == 1 ? url1 : url2);
    QCOMPARE(second.healthHits.load(), secondHits);
    if (answered) {
        QVERIFY(log.lines().contains(QStringLiteral("info HttpCliet::requestServerSelect() 服务连接成功 ")
                                     + (chosen == 1 ? url1 : url2)));
    } else {
        QCOMPARE(log.lines().last(), QStringLiteral("error HttpCliet::requestServerSelect() 服务连接失败"));
    }
}

void AssistantServerChoiceTest::drippingServerEndsByDeadline()
{
    // The first candidate answers 200 and then drips its body for ever; a
    // read time-out alone never ends that check.
    setHealthDeadline(1500);
    FakeAssistantServer dripping;
    FakeAssistantServer second;
    dripping.healthDripMs = DRIP_MS;
    TaskAgentDialog::setServerCandidates({dripping.baseUrl(), second.baseUrl()});

    AssistantLogCapture log;
    QVERIFY(TaskAgentDialog::requestServerSelect()); // blocking form: ended by the deadline too
    QCOMPARE(TaskAgentDialog::serverBaseUrl(), second.baseUrl());
    QVERIFY2(log.contains(QStringLiteral("warning HttpCliet::requestServerSelect() 1500毫秒内未完成 ") + dripping.baseUrl()),
             qPrintable(log.lines().join('\n')));
    QVERIFY(log.lines().contains(QStringLiteral("warning HttpCliet::requestServerSelect() 服务连接失败 ")
                                 + dripping.baseUrl()));
    QCOMPARE(second.healthHits.load(), 1);

    // The same in the background: the call returns at once, the choice ends
    // later by the deadline.
    TaskAgentDialog::setServerCandidates({dripping.baseUrl(), second.baseUrl()});
    TaskAgentDialog dialog(nullptr);
    dialog.startServerSelect();
    QVERIFY(dialog.isChoosingServer());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isChoosingServer(), 60000);
    QCOMPARE(TaskAgentDialog::serverBaseUrl(), second.baseUrl());
    QCOMPARE(second.healthHits.load(), 2);
}

void AssistantServerChoiceTest::questionWhileChoosingGoesToServerInUse()
{
    setHealthDeadline(LONG_DEADLINE_MS);
    FakeAssistantServer dripping;
    FakeAssistantServer fallback;
    dripping.healthDripMs = DRIP_MS;
    fallback.setStream(Stream::Normal, FakeAssistantServer::answer("备用服务器的回答"));
    TaskAgentDialog::setServerCandidates({dripping.baseUrl(), fallback.baseUrl()});

    AssistantLogCapture log;
    auto dialog = std::make_unique<TaskAgentDialog>(nullptr);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->startServerSelect();
    QTRY_VERIFY_WITH_TIMEOUT(dripping.healthDripping.load(), 30000);

    // The question neither waits for the choice nor stops it.
    ask(dialog.get(), QStringLiteral("你好"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isAnswerFinishing(), 60000);
    QCOMPARE(dialog->currentAgentMessage()->getMessageText(), QStringLiteral("备用服务器的回答"));
    QCOMPARE(fallback.streamHits.load(), 1);
    QCOMPARE(dripping.streamHits.load(), 0);
    QVERIFY(log.contains(QStringLiteral("info TaskAgentDialog::requestAgentAnswer() 服务选择尚未结束，使用 ")
                         + fallback.baseUrl()));
    QVERIFY(dialog->isChoosingServer());
    QVERIFY(dripping.healthDripping.load());
    dialog.reset();
}

void AssistantServerChoiceTest::endingWhileChoosingCutsTheCheck_data()
{
    QTest::addColumn<bool>("quit"); // false: the dialog is destroyed
    QTest::newRow("dialog destroyed") << false;
    QTest::newRow("program quits") << true;
}

void AssistantServerChoiceTest::endingWhileChoosingCutsTheCheck()
{
    QFETCH(bool, quit);
    setHealthDeadline(LONG_DEADLINE_MS);
    FakeAssistantServer dripping;
    dripping.healthDripMs = DRIP_MS;
    TaskAgentDialog::setServerCandidates({dripping.baseUrl()});
    const QString before = TaskAgentDialog::serverBaseUrl();

    AssistantLogCapture log;
    auto dialog = std::make_unique<TaskAgentDialog>(nullptr);
    QElapsedTimer sinceStart;
    sinceStart.start();
    dialog->startServerSelect();
    QTRY_VERIFY_WITH_TIMEOUT(dripping.healthDripping.load(), 30000);

    if (quit) {
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        QVERIFY(!dialog->isChoosingServer());
    }
    dialog.reset();
    // Waiting for the check would have lasted until its deadline.
    QVERIFY2(sinceStart.elapsed() < LONG_DEADLINE_MS, qPrintable(QString::number(sinceStart.elapsed())));
    // The server sees its client leave; nothing was chosen or reported as failed.
    QTRY_COMPARE_WITH_TIMEOUT(dripping.healthDripsEnded.load(), 1, 30000);
    QCOMPARE(TaskAgentDialog::serverBaseUrl(), before);
    QVERIFY(log.lines().contains(QStringLiteral("info HttpCliet::requestServerSelect() 服务选择已取消")));
    QVERIFY(!log.contains(QStringLiteral("服务连接失败")));
}

QTEST_MAIN(AssistantServerChoiceTest)
#include "tst_assistantserverchoice.moc"
