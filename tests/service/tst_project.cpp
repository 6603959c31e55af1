/*
 * Tests ProjectService against a real SQLite file in a temporary HOME; init opens a new numbered
 * database file for each test, so no test sees another's rows. A MessageAnswerer collects the
 * message-box requests the service makes, so tests can check their kind, title, text and whether
 * they block. The tests fall into three groups: saveTodoList turning delivered rows into to-do
 * projects named from the cells of taskName columns, saveToFile writing the rows as a JSON file
 * named after the flow and a time stamp, and sendToApi handing the rows to a recording outside
 * channel. The helpers addFlow and addTaskNameColumn store the rows these services read, and
 * allProjects reads every stored project directly.
 */
#include "RecordingOutsideChannel.h"
#include "TestSupport.h"

#include "model/Flow.h"
#include "model/Project.h"
#include "model/ProjectStatusConst.h"
#include "model/SQLiteHelper.h"
#include "model/ScriptParam.h"
#include "service/ProjectService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtTest>

namespace
{
// A cell of a delivered row; colIndex < 0 leaves the key out, as does a null
// scriptName.
QJsonObject cell(int colIndex, const QString& value, const QString& scriptName = QString())
{
    // Every cell has a value and the fixed code "c"; only colIndex and scriptName are optional.
    QJsonObject object{{QStringLiteral("value"), value}, {QStringLiteral("code"), QStringLiteral("c")}};
    // A negative colIndex leaves the key out, which lets a test check that a missing colIndex
    // counts as column 0.
    if (colIndex >= 0)
        object.insert(QStringLiteral("colIndex"), colIndex);
    // isNull rather than isEmpty: QString() leaves the key out, while an empty but non-null name
    // is still written.
    if (!scriptName.isNull())
        object.insert(QStringLiteral("scriptName"), scriptName);
    return object;
}
}

// To-do tasks from delivered rows, result files and the hand-over of results
// to be posted, against a real SQLite file in a temporary HOME. (The post
// itself is tested with the bridge, against a loopback peer.)
class TestProject : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::MessageAnswerer> answers;
    int dbCount = 0;

    // url and title are derived from the code so that tests can check the projects copy them from
    // the flow.
    dao::model::Flow addFlow(const QString& code, const QString& name)
    {
        dao::model::Flow flow;
        flow.code = code;
        flow.name = name;
        flow.system_url = QStringLiteral("http://biz/") + code;
        flow.system_title = QStringLiteral("业务系统");
        flow.browser_type = QStringLiteral("qax");
        orm::ignore(SQLiteHelper::add(flow), "asserted");
        return flow;
    }

    // Stores a ScriptParam with the given col_index text; by default its type is "taskName", which
    // marks it as a task-name head.
    void addTaskNameColumn(const QString& flowId, const QString& colIndex, const QString& type = QStringLiteral("taskName"))
    {
        // The counter is never reset, so parameter codes stay distinct across calls and tests.
        static int n = 0;
        ScriptParam param;
        param.code = QStringLiteral("p%1").arg(++n);
        param.flow_code = flowId;
        param.script_code = QStringLiteral("s");
        param.type = type;
        param.col_index = colIndex;
        QVERIFY(SQLiteHelper::add(param));
    }

    QList<Project> allProjects()
    {
        QList<Project> rows;
        orm::ignore(orm::fetchAll(rows), "asserted");
        return rows;
    }

private slots:
    // dbCount goes up on every test, so each test opens a database path (db1, db2, ...) that no
    // earlier test used.
    void init()
    {
        home.reset(new TestSupport::TempHome());
        answers.reset(new TestSupport::MessageAnswerer());
        SQLiteHelper::init(home->path() + QStringLiteral("/db%1/VelmoraDB.db").arg(++dbCount));
    }

    // The answerer is dropped before the home it was created alongside.
    void cleanup()
    {
        answers.reset();
        home.reset();
    }

    // ---- to-do tasks ------------------------------------------------------

    void taskNames_data()
    {
        QTest::addColumn<QStringList>("columns"); // col_index texts of the taskName heads
        QTest::addColumn<QJsonArray>("rows");
        QTest::addColumn<QStringList>("names");     // task names made, in order
        QTest::addColumn<QStringList>("flowNames"); // their flow_name

        // Heads are columns 3 and 1, but values join in the order the cells appear in the row: col
        // 1 "A", then col 3 "B", giving "A|B"; col 2 is no head. flow_name is the flow name, "_"
        // and the scriptName of the last head cell, 证件.
        QTest::newRow("two cells joined in cell order, suffix of the last")
            << QStringList{QStringLiteral("3"), QStringLiteral("1")}
            << QJsonArray{QJsonArray{cell(1, QStringLiteral("A"), QStringLiteral("姓名")), cell(2, QStringLiteral("x")),
                                     cell(3, QStringLiteral("B"), QStringLiteral("证件"))}}
            << QStringList{QStringLiteral("A|B")} << QStringList{QStringLiteral("采集_证件")};
        // An empty first value is dropped along with its separator, so the name is just "B".
        QTest::newRow("empty first value")
            << QStringList{QStringLiteral("1"), QStringLiteral("2")}
            << QJsonArray{QJsonArray{cell(1, QString()), cell(2, QStringLiteral("B"), QStringLiteral("s2"))}}
            << QStringList{QStringLiteral("B")} << QStringList{QStringLiteral("采集_s2")};
        // An empty last value keeps its separator, so the name is "A|".
        QTest::newRow("empty last value")
            << QStringList{QStringLiteral("1"), QStringLiteral("2")}
            << QJsonArray{QJsonArray{cell(1, QStringLiteral("A"), QStringLiteral("s1")), cell(2, QString(), QStringLiteral("s2"))}}
            << QStringList{QStringLiteral("A|")} << QStringList{QStringLiteral("采集_s2")};
        // col_index is matched as text, so "01" is not column 1 and no task is made.
        QTest::newRow("01 never matches column 1")
            << QStringList{QStringLiteral("01")} << QJsonArray{QJsonArray{cell(1, QStringLiteral("A"))}}
            << QStringList() << QStringList();
        QTest::newRow("missing colIndex is column 0")
            << QStringList{QStringLiteral("0")} << QJsonArray{QJsonArray{cell(-1, QStringLiteral("A"), QStringLiteral("n"))}}
            << QStringList{QStringLiteral("A")} << QStringList{QStringLiteral("采集_n")};
        // Without a scriptName, flow_name ends in the bare "_" after the flow name.
        QTest::newRow("no scriptName ends flow_name with _")
            << QStringList{QStringLiteral("1")} << QJsonArray{QJsonArray{cell(1, QStringLiteral("A"))}}
            << QStringList{QStringLiteral("A")} << QStringList{QStringLiteral("采集_")};
        // A null text and a text of one control character give no column, so the cell at 0 is not
        // used and only column 2 names the task.
        QTest::newRow("empty col_index texts are no columns")
            << QStringList{QString(), QString(QChar(0x0001)), QStringLiteral("2")}
            << QJsonArray{QJsonArray{cell(0, QStringLiteral("zero")), cell(2, QStringLiteral("two"))}}
            << QStringList{QStringLiteral("two")} << QStringList{QStringLiteral("采集_")};
        // A non-array row and a non-object cell are skipped, and a row with no head cell makes no
        // task; "kept" still comes from the third row.
        QTest::newRow("row without task-name cell, non-array row, non-object cell")
            << QStringList{QStringLiteral("1")}
            << QJsonArray{QJsonArray{cell(5, QStringLiteral("other"))}, QStringLiteral("text"),
                          QJsonArray{42, cell(1, QStringLiteral("kept"))}}
            << QStringList{QStringLiteral("kept")} << QStringList{QStringLiteral("采集_")};
        // A repeated name in one delivery makes one task, and tasks follow the order of first
        // appearance.
        QTest::newRow("same name twice in one delivery gives one task")
            << QStringList{QStringLiteral("1")}
            << QJsonArray{QJsonArray{cell(1, QStringLiteral("A"))}, QJsonArray{cell(1, QStringLiteral("B"))},
                          QJsonArray{cell(1, QStringLiteral("A"))}}
            << QStringList{QStringLiteral("A"), QStringLiteral("B")}
            << QStringList{QStringLiteral("采集_"), QStringLiteral("采集_")};
    }

    void taskNames()
    {
        QFETCH(QStringList, columns);
        QFETCH(QJsonArray, rows);
        QFETCH(QStringList, names);
        QFETCH(QStringList, flowNames);

        const dao::model::Flow flow = addFlow(QStringLiteral("F1"), QStringLiteral("采集"));
        // A head of another type, so every case also has a ScriptParam that is not a task-name
        // head.
        addTaskNameColumn(flow.code, QStringLiteral("9"), QStringLiteral("other")); // not a task-name head
        for (const QString& column : columns)
            addTaskNameColumn(flow.code, column);

        const QList<Project> created = ProjectService().saveTodoList(flow.code, rows);
        QStringList createdNames, createdFlowNames;
        for (const Project& p : created) {
            createdNames << p.name;
            createdFlowNames << p.flow_name;
        }
        QCOMPARE(createdNames, names);
        QCOMPARE(createdFlowNames, flowNames);
        // No message box is asked for when the flow has task-name heads.
        QVERIFY(answers->requests.isEmpty());

        // What was stored is what was returned, filled from the flow.
        const QList<Project> stored = allProjects();
        QCOMPARE(stored.size(), names.size());
        for (int i = 0; i < stored.size(); ++i) {
            QCOMPARE(stored[i].code, created[i].code);
            QCOMPARE(stored[i].code.size(), 32);
            QCOMPARE(stored[i].name, names[i]);
            QCOMPARE(stored[i].type, ProjectStatusConst::TODO);
            QCOMPARE(stored[i].flow_id, flow.code);
            QCOMPARE(stored[i].url, flow.system_url);
            QCOMPARE(stored[i].system_title, flow.system_title);
            QCOMPARE(stored[i].browser_type, flow.browser_type);
            QVERIFY(stored[i].description.isNull());
            QVERIFY(stored[i].applyer.isNull());
            QVERIFY(stored[i].send_status.isNull());
            QVERIFY(!stored[i].create_date.isEmpty());
        }
    }

    void existingTaskOfEitherStatusBlocksANewOne_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("todo") << ProjectStatusConst::TODO;
        QTest::newRow("completed") << ProjectStatusConst::COMPLETED;
    }

    void existingTaskOfEitherStatusBlocksANewOne()
    {
        QFETCH(QString, status);
        const dao::model::Flow flow = addFlow(QStringLiteral("F1"), QStringLiteral("采集"));
        addTaskNameColumn(flow.code, QStringLiteral("1"));
        // The old task is made directly and its status then changed, so both statuses are checked
        // as blockers.
        Project old = ProjectService().saveToDo(QStringLiteral("A"), flow, QStringLiteral("s"));
        old.type = status;
        QVERIFY(SQLiteHelper::update(old));
        // The same name under another flow does not count.
        ProjectService().saveToDo(QStringLiteral("B"), addFlow(QStringLiteral("F2"), QStringLiteral("其他")), QString());

        const QJsonArray rows{QJsonArray{cell(1, QStringLiteral("A"))}, QJsonArray{cell(1, QStringLiteral("B"))}};
        const QList<Project> created = ProjectService().saveTodoList(flow.code, rows);
        // A already exists under F1, so only B is created; the three rows are the old A, B under
        // F2 and the new B.
        QCOMPARE(created.size(), 1);
        QCOMPARE(created[0].name, QStringLiteral("B"));
        QCOMPARE(allProjects().size(), 3);
    }

    void flowWithoutTaskNameColumnsWarns()
    {
        addFlow(QStringLiteral("F1"), QStringLiteral("采集"));
        const QJsonArray rows{QJsonArray{cell(1, QStringLiteral("A"))}};
        QVERIFY(ProjectService().saveTodoList(QStringLiteral("F1"), rows).isEmpty());
        // A flow without task-name heads gets one non-blocking warning that names it, and nothing
        // is created.
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests[0].kind, MessagePresenter::Kind::Warning);
        QCOMPARE(answers->requests[0].title, QStringLiteral("警告"));
        QCOMPARE(answers->requests[0].text, QStringLiteral("流程'采集'未设置任务名称"));
        QVERIFY(!answers->requests[0].blocking); // nobody has to close it first

        // An unknown flow: empty name in the box.
        QVERIFY(ProjectService().saveTodoList(QStringLiteral("nope"), rows).isEmpty());
        QCOMPARE(answers->requests.last().text, QStringLiteral("流程''未设置任务名称"));
        QVERIFY(allProjects().isEmpty());
    }

    void unknownFlowStillMakesTasks()
    {
        // Only a head is stored for "ghost" and no Flow row, so tasks are still made, with
        // flow_name "_s" and an empty url.
        addTaskNameColumn(QStringLiteral("ghost"), QStringLiteral("1"));
        const QList<Project> created =
            ProjectService().saveTodoList(QStringLiteral("ghost"), QJsonArray{QJsonArray{cell(1, QStringLiteral("A"), QStringLiteral("s"))}});
        QCOMPARE(created.size(), 1);
        QCOMPARE(created[0].flow_id, QStringLiteral("ghost"));
        QCOMPARE(created[0].flow_name, QStringLiteral("_s"));
        QVERIFY(created[0].url.isEmpty());
    }

    void emptyDeliveryDoesNothing()
    {
        addFlow(QStringLiteral("F1"), QStringLiteral("采集")); // no task-name heads, yet no box
        // An empty delivery returns before the head check, so no warning appears even though F1
        // has no heads.
        QVERIFY(ProjectService().saveTodoList(QStringLiteral("F1"), QJsonArray()).isEmpty());
        QVERIFY(answers->requests.isEmpty());
    }

    void search()
    {
        const dao::model::Flow a = addFlow(QStringLiteral("F1"), QStringLiteral("户籍采集"));
        const dao::model::Flow b = addFlow(QStringLiteral("F2"), QStringLiteral("车辆"));
        ProjectService service;
        service.saveToDo(QStringLiteral("Zhang San"), a, QStringLiteral("x"));
        service.saveToDo(QStringLiteral("li si"), b, QStringLiteral("y"));
        Project done = service.saveToDo(QStringLiteral("wang"), a, QStringLiteral("z"));
        done.type = ProjectStatusConst::COMPLETED;
        QVERIFY(SQLiteHelper::update(done));

        auto names = [&](const QString& type, const QString& name, const QString& flowName) {
            QStringList out;
            for (const Project& p : service.searchByTypeAndNameAndFlowName(type, name, flowName))
                out << p.name;
            return out;
        };
        QCOMPARE(names(ProjectStatusConst::TODO, QString(), QString()),
                 (QStringList{QStringLiteral("Zhang San"), QStringLiteral("li si")}));
        // "zhang" matches "Zhang San", so name matching here ignores letter case.
        QCOMPARE(names(ProjectStatusConst::TODO, QStringLiteral("zhang"), QString()), QStringList{QStringLiteral("Zhang San")});
        QCOMPARE(names(ProjectStatusConst::TODO, QString(), QStringLiteral("车辆")), QStringList{QStringLiteral("li si")});
        // The name and flow-name filters must both match, and "San" is not under 车辆.
        QCOMPARE(names(ProjectStatusConst::TODO, QStringLiteral("San"), QStringLiteral("车辆")), QStringList());
        QCOMPARE(names(ProjectStatusConst::COMPLETED, QString(), QString()), QStringList{QStringLiteral("wang")});
        // Text that looks like SQL is only a value.
        QCOMPARE(names(ProjectStatusConst::TODO, QStringLiteral("' OR 1=1 --"), QString()), QStringList());
    }

    // ---- result files ----------------------------------------------------------

    void fileHoldsTheRowsAsIndentedJson()
    {
        addFlow(QStringLiteral("F1"), QStringLiteral("户籍采集"));
        const QString folder = home->path() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(folder));
        QString flowId = QStringLiteral("F1");
        QString storage = folder;
        QJsonArray rows{QJsonArray{cell(1, QStringLiteral("张三"), QStringLiteral("姓名"))}, QJsonArray()};

        // The file is named after the flow's name rather than its code, and its content is exactly
        // the indented JSON of the rows, including the empty row.
        const QString path = ProjectService().saveToFile(flowId, storage, rows);
        QVERIFY(answers->requests.isEmpty());
        QCOMPARE(QFileInfo(path).absolutePath(), folder);
        const QString name = QFileInfo(path).fileName();
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^户籍采集_\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\.json$)")).match(name).hasMatch(),
                 qPrintable(name));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QCOMPARE(content, QJsonDocument(rows).toJson(QJsonDocument::Indented));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left behind
    }

    void fileNameStaysInsideTheFolder_data()
    {
        QTest::addColumn<QString>("flowName");
        QTest::addColumn<QString>("prefix");
        // Each slash, backslash, NUL and leading dot becomes "_", while inner dots stay; so
        // "../../etc/x" gives "___.._etc_x_", whose last "_" separates the name from the time.
        QTest::newRow("slashes") << QStringLiteral("../../etc/x") << QStringLiteral("___.._etc_x_");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a_b_");
        QTest::newRow("leading dots") << QStringLiteral("..hidden") << QStringLiteral("__hidden_");
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QStringLiteral("a_b_");
        QTest::newRow("dots inside stay") << QStringLiteral("v1.2") << QStringLiteral("v1.2_");
    }

    void fileNameStaysInsideTheFolder()
    {
        QFETCH(QString, flowName);
        QFETCH(QString, prefix);
        addFlow(QStringLiteral("F1"), flowName);
        const QString folder = home->path() + QStringLiteral("/a/b/out");
        QVERIFY(QDir().mkpath(folder));
        QString flowId = QStringLiteral("F1");
        QString storage = folder;
        QJsonArray rows{QJsonArray{}};
        const QString path = ProjectService().saveToFile(flowId, storage, rows);
        QVERIFY(!path.isEmpty());
        QCOMPARE(QFileInfo(path).absolutePath(), folder);
        QVERIFY2(QFileInfo(path).fileName().startsWith(prefix), qPrintable(path));
        QVERIFY(QFile::exists(path));
    }

    void unusableFolderWarns_data()
    {
        QTest::addColumn<QString>("storage"); // relative to HOME when it starts with "~"
        QTest::newRow("missing") << QStringLiteral("~/nowhere");
        QTest::newRow("empty") << QString();
        QTest::newRow("relative") << QStringLiteral(".");
        QTest::newRow("a file") << QStringLiteral("~/plain.txt");
    }

    void unusableFolderWarns()
    {
        QFETCH(QString, storage);
        // "~" is replaced by the temporary HOME path before the call.
        storage.replace(QLatin1Char('~'), home->path());
        QFile plain(home->path() + QStringLiteral("/plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        addFlow(QStringLiteral("F1"), QStringLiteral("采集"));
        QString flowId = QStringLiteral("F1");
        QJsonArray rows{QJsonArray{}};
        // Every case returns an empty path and one non-blocking warning that quotes the storage
        // text as given, including "." and the empty text.
        QCOMPARE(ProjectService().saveToFile(flowId, storage, rows), QString());
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests[0].title, QStringLiteral("警告"));
        QCOMPARE(answers->requests[0].text, QStringLiteral("存储路径不存在：") + storage);
        QVERIFY(!answers->requests[0].blocking);
    }

    void unwritableFolderWarnsWithThePath()
    {
        addFlow(QStringLiteral("F1"), QStringLiteral("采集"));
        const QString folder = home->path() + QStringLiteral("/ro");
        QVERIFY(QDir().mkpath(folder));
        QString flowId = QStringLiteral("F1");
        QString storage = folder;
        QJsonArray rows{QJsonArray{}};
        {
            // The folder is unwritable only inside this scope; the save fails and the folder stays
            // empty.
            TestSupport::Unwritable unwritable(folder);
            QVERIFY2(unwritable.error().isEmpty(), qPrintable(unwritable.error()));
            QCOMPARE(ProjectService().saveToFile(flowId, storage, rows), QString());
        }
        QVERIFY(QDir(folder).isEmpty());
        QCOMPARE(answers->requests.size(), 1);
        // The warning names a path inside the folder rather than the folder itself.
        QVERIFY(answers->requests[0].text.startsWith(QStringLiteral("存储路径不存在：") + folder + QLatin1Char('/')));
    }

    // Two deliveries within one millisecond (the time given), and a file of
    // that name made by someone else: no file is replaced, each delivery
    // keeps all its rows under a counted name.
    void sameMillisecondKeepsEveryFile()
    {
        addFlow(QStringLiteral("F1"), QStringLiteral("户籍采集"));
        const QString folder = home->path() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(folder));
        // The time is passed in, so all three saves share one stamp.
        const QString time = QStringLiteral("2024-05-06 07:08:09.123");
        const QString base = folder + QStringLiteral("/户籍采集_") + time;

        QStringList paths;
        QList<QJsonArray> deliveries;
        for (int i = 0; i < 3; ++i) {
            const QJsonArray rows{QJsonArray{cell(1, QStringLiteral("行%1").arg(i), QStringLiteral("姓名"))},
                                  QJsonArray{cell(2, QString::number(i))}};
            deliveries << rows;
            paths << ProjectService().saveToFile(QStringLiteral("F1"), folder, rows, time);
        }
        // The first file has no counter, and later ones count from _2.
        QCOMPARE(paths, QStringList({base + QStringLiteral(".json"), base + QStringLiteral("_2.json"),
                                     base + QStringLiteral("_3.json")}));
        for (int i = 0; i < 3; ++i) {
            QFile file(paths[i]);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QJsonDocument(deliveries[i]).toJson(QJsonDocument::Indented));
        }

        // "_4" taken by another program: the next delivery gets "_5".
        QFile foreign(base + QStringLiteral("_4.json"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("keep me");
        foreign.close();
        // The existing _4 is skipped and left untouched, so the next delivery gets _5.
        QCOMPARE(ProjectService().saveToFile(QStringLiteral("F1"), folder, deliveries[0], time),
                 base + QStringLiteral("_5.json"));
        QVERIFY(foreign.open(QIODevice::ReadOnly));
        QCOMPARE(foreign.readAll(), QByteArray("keep me"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 5); // no temporary left behind
        QVERIFY(answers->requests.isEmpty());
    }

    // ---- the post -----------------------------------------------------------

    // The rows go to the background delivery as compact JSON; nothing waits.
    void postIsHandedOverAtOnce()
    {
        // The local recorder keeps what the service hands to the outside: one post with the
        // address and the compact text that sendToApi also returns, and no messages for the
        // extension.
        TestSupport::RecordingOutsideChannel outside;
        QString address = QStringLiteral("http://127.0.0.1:9/in");
        QJsonArray rows{QJsonArray{cell(1, QStringLiteral("张三"))}};
        const QString text = ProjectService().sendToApi(address, rows);
        QCOMPARE(text, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
        QCOMPARE(outside.posts.size(), 1);
        QCOMPARE(outside.posts[0].first, address);
        QCOMPARE(outside.posts[0].second, text);
        QVERIFY(outside.messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
