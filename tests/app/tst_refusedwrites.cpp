// A write the database refuses is never acknowledged. The extension's side is
// played over the real command port against a real SQLite file: every command
// that writes answers the failure envelope when its write or commit is refused
// (by a trigger, by a full file system, or because it was served inside a
// nested event loop of an open write scope), nothing it was asked to store is
// half stored, and the user sees one notice however many requests fail. A
// delete of a row that is not there stays a success; a result file that
// cannot be written is answered with a failure too.

#include "ExtensionClient.h"
#include "RecordingOutsideChannel.h"
#include "SpdlogCapture.h"
#include "TestSupport.h"

#include "app/util/MessagePresenter.h"
#include "app/util/VelmoraContextMgr.h"
#include "bridge/BridgeOutsideChannel.h"
#include "bridge/HttpCommandNames.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "model/Entities.h"
#include "model/FlowStatusConst.h"
#include "model/SQLiteHelper.h"
#include "service/FlowInstService.h"
#include "service/FlowRunState.h"
#include "service/FlowService.h"
#include "ui/shell/WidgetMessagePresenter.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>

using dao::model::Flow;

namespace
{
const QByteArray WRITE_FAILED = R"({"code":500,"data":null,"msg":"数据库写入失败"})";
const QByteArray SUCCESS = R"({"code":200,"data":null,"msg":"操作成功"})";
const QString NOTICE_TITLE = QStringLiteral("错误");
const QString NOTICE_TEXT = QStringLiteral("数据库无法写入，请检查磁盘空间和文件权限");

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Every row of every table, in a stable order: equal before and after means
// nothing was stored, changed or removed.
QStringList snapshot()
{
    QStringList out;
    QStringList tables = orm::Database::tables();
    tables.sort();
    for (const QString& table : tables) {
        QSqlQuery q(orm::Database::connection());
        if (!q.exec(QStringLiteral("SELECT * FROM `%1` ORDER BY rowid").arg(table)))
            return {QStringLiteral("<unreadable %1>").arg(table)};
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            out << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return out;
}

int rowCount(const QString& table)
{
    QSqlQuery q(orm::Database::connection());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)) && q.next() ? q.value(0).toInt() : -1;
}

// The open notices that say the database cannot be written.
int writeRefusedNotices()
{
    int n = 0;
    for (const QPointer<QMessageBox>& box : WidgetMessagePresenter::openNotices())
        if (box && box->isVisible() && box->windowTitle() == NOTICE_TITLE && box->text() == NOTICE_TEXT)
            ++n;
    return n;
}

void closeNotices()
{
    for (const QPointer<QMessageBox>& box : WidgetMessagePresenter::openNotices())
        if (box)
            box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool exec(const QString& sql)
{
    QSqlQuery q(orm::Database::connection());
    const bool ok = q.exec(sql);
    if (!ok)
        qWarning() << sql << q.lastError().text();
    return ok;
}

// The rows every case starts from: a collect flow F1 with two steps, a
// task-name column, a tag and a running record; an enter flow F2.
void seed()
{
    Flow f1;
    f1.code = QStringLiteral("F1");
    f1.name = QStringLiteral("户籍采集");
    f1.type = QStringLiteral("collect");
    Flow f2;
    f2.code = QStringLiteral("F2");
    f2.name = QStringLiteral("户籍录入");
    f2.type = QStringLiteral("enter");
    QVERIFY(SQLiteHelper::add(f1) && SQLiteHelper::add(f2));
    for (int i = 1; i <= 2; ++i) {
        FlowScript step;
        step.code = QStringLiteral("S%1").arg(i);
        step.flow_code = QStringLiteral("F1");
        step.name = QStringLiteral("步骤%1").arg(i);
        step.ordinal = 200 * i;
        step.create_date = QStringLiteral("2024-01-01 00:00:0%1.000").arg(i);
        QVERIFY(SQLiteHelper::add(step));
    }
    ScriptParam head;
    head.code = QStringLiteral("P1");
    head.flow_code = QStringLiteral("F1");
    head.script_code = QStringLiteral("S1");
    head.type = QStringLiteral("taskName");
    head.col_index = QStringLiteral("1");
    QVERIFY(SQLiteHelper::add(head));
    FlowTag tag;
    tag.code = QStringLiteral("T1");
    tag.flow_code = QStringLiteral("F1");
    tag.name = QStringLiteral("标签");
    QVERIFY(SQLiteHelper::add(tag));
    FlowInst run;
    run.code = QStringLiteral("I1");
    run.flow_code = QStringLiteral("F1");
    run.status = FlowStatusConst::RUNNING;
    QVERIFY(SQLiteHelper::add(run));
}

QString storedStatus(const QString& runId)
{
    FlowInst run;
    run.code = runId;
    return SQLiteHelper::get(run) ? run.status : QStringLiteral("<none>");
}

// A collect flow run row by row from a sheet: its first row's start is sent
// and the second row waits in the flow's queued series.
VelmoraContext* startSheetRun(const QString& flowId)
{
    Flow flow;
    flow.code = flowId;
    flow.name = QStringLiteral("流程") + flowId;
    flow.type = QStringLiteral("collect");
    flow.system_url = QStringLiteral("http://own");
    flow.browser_type = QStringLiteral("qax");
    if (!SQLiteHelper::add(flow))
        return nullptr;
    // The rows carry a value for its key step, which a queued row sends only
    // while the step is stored.
    FlowScript step;
    step.code = flowId + QStringLiteral("-s1");
    step.flow_code = flowId;
    step.is_key_field = true;
    if (!SQLiteHelper::add(step))
        return nullptr;
    auto* context = new VelmoraContext();
    context->flowId = flowId;
    context->isFileUpload = true;
    context->pendingParams << QVariantMap{{step.code, QStringLiteral("R2")}};
    VelmoraContextMgr::addVelmoraContext(flowId, context);
    FlowService().startFlow(flowId, {{step.code, QStringLiteral("R1")}}, true);
    return context;
}

// The query value a start command carries.
QString startedRow(const QString& message)
{
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    if (object.value(QStringLiteral("cmd")).toString() != QLatin1String("startCollectFlow"))
        return QStringLiteral("<not a start: %1>").arg(message);
    return object.value(QStringLiteral("data"))
        .toObject()
        .value(QStringLiteral("keyFields"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("value"))
        .toString();
}

QJsonArray todoRows(const QString& name)
{
    return QJsonArray{QJsonArray{QJsonObject{{QStringLiteral("colIndex"), 1},
                                             {QStringLiteral("value"), name},
                                             {QStringLiteral("scriptName"), QStringLiteral("姓名")}}}};
}
}

class TestRefusedWrites : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::StandInBin> bin;
    quint16 port = 0;
    QString databasePath;

    QByteArray post(const QString& type, const QJsonObject& body)
    {
        return TestSupport::replyBody(TestSupport::postCommandRaw(port, type, compact(body), 40000));
    }

private slots:
    void initTestCase()
    {
        home.reset(new TestSupport::TempHome());
        bin.reset(new TestSupport::StandInBin());
        for (const QString& tool : {QStringLiteral("wmctrl"), QStringLiteral("xdotool"), QStringLiteral("ps")})
            bin->add(tool, QStringLiteral("exit 0"));
        databasePath = home->path() + QStringLiteral("/.orvin/orvin-velmora/data/VelmoraDB.db");
        SQLiteHelper::init(databasePath);
        seed();
        WidgetMessagePresenter::install();
        BridgeOutsideChannel::install();
        HttpCommandTable::registerAll(*HttpServer::getInstance());
        port = TestSupport::freeTcpPort();
        HttpServer::getInstance()->start(port);
        QVERIFY(HttpServer::getInstance()->isListening());
    }

    void cleanupTestCase()
    {
        HttpServer::getInstance()->stop();
        closeNotices();
        orm::Database::closeConnection();
        bin.reset();
        home.reset();
    }

    // Each command that writes, with its write refused by a trigger on the
    // table it writes: the failure envelope, the database as it was, the
    // reason in the log, and still one notice for the user.
    void everyWriteCommandTellsARefusedWrite_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("refused"); // "<INSERT|UPDATE|DELETE> <table>"

        const QString name = QStringLiteral("name");
        QTest::newRow("addFlow") << HttpCommand::ADD_FLOW << QJsonObject{{name, QStringLiteral("新流程")}}
                                 << "INSERT Flow";
        QTest::newRow("addFlow, its links refused")
            << HttpCommand::ADD_FLOW
            << QJsonObject{{name, QStringLiteral("组合")}, {QStringLiteral("collectFlowIds"), QJsonArray{"F1"}}}
            << "INSERT EnterCollectFlow";
        QTest::newRow("deleteFlow") << HttpCommand::DELETE_FLOW << QJsonObject{{"id", "F2"}} << "DELETE Flow";
        QTest::newRow("updateFlow") << HttpCommand::UPDATE_FLOW
                                    << QJsonObject{{"id", "F1"}, {name, QStringLiteral("改名")}} << "UPDATE Flow";
        QTest::newRow("addFlowScript") << HttpCommand::ADD_FLOW_SCRIPT
                                       << QJsonObject{{"flowId", "F1"}, {name, QStringLiteral("新步骤")}}
                                       << "INSERT FlowScript";
        QTest::newRow("addFlowScript, its table heads refused")
            << HttpCommand::ADD_FLOW_SCRIPT
            << QJsonObject{{"flowId", "F1"},
                           {name, QStringLiteral("新步骤")},
                           {"tableHeads", QJsonArray{QJsonObject{{name, QStringLiteral("列")}}}}}
            << "INSERT ScriptParam";
        QTest::newRow("deleteFlowScript") << HttpCommand::DEL_FLOW_SCRIPT << QJsonObject{{"id", "S2"}}
                                          << "DELETE FlowScript";
        QTest::newRow("updateFlowScript") << HttpCommand::UPDATE_FLOW_SCRIPT
                                          << QJsonObject{{"id", "S1"}, {name, QStringLiteral("改名")}}
                                          << "UPDATE FlowScript";
        QTest::newRow("updateFlowScript, its table heads refused")
            << HttpCommand::UPDATE_FLOW_SCRIPT
            << QJsonObject{{"id", "S1"},
                           {name, QStringLiteral("改名")},
                           {"tableHeads", QJsonArray{QJsonObject{{name, QStringLiteral("列")}}}}}
            << "INSERT ScriptParam";
        QTest::newRow("updateScriptByFlow, second step refused")
            << HttpCommand::UPDATE_SCRIPT_BY_FLOW
            << QJsonObject{{"flowId", "F1"},
                           {"scripts", QJsonArray{QJsonObject{{"flowId", "F1"}, {name, "a"}},
                                                  QJsonObject{{"flowId", "F1"}, {name, QStringLiteral("拒绝")}}}}}
            << QStringLiteral("INSERT FlowScript WHEN NEW.name = '拒绝'");
        QTest::newRow("moveScript") << HttpCommand::MOVE_SCRIPT
                                    << QJsonObject{{"flowId", "F1"}, {"scriptId", "S2"}, {"direction", "up"}}
                                    << "UPDATE FlowScript";
        QTest::newRow("addFlowInst") << HttpCommand::ADD_FLOW_INST << QJsonObject{{"flowId", "F1"}, {"pageId", "p"}}
                                     << "INSERT FlowInst";
        QTest::newRow("stopFlowInst") << HttpCommand::STOP_FLOW_INST << QJsonObject{{"flowInstId", "I1"}}
                                      << "UPDATE FlowInst";
        QTest::newRow("setFlowTag") << HttpCommand::SET_FLOW_TAG
                                    << QJsonObject{{"flowId", "F1"}, {name, QStringLiteral("新标签")}}
                                    << "INSERT FlowTag";
        QTest::newRow("deleteFlowTag") << HttpCommand::DELETE_FLOW_TAG << QJsonObject{{"id", "T1"}}
                                       << "DELETE FlowTag";
        QTest::newRow("updateFlowTag") << HttpCommand::UPDATE_FLOW_TAG
                                       << QJsonObject{{"id", "T1"}, {name, QStringLiteral("改名")}}
                                       << "UPDATE FlowTag";
        QTest::newRow("sendTodoList, second task refused")
            << HttpCommand::SEND_TODO_LIST
            << QJsonObject{{"flowId", "F1"},
                           {"storageMode", "todoList"},
                           {"data", QJsonArray{todoRows(QStringLiteral("张三")).at(0), todoRows(QStringLiteral("李四")).at(0)}}}
            << QStringLiteral("INSERT Project WHEN NEW.name = '李四'");
        QTest::newRow("finishReversion") << HttpCommand::REVERSION_FLOW << QJsonObject{{"flowId", "F1"}}
                                         << "UPDATE Flow";
    }

    void everyWriteCommandTellsARefusedWrite()
    {
        QFETCH(QString, command);
        QFETCH(QJsonObject, body);
        QFETCH(QString, refused);
        const QString op = refused.section(QLatin1Char(' '), 0, 0);
        const QString table = refused.section(QLatin1Char(' '), 1, 1);
        const QString when = refused.section(QLatin1Char(' '), 2);
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON `%2` %3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(op, table, when)));
        const QStringList before = snapshot();
        QSignalSpy revised(HttpServer::getInstance(), &HttpServer::reVersionFlow);

        QByteArray reply;
        QStringList lines;
        {
            TestSupport::SpdlogCapture log(spdlog::level::err);
            reply = post(command, body);
            lines = log.lines();
        }
        QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse")));

        QCOMPARE(QString::fromUtf8(reply), QString::fromUtf8(WRITE_FAILED));
        QCOMPARE(snapshot(), before);
        QVERIFY2(!lines.filter(QStringLiteral("%1: a database write was refused").arg(command)).isEmpty(),
                 qPrintable(lines.join('\n')));
        QVERIFY2(!lines.filter(QStringLiteral("on %1 failed: refused").arg(table)).isEmpty(), qPrintable(lines.join('\n')));
        QCOMPARE(revised.size(), 0);
        // However many requests were refused so far: one notice.
        QCOMPARE(writeRefusedNotices(), 1);
    }

    // With every delete refused, deleting what is not there is still done.
    void deletesOfMissingRowsStaySuccess()
    {
        for (const QString& table : {QStringLiteral("Flow"), QStringLiteral("FlowScript"), QStringLiteral("FlowTag")})
            QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE DELETE ON `%1` BEGIN SELECT RAISE(ABORT, 'refused'); END")
                             .arg(table)));
        const QStringList before = snapshot();
        for (const QString& command : {HttpCommand::DELETE_FLOW, HttpCommand::DEL_FLOW_SCRIPT, HttpCommand::DELETE_FLOW_TAG})
            QCOMPARE(QString::fromUtf8(post(command, QJsonObject{{"id", "nope"}})), QString::fromUtf8(SUCCESS));
        QCOMPARE(snapshot(), before);
        for (const QString& table : {QStringLiteral("Flow"), QStringLiteral("FlowScript"), QStringLiteral("FlowTag")})
            QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse_%1").arg(table)));
        // And with nothing refused, the same commands store as before.
        QCOMPARE(QString::fromUtf8(post(HttpCommand::DELETE_FLOW_TAG, QJsonObject{{"id", "T1"}})),
                 QString::fromUtf8(SUCCESS));
        QCOMPARE(rowCount(QStringLiteral("FlowTag")), 0);
    }

    // The database on a file system that is full: 40 new flows, 40 new
    // steps and 10 deliveries of tasks are each answered with the failure
    // envelope, none of them is stored, and the user sees one notice.
    void fullFileSystemRefusesEveryWrite()
    {
        closeNotices();
        const QString mountPoint = home->path() + QStringLiteral("/full");
        QVERIFY(QDir().mkpath(mountPoint));
        // A small file system of its own when this user may mount one (CI
        // runs as root); otherwise the database file itself may not grow,
        // which SQLite reports the same way ("database or disk is full").
        const bool mounted = QProcess::execute(QStringLiteral("mount"),
                                               {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                QStringLiteral("size=1m"), QStringLiteral("tmpfs"), mountPoint})
                             == 0;
        const QString path = mountPoint + QStringLiteral("/VelmoraDB.db");
        SQLiteHelper::init(path);
        seed();
        const QString filler = mountPoint + QStringLiteral("/filler");
        QString padding; // bodies that cannot fit in a page already there
        if (mounted) {
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly));
            const QByteArray block(4096, '\0');
            while (fill.write(block) == block.size() && fill.flush()) {
            }
            fill.close();
        } else {
            qInfo("mount not permitted: the database file is kept from growing instead");
            QSqlQuery q(orm::Database::connection());
            QVERIFY(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
            QVERIFY(exec(QStringLiteral("PRAGMA max_page_count = ") + QString::number(q.value(0).toInt())));
            padding = QString(20000, QLatin1Char('x'));
        }
        const QStringList before = snapshot();

        int refusedReplies = 0;
        QStringList others;
        auto expectRefused = [&](const QString& command, const QJsonObject& body) {
            const QByteArray reply = post(command, body);
            if (reply == WRITE_FAILED)
                ++refusedReplies;
            else
                others << command + QStringLiteral(" answered ") + QString::fromUtf8(reply.left(200));
        };
        for (int i = 0; i < 40; ++i)
            expectRefused(HttpCommand::ADD_FLOW, {{"name", QStringLiteral("流程%1").arg(i) + padding}});
        for (int i = 0; i < 40; ++i)
            expectRefused(HttpCommand::ADD_FLOW_SCRIPT, {{"flowId", "F1"}, {"name", QStringLiteral("步骤%1").arg(i) + padding}});
        for (int i = 0; i < 10; ++i)
            expectRefused(HttpCommand::SEND_TODO_LIST,
                          {{"flowId", "F1"}, {"storageMode", "todoList"}, {"data", todoRows(QStringLiteral("任务%1").arg(i) + padding)}});
        // Deleting what is not there needs no room.
        const QByteArray missing = post(HttpCommand::DELETE_FLOW, {{"id", "nope"}});
        // Nor is there room for a result file.
        const QByteArray file = mounted ? post(HttpCommand::SEND_TODO_LIST, {{"flowId", "F1"},
                                                                           {"storageMode", "localFile"},
                                                                           {"storagePath", mountPoint},
                                                                           {"data", todoRows(QStringLiteral("张三"))}})
                                        : QByteArray(R"({"code":500,"data":null,"msg":"结果文件保存失败"})");
        const QStringList files = QDir(mountPoint).entryList(QDir::Files | QDir::Hidden);

        QFile::remove(filler);
        const QStringList after = snapshot();
        orm::Database::closeConnection();
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint});
        orm::Database::setDatabasePath(databasePath);

        QCOMPARE(others, QStringList());
        QCOMPARE(refusedReplies, 90);
        QCOMPARE(QString::fromUtf8(missing), QString::fromUtf8(SUCCESS));
        QCOMPARE(QString::fromUtf8(file), QStringLiteral(R"({"code":500,"data":null,"msg":"结果文件保存失败"})"));
        QCOMPARE(files.filter(QStringLiteral(".json")), QStringList());
        QCOMPARE(after, before);
        QCOMPARE(writeRefusedNotices(), 1);
    }

    // A command served while a nested event loop runs inside an open write
    // scope (a box, a menu, a dialog, any QEventLoop) would join that scope:
    // its write is refused instead, the extension hears so, the log says
    // why, and the scope outside commits only its own rows.
    void commandServedInsideNestedLoopOfScopeIsRefused_data()
    {
        QTest::addColumn<QString>("loop");
        QTest::newRow("event loop") << "event loop";
        QTest::newRow("context menu") << "menu";
        QTest::newRow("dialog") << "dialog";
        QTest::newRow("message box") << "box";
    }

    void commandServedInsideNestedLoopOfScopeIsRefused()
    {
        QFETCH(QString, loop);
        const QString stepName = QStringLiteral("嵌套步骤-") + loop;
        const QString outerCode = QStringLiteral("outer-") + QString(loop).replace(' ', '-');
        QEventLoop eventLoop;
        QMenu menu;
        menu.addAction(QStringLiteral("删除"));
        QDialog dialog;
        // Ends whichever loop runs once the reply is in (or the time is up).
        auto end = [&] {
            if (loop == QLatin1String("event loop"))
                eventLoop.quit();
            else if (loop == QLatin1String("menu"))
                menu.close();
            else if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->done(QDialog::Rejected);
        };

        QTcpSocket extension;
        QByteArray reply;
        connect(&extension, &QTcpSocket::readyRead, this, [&] { reply += extension.readAll(); });
        connect(&extension, &QTcpSocket::disconnected, this, end);
        const QByteArray body = compact({{"flowId", "F1"}, {"name", stepName}});
        connect(&extension, &QTcpSocket::connected, this, [&] {
            extension.write("POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                            + "\r\ntype: addFlowScript\r\nContent-Length: " + QByteArray::number(body.size())
                            + "\r\n\r\n" + body);
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this, end);

        QStringList lines;
        bool committed = false;
        {
            TestSupport::SpdlogCapture log(spdlog::level::err);
            orm::Transaction outer;
            Flow own;
            own.code = outerCode;
            QVERIFY(SQLiteHelper::add(own));
            // The request arrives while the loop runs.
            extension.connectToHost(QHostAddress::LocalHost, port);
            deadline.start(20000);
            if (loop == QLatin1String("event loop"))
                eventLoop.exec();
            else if (loop == QLatin1String("menu"))
                menu.exec(QPoint(10, 10));
            else if (loop == QLatin1String("dialog"))
                dialog.exec();
            else
                MessagePresenter::information(nullptr, QStringLiteral("提示"), QStringLiteral("请稍候"));
            committed = outer.commit();
            lines = log.lines();
        }
        QVERIFY(deadline.isActive());
        reply += extension.readAll();
        QCOMPARE(QString::fromUtf8(TestSupport::replyBody(reply)), QString::fromUtf8(WRITE_FAILED));
        QVERIFY(committed);
        QVERIFY(orm::existById<Flow>(outerCode));
        QCOMPARE(orm::fetchByQuery<FlowScript>(orm::Query().equals(QStringLiteral("name"), stepName)).size(), 0);
        QVERIFY2(!lines.filter(QStringLiteral("INSERT on FlowScript failed: write refused: a transaction is open outside "
                                              "this nested event loop"))
                      .isEmpty(),
                 qPrintable(lines.join('\n')));
        QVERIFY(!lines.filter(QStringLiteral("addFlowScript: a database write was refused")).isEmpty());
        // Outside any scope the same command stores its step.
        const QJsonObject stored = TestSupport::postCommand(port, HttpCommand::ADD_FLOW_SCRIPT,
                                                            {{"flowId", "F1"}, {"name", stepName}});
        QCOMPARE(stored.value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(orm::fetchByQuery<FlowScript>(orm::Query().equals(QStringLiteral("name"), stepName)).size(), 1);
    }

    // A run report whose record the database refuses reports nothing: the
    // extension hears the failure, the start stays open, so the flow still
    // counts as running, and the queued series does not take the id that was
    // never stored for its run. From there the user's stop releases the flow,
    // or the next report that is stored is the run and its stop moves the
    // series on.
    void refusedRunReportLeavesTheStartOpen_data()
    {
        QTest::addColumn<bool>("userStops");
        QTest::newRow("then the user stops the flow") << true;
        QTest::newRow("then the extension reports again") << false;
    }

    void refusedRunReportLeavesTheStartOpen()
    {
        QFETCH(bool, userStops);
        TestSupport::RecordingOutsideChannel outside;
        QString flowId = userStops ? QStringLiteral("RS") : QStringLiteral("RR");
        VelmoraContext* context = startSheetRun(flowId);
        QVERIFY(context);
        QCOMPARE(outside.messages.size(), 1);
        FlowInstService runs;

        QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON FlowInst BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        const QByteArray refused = post(HttpCommand::ADD_FLOW_INST, {{"flowId", flowId}});
        QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse")));

        QCOMPARE(QString::fromUtf8(refused), QString::fromUtf8(WRITE_FAILED));
        QCOMPARE(runs.listRunningByFlowId(flowId).size(), 0);
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(flowId), context);
        QCOMPARE(context->runId, QString());
        QVERIFY(FlowRunState::instance()->isAwaitingReport(flowId));
        QVERIFY(runs.isFlowRunning(flowId));
        QVERIFY(runs.isUploadRun(flowId));

        if (userStops) {
            runs.stopByFlowId(flowId);
            QVERIFY(!runs.isFlowRunning(flowId));
            QCOMPARE(VelmoraContextMgr::getVelmoraContext(flowId), nullptr);
            // No record, so nothing the extension could be told to stop.
            QCOMPARE(outside.messages.size(), 1);
            return;
        }

        const QJsonObject reported = TestSupport::postCommand(port, HttpCommand::ADD_FLOW_INST, {{"flowId", flowId}});
        QCOMPARE(reported.value(QStringLiteral("code")).toInt(), 200);
        const QString runId = reported.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(storedStatus(runId), FlowStatusConst::RUNNING);
        QCOMPARE(context->runId, runId);
        QVERIFY(!FlowRunState::instance()->isAwaitingReport(flowId));

        const QJsonObject stopped = TestSupport::postCommand(port, HttpCommand::STOP_FLOW_INST, {{"flowInstId", runId}});
        QCOMPARE(stopped.value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(storedStatus(runId), FlowStatusConst::STOP);
        QCOMPARE(outside.messages.size(), 2);
        QCOMPARE(startedRow(outside.messages.at(1)), QStringLiteral("R2"));
        runs.stopByFlowId(flowId);
        QVERIFY(!runs.isFlowRunning(flowId));
    }

    // A run end reported again once the database takes writes: the record
    // is closed with the end first reported, and nothing else moves.
    void repeatedRunEndOnlyClosesTheRecord()
    {
        TestSupport::RecordingOutsideChannel outside;
        QString flowId = QStringLiteral("RE");
        VelmoraContext* context = startSheetRun(flowId);
        QVERIFY(context);
        const QJsonObject reported = TestSupport::postCommand(port, HttpCommand::ADD_FLOW_INST, {{"flowId", flowId}});
        const QString runId = reported.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toString();
        QVERIFY(!runId.isEmpty());

        QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON FlowInst BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        const QByteArray refused = post(HttpCommand::STOP_FLOW_INST, {{"flowInstId", runId}});
        QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse")));
        QCOMPARE(QString::fromUtf8(refused), QString::fromUtf8(WRITE_FAILED));
        QCOMPARE(outside.messages.size(), 2); // R2 started

        QSignalSpy changed(FlowRunState::instance(), &FlowRunState::changed);
        const QJsonObject again = TestSupport::postCommand(port, HttpCommand::STOP_FLOW_INST, {{"flowInstId", runId}});
        QCOMPARE(again.value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(storedStatus(runId), FlowStatusConst::STOP);
        QCOMPARE(outside.messages.size(), 2);
        QVERIFY(FlowRunState::instance()->isAwaitingReport(flowId)); // R2's start
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(flowId), context);
        QVERIFY(context->pendingParams.isEmpty());
        QCOMPARE(changed.size(), 1);
        FlowInst run;
        run.code = runId;
        QVERIFY(SQLiteHelper::get(run));
        QVERIFY(!run.end_date.isEmpty());

        // R2's run is the series' run; its end ends the series.
        const QJsonObject second = TestSupport::postCommand(port, HttpCommand::ADD_FLOW_INST, {{"flowId", flowId}});
        const QString secondId = second.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(context->runId, secondId);
        QCOMPARE(TestSupport::postCommand(port, HttpCommand::STOP_FLOW_INST, {{"flowInstId", secondId}})
                     .value(QStringLiteral("code"))
                     .toInt(),
                 200);
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(flowId), nullptr);
        QVERIFY(!FlowInstService().isFlowRunning(flowId));
    }

    // A run end whose closing of the record the database refuses: the
    // extension hears the failure, the series still moves on (the extension
    // has ended the run), and the record stays "running", so the flow counts
    // as running. The user's stop from the flow's tab keeps it so while the
    // database still refuses, and releases it once the record can be closed.
    void refusedRunCloseMovesTheSeriesOnAndTheUserReleasesTheFlow()
    {
        TestSupport::RecordingOutsideChannel outside;
        QString flowId = QStringLiteral("RC");
        VelmoraContext* context = startSheetRun(flowId);
        QVERIFY(context);
        FlowInstService runs;
        const QJsonObject reported = TestSupport::postCommand(port, HttpCommand::ADD_FLOW_INST, {{"flowId", flowId}});
        const QString runId = reported.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toString();
        QVERIFY(!runId.isEmpty());
        QCOMPARE(context->runId, runId);
        QSignalSpy tabsTold(HttpServer::getInstance(), &HttpServer::stopFlow);

        QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON FlowInst BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        const QByteArray refused = post(HttpCommand::STOP_FLOW_INST, {{"flowInstId", runId}});

        QCOMPARE(QString::fromUtf8(refused), QString::fromUtf8(WRITE_FAILED));
        QCOMPARE(outside.messages.size(), 2);
        QCOMPARE(startedRow(outside.messages.at(1)), QStringLiteral("R2"));
        QCOMPARE(context->pendingParams.size(), 0);
        QCOMPARE(tabsTold.size(), 1);
        QCOMPARE(storedStatus(runId), FlowStatusConst::RUNNING);
        QCOMPARE(runs.listRunningByFlowId(flowId).size(), 1);
        QVERIFY(runs.isFlowRunning(flowId));

        // The extension reports the same end again, refused or not: the
        // series moved on already, so no further row starts beside R2's run.
        QCOMPARE(QString::fromUtf8(post(HttpCommand::STOP_FLOW_INST, {{"flowInstId", runId}})),
                 QString::fromUtf8(WRITE_FAILED));
        QCOMPARE(outside.messages.size(), 2);
        QVERIFY(FlowRunState::instance()->isAwaitingReport(flowId));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(flowId), context);

        // The user's stop while the database still refuses: the record stays
        // open and the flow running (the tab says so and keeps its stop button).
        runs.stopByFlowId(flowId);
        QCOMPARE(storedStatus(runId), FlowStatusConst::RUNNING);
        QVERIFY(runs.isFlowRunning(flowId));
        QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse")));

        // Once it can be closed, the user's stop releases the flow.
        outside.clear();
        runs.stopByFlowId(flowId);
        QCOMPARE(storedStatus(runId), FlowStatusConst::STOP);
        QVERIFY(runs.listRunningByFlowId(flowId).isEmpty());
        QVERIFY(!runs.isFlowRunning(flowId));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(flowId), nullptr);
        QCOMPARE(outside.messages,
                 QStringList(QStringLiteral(R"({"cmd":"stopFlow","data":{"flowId":"RC","flowInstId":"%1","pageId":"RC"}})")
                                 .arg(runId)));
    }
};

QTEST_MAIN(TestRefusedWrites)
#include "tst_refusedwrites.moc"
