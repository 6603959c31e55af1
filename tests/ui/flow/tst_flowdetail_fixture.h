#pragma once

// Shared fixture of the flow-tab, step-editor and run-dialog tests: a real
// SQLite file in a temporary HOME, the command port and the WebSocket channel
// on free ports with a QWebSocket client playing the extension, stand-ins for
// the browser and the desktop tools, workbooks written by openpyxl and PDFs
// drawn with QPdfWriter.

#include "ExtensionClient.h"
#include "FlowLinks.h"
#include "TestSupport.h"
#include "WebSocketRoundTrip.h"

#include "app/util/VelmoraContextMgr.h"
#include "bridge/BridgeOutsideChannel.h"
#include "bridge/BrowserUtil.h"
#include "bridge/ExecutableFinder.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "bridge/WebSocketMessageProcessor.h"
#include "bridge/WebSocketServer.h"
#include "model/Flow.h"
#include "model/FlowInst.h"
#include "model/FlowScript.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/FlowInstService.h"
#include "service/FlowRunState.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <QWebSocket>
#include <QtTest>

#include <functional>
#include <memory>

class FlowUiFixture
{
public:
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::StandInBin> bin;
    std::unique_ptr<TestSupport::MessageAnswerer> answerer;
    std::unique_ptr<QWebSocket> extension;
    QStringList received; // frames the extension got
    quint16 httpPort = 0;
    int dbCount = 0;

    // Once per test program: both channels and the extension's connection.
    void startChannels()
    {
        BridgeOutsideChannel::install();
        HttpCommandTable::registerAll(*HttpServer::getInstance());
        httpPort = TestSupport::freeTcpPort();
        HttpServer::getInstance()->start(httpPort);
        const quint16 wsPort = TestSupport::freeTcpPort();
        WebSocketServer::getInstance()->startServer(wsPort);
        QVERIFY(WebSocketServer::getInstance()->isListening());
        WebSocketMessageProcessor::getInstance()->setOutboxIntervalMs(10);
        extension.reset(new QWebSocket());
        QObject::connect(extension.get(), &QWebSocket::textMessageReceived,
                         [this](const QString& text) { received.append(text); });
        extension->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(wsPort)));
        QTRY_COMPARE(WebSocketServer::getInstance()->getClients().size(), 1);
        QTRY_VERIFY(extension->state() == QAbstractSocket::ConnectedState);
    }

    void stopChannels()
    {
        extension->close();
        extension.reset();
        WebSocketServer::getInstance()->stopServer();
        HttpServer::getInstance()->stop();
    }

    // Per test: a fresh database and stand-ins for the browser and the tools.
    void setUp()
    {
        home.reset(new TestSupport::TempHome());
        bin.reset(new TestSupport::StandInBin());
        answerer.reset(new TestSupport::MessageAnswerer());
        SQLiteHelper::init(home->path() + QStringLiteral("/db%1/VelmoraDB.db").arg(++dbCount));
        const QString browser = bin->add(QStringLiteral("qaxbrowser-standin"), QStringLiteral("exit 0"));
        BrowserUtil::setQaxInstallPaths({browser});
        QDir().mkpath(home->path() + QStringLiteral("/empty"));
        ExecutableFinder::setSearchRoots({home->path() + QStringLiteral("/empty/")});
        bin->add(QStringLiteral("xdotool"), QStringLiteral("exit 0"));
        bin->add(QStringLiteral("wmctrl"), QStringLiteral("exit 0"));
        // No browser runs: an empty process table.
        BrowserUtil::setProcessTable(home->path() + QStringLiteral("/empty"));
        settle(20);
        received.clear();
    }

    void tearDown()
    {
        settle(30);
        for (const QString& key : {QStringLiteral("F"), QStringLiteral("E"), QStringLiteral("C"), QStringLiteral("K")})
            VelmoraContextMgr::removeVelmoraContext(key);
        // Starts of this test count no more: the next test has a new database.
        FlowRunState::instance()->forgetAll();
        answerer.reset();
        bin.reset();
        home.reset();
    }

    static void settle(int ms = 100) { QTest::qWait(ms); }

    // Every frame sent to the extension so far has arrived (what an action
    // would have sent is then known to be absent).
    void roundTrip() { QVERIFY(TestSupport::roundTrip(*extension)); }

    static dao::model::Flow addFlow(const QString& code, const QString& type, bool revised = true)
    {
        dao::model::Flow flow;
        flow.code = code;
        flow.name = QStringLiteral("流程") + code;
        flow.type = type;
        flow.system_title = QStringLiteral("业务系统") + code;
        flow.system_url = QStringLiteral("http://127.0.0.1:9/") + code;
        flow.browser_type = BrowserUtil::BROWSER_QAX;
        flow.is_reversion = revised;
        if (!SQLiteHelper::add(flow))
            qWarning() << "flow not stored" << code;
        return flow;
    }

    // A step with every column set, so that a round trip shows what it keeps.
    static FlowScript addStep(const QString& flowCode, const QString& code, const QString& name, int ordinal,
                              bool key = false, const QString& opType = QStringLiteral("element"))
    {
        FlowScript step;
        step.code = code;
        step.name = name;
        step.description = QStringLiteral("描述") + code;
        step.create_date = QStringLiteral("2024-01-01 10:00:00.000");
        step.flow_code = flowCode;
        step.locator_path = QStringLiteral("//input[@id='") + code + QStringLiteral("']");
        step.iframe_locator_path = QStringLiteral("//iframe[1]");
        step.object_type = QStringLiteral("input");
        step.op_type = opType;
        step.method = QStringLiteral("click");
        step.plain_script = QStringLiteral("plain ") + code;
        step.is_key_field = key;
        step.is_show_field = true;
        step.is_table_field = true;
        step.is_save_as_screenshot = true;
        step.delay_capture_time = 3;
        step.extension = QStringLiteral("ext");
        step.start_row = QStringLiteral("2");
        step.ordinal = ordinal;
        step.delay_time_after_table_operation = QStringLiteral("7");
        step.default_value = QStringLiteral("默认");
        step.date_format = QStringLiteral("yyyy-MM-dd");
        step.enter_type = 1;
        if (!SQLiteHelper::add(step))
            qWarning() << "step not stored" << code;
        return step;
    }

    static void link(const QString& parent, const QStringList& children)
    {
        TestSupport::storeFlowLinks(parent, children);
    }

    static FlowScript storedStep(const QString& code)
    {
        FlowScript step;
        step.code = code;
        if (!SQLiteHelper::get(step))
            step.code.clear();
        return step;
    }

    static QJsonObject parse(const QString& frame) { return QJsonDocument::fromJson(frame.toUtf8()).object(); }

    // How many start commands the extension has received and not yet taken.
    int startCount() const
    {
        int count = 0;
        for (const QString& frame : received)
            count += parse(frame).value(QStringLiteral("cmd")).toString().startsWith(QStringLiteral("start")) ? 1 : 0;
        return count;
    }

    // The start commands the extension received so far (and takes them out).
    QList<QJsonObject> takeStarts()
    {
        QList<QJsonObject> starts;
        QStringList rest;
        for (const QString& frame : received) {
            const QJsonObject message = parse(frame);
            if (message.value(QStringLiteral("cmd")).toString().startsWith(QStringLiteral("start")))
                starts.append(message);
            else
                rest.append(frame);
        }
        received = rest;
        return starts;
    }

    // The extension's log line over the WebSocket.
    void sendLog(const QString& flowId, const QString& text)
    {
        extension->sendTextMessage(TestSupport::extensionLogFrame(flowId, text));
    }

    // One command posted to the command port as the extension does; the
    // reply's envelope.
    QJsonObject post(const QString& type, const QJsonObject& body)
    {
        return TestSupport::postCommand(httpPort, type, body);
    }

    // The extension reports a run of the flow; returns the run record's id.
    QString reportRunStarted(const QString& flowId)
    {
        const QJsonObject reply = post(QStringLiteral("addFlowInst"), {{QStringLiteral("flowId"), flowId}});
        if (reply.value(QStringLiteral("code")).toInt() != 200)
            qWarning() << "addFlowInst answered" << reply;
        QString id = flowId;
        const QList<FlowInst> running = FlowInstService().listRunningByFlowId(id);
        return running.isEmpty() ? QString() : running.last().code;
    }

    void reportRunStopped(const QString& flowInstId)
    {
        post(QStringLiteral("stopFlowInst"), {{QStringLiteral("flowInstId"), flowInstId}});
    }

    // Writes a workbook with openpyxl: sheets in the given order, each a list
    // of rows (row 1 the headers); null cells stay empty.
    static bool writeWorkbook(const QString& path, const QJsonArray& sheets)
    {
        const QString script = QStringLiteral(
            "import json, sys, openpyxl\n"
            "wb = openpyxl.Workbook()\n"
            "wb.remove(wb.active)\n"
            "for sheet in json.loads(sys.argv[2]):\n"
            "    ws = wb.create_sheet(sheet['name'])\n"
            "    for row in sheet['rows']:\n"
            "        ws.append(row)\n"
            "wb.save(sys.argv[1])\n");
        const QString text = QString::fromUtf8(QJsonDocument(sheets).toJson(QJsonDocument::Compact));
        QByteArray out;
        const int code = TestSupport::run(TestSupport::debianPython(), {QStringLiteral("-c"), script, path, text}, &out);
        if (code != 0)
            qWarning() << "openpyxl:" << out;
        return code == 0;
    }

    static QJsonObject sheet(const QString& name, const QJsonArray& rows)
    {
        return {{QStringLiteral("name"), name}, {QStringLiteral("rows"), rows}};
    }

    // The rows of a workbook as openpyxl reads them back.
    static QJsonArray readWorkbook(const QString& path)
    {
        const QString script = QStringLiteral(
            "import json, sys, openpyxl\n"
            "wb = openpyxl.load_workbook(sys.argv[1])\n"
            "ws = wb.worksheets[0]\n"
            "print(json.dumps([list(r) for r in ws.iter_rows(values_only=True)], ensure_ascii=False))\n");
        QByteArray out;
        if (TestSupport::run(TestSupport::debianPython(), {QStringLiteral("-c"), script, path}, &out) != 0)
            return {};
        return QJsonDocument::fromJson(out).array();
    }

    // Draws a PDF, one line of text per string: `lines` on its first page,
    // then one page per entry of `morePages`.
    static bool writePdf(const QString& path, const QStringList& lines, const QList<QStringList>& morePages = {})
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        painter.setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 11));
        int y = 60;
        for (const QString& line : lines) {
            painter.drawText(50, y, line);
            y += 22;
        }
        for (const QStringList& page : morePages) {
            writer.newPage();
            y = 60;
            for (const QString& line : page) {
                painter.drawText(50, y, line);
                y += 22;
            }
        }
        return painter.end();
    }

    // Runs `action` on the first visible top-level widget of type T once it
    // shows (for modal dialogs opened by the code under test).
    template <class T>
    static void whenShown(std::function<void(T*)> action, int timeoutMs = 10000)
    {
        auto* timer = new QTimer();
        auto* elapsed = new QElapsedTimer();
        elapsed->start();
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action, timeoutMs] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                T* target = qobject_cast<T*>(widget);
                if (target && target->isVisible()) {
                    timer->stop();
                    timer->deleteLater();
                    delete elapsed;
                    action(target);
                    return;
                }
            }
            if (elapsed->elapsed() > timeoutMs) {
                timer->stop();
                timer->deleteLater();
                delete elapsed;
                qWarning() << "no such window showed";
            }
        });
        timer->start();
    }
};
