// A run of a combined flow with its tab open, played end to end: a QWebSocket
// client is the extension (it receives each member's start command, sends
// log lines and reports the member's run over the command port), the browser
// and the desktop tools are stand-ins on PATH, the database a real SQLite
// file in a temporary HOME.

#include "ExtensionClient.h"
#include "Screenshot.h"
#include "TestSupport.h"
#include "WebSocketRoundTrip.h"

#include "app/util/VelmoraContextMgr.h"
#include "bridge/BridgeOutsideChannel.h"
#include "bridge/BrowserUtil.h"
#include "bridge/ExecutableFinder.h"
#include "bridge/HttpCommandNames.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "bridge/WebSocketMessageProcessor.h"
#include "bridge/WebSocketServer.h"
#include "model/Flow.h"
#include "model/FlowInst.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/EnterCollectFlowService.h"
#include "service/FlowService.h"
#include "ui/flow/CombineFlowForm.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QWebSocket>
#include <QtTest>

#include <memory>

class TestCombineFlowRun : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::StandInBin> bin;
    std::unique_ptr<TestSupport::MessageAnswerer> answers;
    std::unique_ptr<QWebSocket> extension;
    quint16 httpPort = 0;
    QStringList starts; // the flow ids of the start commands the extension got
    QStringList stops;  // the run ids of the stop commands the extension got

    // One POST on the command port, answered and closed by the server.
    QJsonObject post(const QString& type, const QJsonObject& body)
    {
        return TestSupport::postCommand(httpPort, type, body);
    }

    void log(const QString& flowId, const QString& msg)
    {
        extension->sendTextMessage(TestSupport::extensionLogFrame(flowId, msg));
    }

    static void addFlow(const QString& code, const QString& type)
    {
        dao::model::Flow flow;
        flow.code = code;
        flow.name = QStringLiteral("任务") + code;
        flow.system_title = QStringLiteral("系统") + code;
        flow.system_url = QStringLiteral("http://biz.example/") + code.toLower();
        flow.browser_type = BrowserUtil::BROWSER_QAX;
        flow.type = type;
        QVERIFY(SQLiteHelper::add(flow));
    }

private slots:
    void initTestCase()
    {
        home.reset(new TestSupport::TempHome());
        bin.reset(new TestSupport::StandInBin());
        answers.reset(new TestSupport::MessageAnswerer());
        SQLiteHelper::init(home->path() + QStringLiteral("/.orvin/orvin-velmora/data/VelmoraDB.db"));
        for (const QString& tool : {QStringLiteral("xdotool"), QStringLiteral("wmctrl"), QStringLiteral("qaxbrowser")})
            bin->add(tool, QStringLiteral("exit 0"));
        BrowserUtil::setQaxInstallPaths({bin->dirPath() + QStringLiteral("/qaxbrowser")});
        QVERIFY(QDir().mkpath(home->path() + QStringLiteral("/empty")));
        ExecutableFinder::setSearchRoots({home->path() + QStringLiteral("/empty/")});

        httpPort = TestSupport::freeTcpPort();
        // What start-up wires: the services reach the extension through the
        // bridge, and the command port knows its commands.
        BridgeOutsideChannel::install();
        HttpCommandTable::registerAll(*HttpServer::getInstance());
        HttpServer::getInstance()->start(httpPort);
        QVERIFY(HttpServer::getInstance()->isListening());
        const quint16 wsPort = TestSupport::freeTcpPort();
        WebSocketServer::getInstance()->startServer(wsPort);
        QVERIFY(WebSocketServer::getInstance()->isListening());
        WebSocketMessageProcessor::getInstance()->setOutboxIntervalMs(10);

        extension.reset(new QWebSocket());
        connect(extension.get(), &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value(QStringLiteral("cmd")).toString() == QLatin1String("startEnterFlow"))
                starts << frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("enterFlowId")).toString();
            if (frame.value(QStringLiteral("cmd")).toString() == QLatin1String("stopFlow"))
                stops << frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("flowInstId")).toString();
        });
        extension->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(wsPort)));
        QTRY_VERIFY(extension->state() == QAbstractSocket::ConnectedState);
        QTRY_COMPARE(WebSocketServer::getInstance()->getClients().size(), 1);
    }

    void cleanupTestCase()
    {
        extension->close();
        extension.reset();
        HttpServer::getInstance()->stop();
        WebSocketServer::getInstance()->stopServer();
        answers.reset();
        bin.reset();
        home.reset();
    }

    void runShowsOwnLogAndEndsWithLastMember()
    {
        addFlow(QStringLiteral("K"), FlowTypeConst::COMBINE);
        addFlow(QStringLiteral("OTHER"), FlowTypeConst::COMBINE);
        const QStringList members{QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")};
        for (const QString& code : members)
            addFlow(code, FlowTypeConst::ENTER);
        EnterCollectFlowService().addSubFlowIds(QStringLiteral("K"), members);

        CombineFlowForm page(QStringLiteral("K"));
        CombineFlowForm other(QStringLiteral("OTHER"));
        page.resize(1200, 800);
        page.show();
        auto* console = page.findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit_log"));
        QCOMPARE(page.findChild<QTableWidget*>(QStringLiteral("tableWidgetSubFlows"))->rowCount(), 3);

        QSignalSpy stopped(HttpServer::getInstance(), &HttpServer::stopFlow);
        // What the run dialog does with the first row of an uploaded sheet.
        FlowService().startFlow(QStringLiteral("K"), {{QStringLiteral("s1"), QStringLiteral("张三")}}, true);

        for (int i = 0; i < members.size(); ++i) {
            QTRY_COMPARE(starts.size(), i + 1);
            QCOMPARE(starts.at(i), members.at(i));
            log(members.at(i), QStringLiteral("子任务日志 %1").arg(i + 1));
            log(QStringLiteral("K"), QStringLiteral("组合任务日志 %1").arg(i + 1));
            log(QStringLiteral("OTHER"), QStringLiteral("别的组合任务 %1").arg(i + 1));
            QTRY_COMPARE(console->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), i + 1);

            const QJsonObject inst = post(HttpCommand::ADD_FLOW_INST, {{QStringLiteral("flowId"), members.at(i)},
                                                                       {QStringLiteral("pageId"), QStringLiteral("p")}})
                                         .value(QStringLiteral("data"))
                                         .toObject();
            QCOMPARE(inst.value(QStringLiteral("status")).toString(), QStringLiteral("running"));
            QCOMPARE(post(HttpCommand::STOP_FLOW_INST, {{QStringLiteral("flowInstId"), inst.value(QStringLiteral("id"))}})
                         .value(QStringLiteral("code"))
                         .toInt(),
                     200);
            QCOMPARE(stopped.size(), i + 1);
            QCOMPARE(stopped.last().at(0).toString(), members.at(i));
        }

        // The series is over: nothing waits, and every frame sent so far has
        // arrived without another start.
        for (const QString& id : members + QStringList{QStringLiteral("K")})
            QCOMPARE(VelmoraContextMgr::getVelmoraContext(id), nullptr);
        QVERIFY(TestSupport::roundTrip(*extension));
        QCOMPARE(starts, members);

        // Only the combined flow's own lines, one per message, as they arrived.
        const QStringList lines = console->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d：组合任务日志 (\\d)$"));
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch m = shape.match(lines.at(i));
            QVERIFY2(m.hasMatch(), qPrintable(lines.at(i)));
            QCOMPARE(m.captured(1).toInt(), i + 1);
        }
        QCOMPARE(other.findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit_log"))->toPlainText().split('\n').size(), 3);
        TestSupport::saveScreenshot(&page, QStringLiteral("combined-flow-run"));

        // "清空" empties the console.
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("pushButtonLogClear")), Qt::LeftButton);
        QVERIFY(console->toPlainText().isEmpty());
    }

    // While its series runs the combined tab's button reads "停止运行"; the
    // user's stop there ends the series: "stopFlow" for the member's run, no
    // further member starts, and the button rests.
    void stopFromCombinedTab()
    {
        addFlow(QStringLiteral("S"), FlowTypeConst::COMBINE);
        const QStringList members{QStringLiteral("S1"), QStringLiteral("S2")};
        for (const QString& code : members)
            addFlow(code, FlowTypeConst::ENTER);
        EnterCollectFlowService().addSubFlowIds(QStringLiteral("S"), members);
        CombineFlowForm page(QStringLiteral("S"));
        page.show();
        auto* run = page.findChild<QPushButton*>(QStringLiteral("pushButton_running"));
        QCOMPARE(run->text(), QStringLiteral("上传文件"));

        starts.clear();
        FlowService().startFlow(QStringLiteral("S"), {}, true);
        QCOMPARE(run->text(), QStringLiteral("停止运行"));
        QTRY_COMPARE(starts, QStringList{QStringLiteral("S1")});
        const QString runId = post(HttpCommand::ADD_FLOW_INST, {{QStringLiteral("flowId"), QStringLiteral("S1")}})
                                  .value(QStringLiteral("data"))
                                  .toObject()
                                  .value(QStringLiteral("id"))
                                  .toString();
        QVERIFY(!runId.isEmpty());

        stops.clear();
        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(run->text(), QStringLiteral("上传文件"));
        QTRY_COMPARE(stops, QStringList{runId});
        QVERIFY(TestSupport::roundTrip(*extension));
        QCOMPARE(starts, QStringList{QStringLiteral("S1")});
        for (const QString& id : members)
            QCOMPARE(VelmoraContextMgr::getVelmoraContext(id), nullptr);
    }

    // A page that is gone no longer listens: a line for its flow reaches the
    // page of that flow still open, once, and the program goes on.
    void closedPageStopsListening()
    {
        auto* closed = new CombineFlowForm(QStringLiteral("K"));
        CombineFlowForm open(QStringLiteral("K"));
        delete closed;
        log(QStringLiteral("K"), QStringLiteral("关闭之后"));
        auto* console = open.findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit_log"));
        QTRY_VERIFY2(console->toPlainText().endsWith(QStringLiteral("：关闭之后")), qPrintable(console->toPlainText()));
        QCOMPARE(console->toPlainText().split(QLatin1Char('\n')).size(), 1);
    }
};

QTEST_MAIN(TestCombineFlowRun)
#include "tst_combineflowrun.moc"
