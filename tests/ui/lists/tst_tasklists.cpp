// The to-do and completed task tabs, driven through their widgets against a
// real SQLite file in a temporary HOME; work items arrive the way a collect
// flow delivers them, as "sendTodoList" on the command port.

#include "ExtensionClient.h"
#include "RowButtons.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include "bridge/HttpCommandNames.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "model/Flow.h"
#include "model/Project.h"
#include "model/ProjectStatusConst.h"
#include "model/SQLiteHelper.h"
#include "model/ScriptParam.h"
#include "ui/lists/CompTaskForm.h"
#include "ui/lists/TodoTaskForm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

#include <memory>
#include <type_traits>

// Drives the to-do and completed task pages through child widgets found by object name. Each test
// function gets a new temporary home and a new SQLite file, set up in init and closed in cleanup.
// Helpers add Project rows through SQLiteHelper, read rows back and run raw SQL that changes,
// deletes or blocks rows behind a page's back. The row buttons and check boxes are drawn, not
// widgets, so clicks and key presses reach them through RowButtons at computed positions.
// MessageAnswerer collects the message boxes a page asks for, so tests can count warnings and read
// their text.
class TestTaskLists : public QObject
{
    Q_OBJECT

private:
    // Reset in init and released last in cleanup, after the database connection is closed, so the
    // file is never open while its directory goes away.
    std::unique_ptr<TestSupport::TempHome> home;
    // Holds the message box requests a page makes, with kind and text; an empty list means no box
    // was asked for.
    std::unique_ptr<TestSupport::MessageAnswerer> answers;
    // Incremented in init so each test function opens its own file, e.g. the third test opens
    // db3/VelmoraDB.db under its home.
    int dbCount = 0;

    // The create date takes its day from the code's last character, so "P1" gives "2024-05-01
    // 09:00:00.000" and "A0" gives day 00. The type defaults to the to-do status and the send
    // status to an empty string.
    static Project addProject(const QString& code, const QString& name, const QString& flowName,
                              const QString& type = ProjectStatusConst::TODO, const QString& sendStatus = QString())
    {
        Project p;
        p.code = code;
        p.name = name;
        p.flow_name = flowName;
        p.system_title = QStringLiteral("户籍系统");
        p.create_date = QStringLiteral("2024-05-0%1 09:00:00.000").arg(code.right(1));
        p.type = type;
        p.send_status = sendStatus;
        // QVERIFY returns from the enclosing function on failure, so it sits in a lambda returning
        // void; the failure is recorded, and addProject still returns p.
        [&] { QVERIFY(SQLiteHelper::add(p)); }();
        return p;
    }

    // Tests use an empty code as proof that the row is no longer in the database.
    static Project stored(const QString& code)
    {
        Project p;
        p.code = code;
        if (!SQLiteHelper::get(p))
            p.code.clear();
        return p;
    }

    // Runs on the orm connection to change rows without the pages knowing; on failure the SQL text
    // is reported.
    static void exec(const QString& sql)
    {
        QSqlQuery q(orm::Database::connection());
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }

    // A missing item reads as an empty string, so the list always has rowCount entries, in row
    // order.
    static QStringList column(QTableWidget* t, int column)
    {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r)
            out << (t->item(r, column) ? t->item(r, column)->text() : QString());
        return out;
    }

    template <class Page>
    static QTableWidget* table(Page* page)
    {
        // The "template" keyword is needed because Page is a dependent type; the to-do page's
        // table is tableWidget_wait, and any other page's is tableWidget_finish.
        return page->template findChild<QTableWidget*>(std::is_same<Page, TodoTaskForm>::value
                                                           ? QStringLiteral("tableWidget_wait")
                                                           : QStringLiteral("tableWidget_finish"));
    }

    template <class Page>
    static void click(Page* page, const QString& button)
    {
        // Looks up the button by object name on each call, so a renamed button reaches mouseClick
        // as null.
        QTest::mouseClick(page->template findChild<QPushButton*>(button), Qt::LeftButton);
    }

    // A click on a row's drawn finish button.
    static bool finish(TodoTaskForm* page, int row)
    {
        // Tests wrap this in QVERIFY, so a false result from RowButtons fails the test before the
        // outcome is checked.
        return RowButtons::click(table(page), row, QStringLiteral("pushButtonFinish"));
    }

    // Ticks or unticks a row's check box by a click on its drawn box.
    static void tick(QTableWidget* t, int row) { RowButtons::toggle(t, row, 0); }

private slots:
    // Runs before every test function, so no rows, servers' handlers aside, or message requests
    // carry over from an earlier test.
    void init()
    {
        home.reset(new TestSupport::TempHome());
        answers.reset(new TestSupport::MessageAnswerer());
        // Must follow the home reset, since the database path lies inside the new home.
        SQLiteHelper::init(home->path() + QStringLiteral("/db%1/VelmoraDB.db").arg(++dbCount));
    }

    // The order matters: objects deleted later are destroyed first, so none touches the database
    // afterwards; then the connection closes before the home directory is removed.
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        orm::Database::closeConnection();
        answers.reset();
        home.reset();
    }

    // Delivered by the extension: listed after "刷新", not before.
    void deliveredTasksAppearAfterRefresh()
    {
        dao::model::Flow flow;
        flow.code = QStringLiteral("F");
        flow.name = QStringLiteral("户籍采集");
        flow.type = QStringLiteral("collect");
        flow.storage_mode = QStringLiteral("todoList");
        flow.system_title = QStringLiteral("户籍系统");
        QVERIFY(SQLiteHelper::add(flow));
        ScriptParam head;
        head.code = QStringLiteral("H");
        head.flow_code = QStringLiteral("F");
        head.type = QStringLiteral("taskName");
        head.col_index = QStringLiteral("1");
        QVERIFY(SQLiteHelper::add(head));

        // The page is shown before anything is delivered, so its first fill finds no rows.
        TodoTaskForm todo;
        todo.resize(1166, 573);
        todo.show();
        QCOMPARE(table(&todo)->rowCount(), 0);
        QCOMPARE(todo.findChild<QLabel*>(QStringLiteral("label_todoCount"))->text(), QStringLiteral("共0条数据"));

        // The server runs on a free port only for the one request and is stopped right after it,
        // so the port is not held into later tests.
        const quint16 port = TestSupport::freeTcpPort();
        HttpCommandTable::registerAll(*HttpServer::getInstance());
        HttpServer::getInstance()->start(port);
        // Two rows, each with one cell at colIndex 1. The expected task name column joins the flow
        // name and scriptName with "_", giving 户籍采集_姓名.
        const QJsonArray rows{
            QJsonArray{QJsonObject{{"colIndex", 1}, {"value", QStringLiteral("张三")}, {"scriptName", QStringLiteral("姓名")}}},
            QJsonArray{QJsonObject{{"colIndex", 1}, {"value", QStringLiteral("李四")}, {"scriptName", QStringLiteral("姓名")}}}};
        const QByteArray body = QJsonDocument(QJsonObject{{"flowId", "F"}, {"data", rows}, {"storageMode", "todoList"}})
                                    .toJson(QJsonDocument::Compact);
        const QByteArray reply = TestSupport::postCommandRaw(port, HttpCommand::SEND_TODO_LIST, body);
        HttpServer::getInstance()->stop();
        // Checked after stop so the server is down even when this fails; the raw reply is shown as
        // the failure message.
        QVERIFY2(reply.contains("\"code\":200"), reply.constData());

        // The delivery wrote rows, but the open page keeps its old fill until a refresh.
        QCOMPARE(table(&todo)->rowCount(), 0); // no refill by itself
        click(&todo, QStringLiteral("pushButton_wait_refresh"));
        // Column 2 holds the delivered values, column 3 the joined name and column 4 the flow's
        // system title.
        QCOMPARE(column(table(&todo), 2), (QStringList{"张三", "李四"}));
        QCOMPARE(column(table(&todo), 3), (QStringList{"户籍采集_姓名", "户籍采集_姓名"}));
        QCOMPARE(column(table(&todo), 4), (QStringList{"户籍系统", "户籍系统"}));
        QCOMPARE(todo.findChild<QLabel*>(QStringLiteral("label_todoCount"))->text(), QStringLiteral("共2条数据"));
        TestSupport::saveScreenshot(&todo, QStringLiteral("todo-tasks"));
    }

    // Each edit filters the column the other label names; the to-do tab trims
    // its texts, the completed tab takes them as typed.
    void crosswiseFilters_data()
    {
        // The edits are passed as typed, so trimming is the page's own doing.
        QTest::addColumn<QString>("labelledWorkItem"); // edit labelled "工作项名称："
        QTest::addColumn<QString>("labelledTask");     // edit labelled "任务名称："
        QTest::addColumn<QStringList>("todoNames");
        QTest::addColumn<QStringList>("compNames");

        QTest::newRow("none") << "" << "" << QStringList{"张三", "李四", "王五"} << QStringList{"张三", "李四", "王五"};
        // Filters by flow_name: "户籍" is in 户籍采集_姓名, held by 张三 and 李四, and not in 车辆 采集.
        QTest::newRow("work-item edit filters flow_name")
            << "户籍" << "" << QStringList{"张三", "李四"} << QStringList{"张三", "李四"};
        QTest::newRow("task edit filters name") << "" << "李" << QStringList{"李四"} << QStringList{"李四"};
        // Both filters apply together: "户籍" leaves 张三 and 李四, and "三" then leaves 张三.
        QTest::newRow("both") << "户籍" << "三" << QStringList{"张三"} << QStringList{"张三"};
        // The to-do tab trims both texts to empty and lists all three. On the completed tab, two
        // blanks appear in no flow_name (车辆 采集 has one) and one blank in no name, so nothing is
        // listed.
        QTest::newRow("blanks only") << "  " << " " << QStringList{"张三", "李四", "王五"} << QStringList{};
        // Trimmed to "户籍" on the to-do tab; taken literally, " 户籍" appears in no flow_name.
        QTest::newRow("leading blank") << " 户籍" << "" << QStringList{"张三", "李四"} << QStringList{};
        QTest::newRow("no match") << "公安" << "" << QStringList{} << QStringList{};
    }

    void crosswiseFilters()
    {
        QFETCH(QString, labelledWorkItem);
        QFETCH(QString, labelledTask);
        QFETCH(QStringList, todoNames);
        QFETCH(QStringList, compNames);

        // Each name is stored twice, under the to-do status (codes ending 0) and the completed
        // status (codes ending 1), so each page has its own three rows to filter.
        const QStringList status{ProjectStatusConst::TODO, ProjectStatusConst::COMPLETED};
        for (int s = 0; s < 2; ++s) {
            addProject(QStringLiteral("A%1").arg(s), QStringLiteral("张三"), QStringLiteral("户籍采集_姓名"), status[s]);
            addProject(QStringLiteral("B%1").arg(s), QStringLiteral("李四"), QStringLiteral("户籍采集_姓名"), status[s]);
            // The inner blank in this flow_name is what tells trimmed blank filters from literal
            // ones.
            addProject(QStringLiteral("C%1").arg(s), QStringLiteral("王五"), QStringLiteral("车辆 采集"), status[s]);
        }
        // A name containing the task text in flow_name only, and vice versa.
        TodoTaskForm todo;
        CompTaskForm comp;
        todo.findChild<QLineEdit*>(QStringLiteral("lineEdit_wait_flowName"))->setText(labelledWorkItem);
        todo.findChild<QLineEdit*>(QStringLiteral("lineEdit_wait_taskName"))->setText(labelledTask);
        comp.findChild<QLineEdit*>(QStringLiteral("lineEdit_comp_flowName"))->setText(labelledWorkItem);
        comp.findChild<QLineEdit*>(QStringLiteral("lineEdit_comp_taskName"))->setText(labelledTask);
        // Each page is refilled by its own refresh button after both edits hold their texts.
        click(&todo, QStringLiteral("pushButton_wait_refresh"));
        click(&comp, QStringLiteral("pushButton_comp_refresh"));
        QCOMPARE(column(table(&todo), 2), todoNames);
        QCOMPARE(column(table(&comp), 2), compNames);
        // The count label follows the filtered rows, e.g. 共1条数据 for the "both" row.
        QCOMPARE(todo.findChild<QLabel*>(QStringLiteral("label_todoCount"))->text(),
                 QStringLiteral("共%1条数据").arg(todoNames.size()));
        QCOMPARE(comp.findChild<QLabel*>(QStringLiteral("label_compCount"))->text(),
                 QStringLiteral("共%1条数据").arg(compNames.size()));
    }

    void columnsAndPushStatus()
    {
        // Send statuses 0 to 3 and an empty one, so each case of the hidden status column is seen.
        addProject(QStringLiteral("P1"), QStringLiteral("a"), QStringLiteral("f"), ProjectStatusConst::TODO, QStringLiteral("0"));
        addProject(QStringLiteral("P2"), QStringLiteral("b"), QStringLiteral("f"), ProjectStatusConst::TODO, QStringLiteral("1"));
        addProject(QStringLiteral("P3"), QStringLiteral("c"), QStringLiteral("f"), ProjectStatusConst::TODO, QStringLiteral("2"));
        addProject(QStringLiteral("P4"), QStringLiteral("d"), QStringLiteral("f"), ProjectStatusConst::TODO, QStringLiteral("3"));
        addProject(QStringLiteral("P5"), QStringLiteral("e"), QStringLiteral("f"), ProjectStatusConst::TODO, QString());
        TodoTaskForm todo;
        QTableWidget* t = table(&todo);
        // The to-do table has eight columns; the completed one, checked below, has seven.
        QCOMPARE(t->columnCount(), 8);
        QCOMPARE(t->horizontalHeaderItem(2)->text(), QStringLiteral("工作项名称"));
        QCOMPARE(t->horizontalHeaderItem(3)->text(), QStringLiteral("任务名称"));
        QVERIFY(t->isColumnHidden(6));
        // Column 1 numbers rows from 1 in order and does not show the code.
        QCOMPARE(column(t, 1), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(column(t, 5).first(), QStringLiteral("2024-05-01 09:00:00.000"));
        // 0, 1 and 2 show their texts; 3 and the empty status both leave the cell empty.
        QCOMPARE(column(t, 6), (QStringList{"不需要推送", "未推送", "已推送", "", ""}));
        // The button named "pushButton" exists on the page but is not visible within it.
        QVERIFY(!todo.findChild<QPushButton*>(QStringLiteral("pushButton"))->isVisibleTo(&todo));

        CompTaskForm comp; // not read until its first refill
        // Its table already has its columns while it still has no rows.
        QCOMPARE(table(&comp)->rowCount(), 0);
        QCOMPARE(table(&comp)->columnCount(), 7);
        QVERIFY(table(&comp)->isColumnHidden(6));
    }

    // Finishing writes the status only: a column changed since the list was
    // read keeps its stored value.
    void finishChangesOnlyStatus()
    {
        // All three rows use the default to-do status.
        addProject(QStringLiteral("P1"), QStringLiteral("张三"), QStringLiteral("户籍采集_姓名"));
        addProject(QStringLiteral("P2"), QStringLiteral("李四"), QStringLiteral("户籍采集_姓名"));
        addProject(QStringLiteral("P3"), QStringLiteral("王五"), QStringLiteral("户籍采集_姓名"));
        TodoTaskForm todo;
        todo.show();
        // Built before the finishes but filled only at the end, so it reads what the finishes
        // stored.
        CompTaskForm comp;

        // Changed by someone else after the fill.
        exec(QStringLiteral("UPDATE Project SET send_status = '2', description = '已推送过' WHERE code = 'P2'"));

        // Row 1 is P2, since rows are listed in insertion order; the rows left are then numbered 1
        // and 2.
        QVERIFY(finish(&todo, 1));
        QCOMPARE(column(table(&todo), 1), (QStringList{"1", "2"}));
        QCOMPARE(column(table(&todo), 2), (QStringList{"张三", "王五"}));
        // The status changed, while send_status and description keep what the UPDATE wrote after
        // the fill, so the finish did not write the cached row back.
        const Project p2 = stored(QStringLiteral("P2"));
        QCOMPARE(p2.type, ProjectStatusConst::COMPLETED);
        QCOMPARE(p2.send_status, QStringLiteral("2"));
        QCOMPARE(p2.description, QStringLiteral("已推送过"));
        QCOMPARE(p2.name, QStringLiteral("李四"));
        QCOMPARE(stored(QStringLiteral("P1")).type, ProjectStatusConst::TODO);

        // Finishing a work item deleted elsewhere does not bring it back.
        exec(QStringLiteral("DELETE FROM Project WHERE code = 'P3'"));
        // Row 1 is now P3, already deleted; the finish still takes out the row and does not insert
        // P3 again.
        QVERIFY(finish(&todo, 1));
        QVERIFY(stored(QStringLiteral("P3")).code.isEmpty());
        QCOMPARE(column(table(&todo), 2), QStringList{"张三"});

        // Only P2 was completed, since P1 stays to-do and P3 is gone.
        comp.refreshTabContent();
        QCOMPARE(column(table(&comp), 2), QStringList{"李四"});
    }

    // A finish the database refuses is said in a box; the list then shows
    // what is stored (here also a work item deleted meanwhile is gone).
    void refusedFinishIsSaid()
    {
        addProject(QStringLiteral("P1"), QStringLiteral("张三"), QStringLiteral("f"));
        addProject(QStringLiteral("P2"), QStringLiteral("李四"), QStringLiteral("f"));
        addProject(QStringLiteral("P3"), QStringLiteral("王五"), QStringLiteral("f"));
        TodoTaskForm todo;
        todo.show();
        // Aborts every UPDATE on Project, so the status write of any finish fails.
        exec(QStringLiteral("CREATE TRIGGER keep_todo BEFORE UPDATE ON Project "
                            "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        // Removed behind the page, so the refill after the failure can show that it reread the
        // table.
        exec(QStringLiteral("DELETE FROM Project WHERE code = 'P3'"));

        QVERIFY(finish(&todo, 1));
        // Exactly one box, a warning with the text 保存失败.
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.at(0).kind, MessagePresenter::Kind::Warning);
        QCOMPARE(answers->requests.at(0).text, QStringLiteral("保存失败"));
        QCOMPARE(stored(QStringLiteral("P2")).type, ProjectStatusConst::TODO);
        // The refilled list has P1 and P2, numbered again from 1, and P3 is gone.
        QCOMPARE(column(table(&todo), 1), (QStringList{"1", "2"}));
        QCOMPARE(column(table(&todo), 2), (QStringList{"张三", "李四"}));
        QCOMPARE(todo.findChild<QLabel*>(QStringLiteral("label_todoCount"))->text(), QStringLiteral("共2条数据"));
    }

    // A finish takes out its own row only: the rows around it are the same
    // cells as before (numbered anew), the ticks go as after a refill.
    void finishTakesOutOneRow()
    {
        for (int i = 1; i <= 4; ++i)
            addProject(QStringLiteral("P%1").arg(i), QStringLiteral("任务%1").arg(i), QStringLiteral("流程"));
        TodoTaskForm todo;
        todo.show();
        QTableWidget* t = table(&todo);
        // Item pointers taken before the finish; if they are equal afterwards, the remaining rows
        // were moved rather than rebuilt.
        QTableWidgetItem* above = t->item(0, 2);
        QTableWidgetItem* below = t->item(2, 2);
        // Ticks P4's row so the test can check that the finish clears ticks.
        tick(t, 3);
        QCOMPARE(t->item(3, 0)->checkState(), Qt::Checked);

        QVERIFY(finish(&todo, 1));
        QCOMPARE(stored(QStringLiteral("P2")).type, ProjectStatusConst::COMPLETED);
        // The row above is the same item, and P3's item has moved up from row 2 to row 1.
        QCOMPARE(t->item(0, 2), above);
        QCOMPARE(t->item(1, 2), below);
        QCOMPARE(column(t, 1), (QStringList{"1", "2", "3"}));
        QCOMPARE(column(t, 2), (QStringList{"任务1", "任务3", "任务4"}));
        // P4, now in row 2, has lost its tick.
        QCOMPARE(t->item(2, 0)->checkState(), Qt::Unchecked);
        QCOMPARE(todo.findChild<QLabel*>(QStringLiteral("label_todoCount"))->text(), QStringLiteral("共3条数据"));
        // A successful finish raises no message box.
        QVERIFY(answers->requests.isEmpty());
    }

    // The finish button of a row runs that row's finish, clicked where it is
    // drawn or pressed by key (its cell current, Space or Return); the detail
    // button is never drawn and takes no room.
    void finishByClickOrKey_data()
    {
        // A nonzero value is the key pressed on the finish button with its cell current; zero
        // means a mouse click.
        QTest::addColumn<int>("key"); // 0: a click
        QTest::newRow("click") << 0;
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
    }

    void finishByClickOrKey()
    {
        QFETCH(int, key);
        for (int i = 1; i <= 3; ++i)
            addProject(QStringLiteral("P%1").arg(i), QStringLiteral("任务%1").arg(i), QStringLiteral("流程"));
        TodoTaskForm todo;
        // A fixed size so the action column has a known width to measure.
        todo.resize(1166, 573);
        todo.show();
        QTableWidget* t = table(&todo);
        QVERIFY(!RowButtons::shown(t, 1, QStringLiteral("pushButtonDetail")));
        // Column 7 holds the row buttons.
        const QRect cell = t->visualRect(t->model()->index(1, 7));
        // The finish button starts at the cell's left edge, so the undrawn detail button takes no
        // room before it.
        QCOMPARE(RowButtons::rect(t, 1, QStringLiteral("pushButtonFinish")).left(), cell.left()); // at the left edge
        // Both ways act on row 1, i.e. P2.
        QVERIFY(key ? RowButtons::press(t, 1, QStringLiteral("pushButtonFinish"), Qt::Key(key)) : finish(&todo, 1));
        QCOMPARE(stored(QStringLiteral("P2")).type, ProjectStatusConst::COMPLETED);
        QCOMPARE(column(t, 2), (QStringList{"任务1", "任务3"}));
        // Only the targeted row changes status.
        QCOMPARE(stored(QStringLiteral("P1")).type, ProjectStatusConst::TODO);
    }

    // The rows hold no widgets: the tables' widgets are as many with 300 rows
    // as with one.
    void noWidgetPerRow()
    {
        addProject(QStringLiteral("A0"), QStringLiteral("a"), QStringLiteral("f"), ProjectStatusConst::TODO);
        // One row for each page, so the baseline is taken with one row shown.
        addProject(QStringLiteral("B0"), QStringLiteral("b"), QStringLiteral("f"), ProjectStatusConst::COMPLETED);
        TodoTaskForm todo;
        CompTaskForm comp;
        todo.show();
        comp.show();
        comp.refreshTabContent();
        // Baseline child widget counts with a single row each.
        const int todoWidgets = table(&todo)->findChildren<QWidget*>().size();
        const int compWidgets = table(&comp)->findChildren<QWidget*>().size();
        {
            // One transaction for all the inserts; the loop adds 299 of each kind, 300 with A0 and
            // B0.
            orm::Transaction tx;
            for (int i = 1; i < 300; ++i) {
                addProject(QStringLiteral("A%1").arg(i), QStringLiteral("a"), QStringLiteral("f"), ProjectStatusConst::TODO);
                addProject(QStringLiteral("B%1").arg(i), QStringLiteral("b"), QStringLiteral("f"), ProjectStatusConst::COMPLETED);
            }
            QVERIFY(tx.commit());
        }
        // Both pages reread the table, now holding 300 rows each.
        todo.refresh();
        comp.refresh();
        QCOMPARE(table(&todo)->rowCount(), 300);
        QCOMPARE(table(&comp)->rowCount(), 300);
        // Lets deferred work run, so widgets created later would also be counted.
        QCoreApplication::processEvents();
        QCOMPARE(table(&todo)->findChildren<QWidget*>().size(), todoWidgets);
        QCOMPARE(table(&comp)->findChildren<QWidget*>().size(), compWidgets);
    }

    // Every finish takes its row out from inside the click on it: clicking
    // twice at the same place finishes the row drawn there next, and row
    // after row, without returning to the event loop, stays clean (run under
    // AddressSanitizer too).
    void repeatedFinishClicks()
    {
        for (int i = 1; i <= 6; ++i)
            addProject(QStringLiteral("P%1").arg(i), QStringLiteral("任务%1").arg(i), QStringLiteral("流程"));
        TodoTaskForm todo;
        todo.resize(1166, 573);
        todo.show();
        // Waits for a real window, so the geometry is valid and viewport clicks land on the drawn
        // buttons.
        QVERIFY(QTest::qWaitForWindowExposed(&todo));
        QTableWidget* t = table(&todo);

        // The point is computed once, at the centre of row 0's finish button.
        const QPoint at = RowButtons::rect(t, 0, QStringLiteral("pushButtonFinish")).center();
        // The first click finishes 任务1, which moves 任务2 under the same point, so the second click
        // finishes 任务2.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(column(t, 2), (QStringList{"任务3", "任务4", "任务5", "任务6"}));
        // Finishes the last row each time, one click after another without running the event loop,
        // until the table is empty.
        while (t->rowCount() > 0)
            QVERIFY(finish(&todo, t->rowCount() - 1));
        QCOMPARE(todo.findChild<QLabel*>(QStringLiteral("label_todoCount"))->text(), QStringLiteral("共0条数据"));
        // Every one of the six rows reached the completed status.
        for (int i = 1; i <= 6; ++i)
            QCOMPARE(stored(QStringLiteral("P%1").arg(i)).type, ProjectStatusConst::COMPLETED);
    }

    void tickingFollowsBoxes()
    {
        addProject(QStringLiteral("P1"), QStringLiteral("a"), QStringLiteral("f"), ProjectStatusConst::COMPLETED);
        addProject(QStringLiteral("P2"), QStringLiteral("b"), QStringLiteral("f"), ProjectStatusConst::COMPLETED);
        addProject(QStringLiteral("P3"), QStringLiteral("c"), QStringLiteral("f"), ProjectStatusConst::COMPLETED);
        CompTaskForm comp;
        comp.show();
        // The completed page is filled only on request, so it is refilled after being shown.
        comp.refreshTabContent();
        // Ticked, unticked, ticked again: deleted once; unticked: kept.
        tick(table(&comp), 0);
        tick(table(&comp), 0);
        tick(table(&comp), 0);
        tick(table(&comp), 2);
        tick(table(&comp), 2);
        click(&comp, QStringLiteral("pushButton_comp_batch_del"));
        QCOMPARE(column(table(&comp), 2), (QStringList{"b", "c"}));

        // A refill unticks everything: nothing is deleted afterwards.
        tick(table(&comp), 0);
        click(&comp, QStringLiteral("pushButton_comp_refresh"));
        QCOMPARE(table(&comp)->item(0, 0)->checkState(), Qt::Unchecked);
        // With nothing ticked, the batch delete removes nothing.
        click(&comp, QStringLiteral("pushButton_comp_batch_del"));
        QCOMPARE(column(table(&comp), 2), (QStringList{"b", "c"}));
        // Neither deleting nor finding nothing ticked raises a message box.
        QVERIFY(answers->requests.isEmpty());
    }

    // A check box is ticked by key too: Space on its current cell.
    void tickByKey()
    {
        addProject(QStringLiteral("P1"), QStringLiteral("a"), QStringLiteral("f"), ProjectStatusConst::COMPLETED);
        addProject(QStringLiteral("P2"), QStringLiteral("b"), QStringLiteral("f"), ProjectStatusConst::COMPLETED);
        CompTaskForm comp;
        comp.show();
        comp.refreshTabContent();
        QTableWidget* t = table(&comp);
        // Keyboard focus and the current cell are on row 1's check box column, so Space acts on
        // that box only.
        t->setFocus();
        t->setCurrentCell(1, 0);
        QTest::keyClick(t, Qt::Key_Space);
        QCOMPARE(RowButtons::checkState(t, 1, 0), Qt::Checked);
        QCOMPARE(RowButtons::checkState(t, 0, 0), Qt::Unchecked);
        click(&comp, QStringLiteral("pushButton_comp_batch_del"));
        QCOMPARE(column(t, 2), QStringList{"a"});
        // The tick led to a real database delete of P2, not just a hidden row.
        QVERIFY(stored(QStringLiteral("P2")).code.isEmpty());
    }

    void batchDeleteDeletesBoth()
    {
        // Three completed rows and one to-do row, which the completed page does not list.
        addProject(QStringLiteral("P1"), QStringLiteral("张三"), QStringLiteral("户籍采集_姓名"), ProjectStatusConst::COMPLETED);
        addProject(QStringLiteral("P2"), QStringLiteral("李四"), QStringLiteral("户籍采集_姓名"), ProjectStatusConst::COMPLETED);
        addProject(QStringLiteral("P3"), QStringLiteral("王五"), QStringLiteral("户籍采集_姓名"), ProjectStatusConst::COMPLETED);
        addProject(QStringLiteral("P4"), QStringLiteral("赵六"), QStringLiteral("户籍采集_姓名"), ProjectStatusConst::TODO);
        CompTaskForm comp;
        comp.resize(1166, 573);
        comp.show();
        comp.refreshTabContent();
        QCOMPARE(comp.findChild<QLabel*>(QStringLiteral("label_compCount"))->text(), QStringLiteral("共3条数据"));
        TestSupport::saveScreenshot(&comp, QStringLiteral("completed-tasks"));

        // Ticked out of order; both rows are deleted.
        tick(table(&comp), 2);
        tick(table(&comp), 0);
        click(&comp, QStringLiteral("pushButton_comp_batch_del"));
        QCOMPARE(column(table(&comp), 2), QStringList{"李四"});
        QCOMPARE(comp.findChild<QLabel*>(QStringLiteral("label_compCount"))->text(), QStringLiteral("共1条数据"));
        QVERIFY(stored(QStringLiteral("P1")).code.isEmpty());
        QVERIFY(stored(QStringLiteral("P3")).code.isEmpty());
        // The to-do row stays untouched by the batch delete.
        QCOMPARE(stored(QStringLiteral("P4")).name, QStringLiteral("赵六"));

        // Nothing ticked: nothing deleted, the list is refilled.
        addProject(QStringLiteral("P5"), QStringLiteral("孙七"), QStringLiteral("x"), ProjectStatusConst::COMPLETED);
        click(&comp, QStringLiteral("pushButton_comp_batch_del"));
        QCOMPARE(column(table(&comp), 2), (QStringList{"李四", "孙七"}));
        // No message box, not even for an empty selection.
        QVERIFY(answers->requests.isEmpty());
    }

    // The ticked work items go together: when one cannot be deleted, none is,
    // and the user is told.
    void batchDeleteIsAllOrNothing()
    {
        addProject(QStringLiteral("P1"), QStringLiteral("张三"), QStringLiteral("f"), ProjectStatusConst::COMPLETED);
        addProject(QStringLiteral("P2"), QStringLiteral("李四"), QStringLiteral("f"), ProjectStatusConst::COMPLETED);
        // Blocks deletion of P2 alone, so only the second of the two deletes fails.
        exec(QStringLiteral("CREATE TRIGGER keep_p2 BEFORE DELETE ON Project WHEN OLD.code = 'P2' "
                            "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        CompTaskForm comp;
        comp.show();
        comp.refreshTabContent();
        tick(table(&comp), 0);
        tick(table(&comp), 1);
        // Both rows are ticked; the failing one takes P1's delete back with it.
        click(&comp, QStringLiteral("pushButton_comp_batch_del"));
        QCOMPARE(column(table(&comp), 2), (QStringList{"张三", "李四"}));
        // P1 is still stored, so its delete was undone as well.
        QCOMPARE(stored(QStringLiteral("P1")).name, QStringLiteral("张三"));
        // One warning for the whole batch.
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.at(0).kind, MessagePresenter::Kind::Warning);
    }

    // Activation of the window refills a shown page.
    void activationRefills()
    {
        // Pages are built before the rows exist, so their first fill finds nothing.
        TodoTaskForm todo;
        CompTaskForm comp;
        addProject(QStringLiteral("P1"), QStringLiteral("张三"), QStringLiteral("f"), ProjectStatusConst::TODO);
        addProject(QStringLiteral("P2"), QStringLiteral("李四"), QStringLiteral("f"), ProjectStatusConst::COMPLETED);
        QCOMPARE(table(&todo)->rowCount(), 0);
        // The same WindowActivate event is sent straight to each page, and each refills from the
        // table.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&todo, &activate);
        QCoreApplication::sendEvent(&comp, &activate);
        QCOMPARE(column(table(&todo), 2), QStringList{"张三"});
        QCOMPARE(column(table(&comp), 2), QStringList{"李四"});
    }
};

// QTEST_MAIN supplies main, which creates the application object the widgets need and runs each
// private slot as a test, with init and cleanup around it and each _data slot before its test.
QTEST_MAIN(TestTaskLists)
#include "tst_tasklists.moc"
