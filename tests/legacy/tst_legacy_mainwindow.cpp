// The older main window driven through its widgets on a real database in a
// temporary HOME: flow-list tabs with their shared context menu, the tab
// style, the help action, the task tabs and the run-record tab.

#include "RowButtons.h"
#include "TestSupport.h"
#include "Screenshot.h"

#include "legacy/CustomTabStyle.h"
#include "legacy/FlowListView.h"
#include "legacy/MainWindow.h"
#include "model/Flow.h"
#include "model/FlowInst.h"
#include "model/Project.h"
#include "model/SQLiteHelper.h"
#include "service/FlowInstService.h"
#include "service/OutsideChannel.h"
#include "app/util/VelmoraContextMgr.h"
#include "bridge/HttpServer.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/lists/DictTypeForm.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace
{
// Types the text key by key, as a user does (also characters that have no
// key of their own, such as Chinese ones arriving from an input method).
inline void typeText(QWidget* widget, const QString& text)
{
    // Iterating a QString yields UTF-16 units, so each unit goes out as one press and one release
    // with no key code, only text; widgets that read the event's text, such as line edits, take it
    // as typed input, one change per character.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Inserts one flow row; a refused insert only warns, so setup goes on and the test fails later at
// the comparison that misses the row. All flows share one creation time, so no order by date
// separates them.
void addFlow(const QString& code, const QString& name, const QString& type)
{
    dao::model::Flow f;
    f.code = code;
    f.name = name;
    f.type = type;
    f.create_date = QStringLiteral("2024-01-01 00:00:00.000");
    if (!SQLiteHelper::add(f))
        qWarning() << "setup insert failed" << orm::lastError();
}

// The creation day comes from the code's last character after a fixed 0: "p3" gives day 03, so p1
// to p6 are created on days 01 to 06 in code order.
void addProject(const QString& code, const QString& name, const QString& flowName, const QString& type,
                const QString& sendStatus)
{
    Project p;
    p.code = code;
    p.name = name;
    p.flow_name = flowName;
    p.type = type;
    p.send_status = sendStatus;
    p.system_title = QStringLiteral("业务系统");
    p.create_date = QStringLiteral("2024-05-0%1 10:00:00").arg(code.right(1));
    if (!SQLiteHelper::add(p))
        qWarning() << "setup insert failed" << orm::lastError();
}

// The flow code is "f-" plus the run code, so run "q1" belongs to flow "f-q1", the id that
// runRecordStopDropsQueuedSeries registers its series under.
void addRun(const QString& code, const QString& flowName, const QString& type, const QString& status,
            const QString& endDate = QString())
{
    FlowInst r;
    r.code = code;
    r.flow_code = QStringLiteral("f-") + code;
    r.flow_name = flowName;
    r.flow_type = type;
    r.status = status;
    r.end_date = endDate;
    r.system_title = QStringLiteral("业务系统");
    r.create_date = QStringLiteral("2024-05-01 10:00:00.000");
    if (!SQLiteHelper::add(r))
        qWarning() << "setup insert failed" << orm::lastError();
}

// Looks the widget up by object name among all descendants; the result is used unchecked by
// callers, so a renamed widget ends the test on a null pointer rather than on a failed check.
template <class T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

// Reads column 0's display text from the view's current model; listing replaces the model, so it
// is fetched anew on every call rather than kept.
QStringList names(FlowListView* view)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out << view->model()->index(r, 0).data().toString();
    return out;
}

// A cell without an item counts as an empty string so later columns keep their row positions; the
// run record of type "odd" shows up as "" this way.
QStringList column(QTableWidget* table, int col)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, col) ? table->item(r, col)->text() : QString());
    return texts;
}

// qobject_cast matches T and its subclasses; hidden windows are not counted, so closed forms drop
// out even before they are deleted.
template <class T>
int visibleWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w) && w->isVisible())
            ++n;
    return n;
}

// Records what would go to the browser extension.
class RecordingChannel : public OutsideChannel
{
public:
    // Each message handed to the extension, in the order sent; tests check both the count and the
    // contents.
    QStringList sent;
    // Answers 1 for every message without looking at it, so sending always looks the same to the
    // window.
    int sendToExtension(const QString& message) override
    {
        sent << message;
        return 1;
    }
    void openBrowser(const QString&, const QString&) override {}
    void raiseBrowser(const QString&) override {}
    void postDelivery(const QString&, const QString&) override {}
};
}

// The database is filled once for the whole run, while each test gets a freshly built and shown
// window, so one test's edits to the window do not reach the next, but rows it writes to the
// database do, unless it deletes them.
class TestLegacyMainWindow : public QObject
{
    Q_OBJECT

private:
    // Declared first, destroyed last: the window and the message answerer are gone before the
    // temporary home holding the database goes away.
    std::unique_ptr<TestSupport::TempHome> home;
    // Collects every message box the code under test asks for, instead of showing it; it is
    // rebuilt in init, so each test's request count starts at zero.
    std::unique_ptr<TestSupport::MessageAnswerer> answers;
    std::unique_ptr<MainWindow> window;

    // Tabs 0, 1 and 2 each hold one flow list (collect, enter, combine), found under the page
    // widget of that tab.
    FlowListView* listOnTab(int tab)
    {
        return window->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->widget(tab)->findChild<FlowListView*>();
    }

    QTabWidget* tabs() { return child<QTabWidget>(window.get(), "tabWidget"); }

    // Right-clicks the row of the list as a user does and chooses `entry`
    // from the menu that opens.
    void choose(FlowListView* view, int row, const QString& entry)
    {
        // The centre of the row's rectangle, so the click and the menu request both point at that
        // row.
        const QPoint pos = view->visualRect(view->model()->index(row, 0)).center();
        // The right click puts the row under the mouse; the menu itself is then asked for by
        // emitting the signal below.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, pos);
        QMenu* menu = nullptr;
        // Queued with zero delay so it runs inside the menu's own event loop once the menu is
        // shown; if the menu were opened without a blocking loop, the check after the emit would
        // find menu still null and fail.
        QTimer::singleShot(0, view, [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // No popup open: menu stays null and the QVERIFY2 below reports it.
            if (!menu)
                return;
            // Every action whose text matches is triggered, not only the first one.
            for (QAction* action : menu->actions())
                if (action->text() == entry)
                    action->trigger();
            // Closing ends the menu's loop, so the emit below returns and the test goes on.
            menu->close();
        });
        // Emitted directly rather than through a real mouse event; the lambda above has run by the
        // time this returns.
        emit view->customContextMenuRequested(pos);
        QVERIFY2(menu, "no menu opened");
    }

private slots:
    // Five flows: three of type collect (c1 and c3 with the same name), one enter and one combine,
    // so each of the first three tabs has rows and the duplicate name can be checked.
    void initTestCase()
    {
        home.reset(new TestSupport::TempHome());
        SQLiteHelper::init(home->path() + QStringLiteral("/data/VelmoraDB.db"));
        addFlow(QStringLiteral("c1"), QStringLiteral("采集甲"), QStringLiteral("collect"));
        addFlow(QStringLiteral("c2"), QStringLiteral("采集乙"), QStringLiteral("collect"));
        addFlow(QStringLiteral("c3"), QStringLiteral("采集甲"), QStringLiteral("collect"));
        addFlow(QStringLiteral("e1"), QStringLiteral("录入甲"), QStringLiteral("enter"));
        addFlow(QStringLiteral("m1"), QStringLiteral("组合甲"), QStringLiteral("combine"));
    }

    // The window is exposed before each test so row rectangles, tab rectangles and grabbed pixels
    // come from a real layout.
    void init()
    {
        answers.reset(new TestSupport::MessageAnswerer());
        window.reset(new MainWindow(nullptr));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // The window goes first, then every other top-level window it opened is closed and deferred
    // deletes are run, so visibleWindows in the next test counts only that test's windows; the
    // answerer goes last so boxes asked for during teardown are still caught.
    void cleanup()
    {
        window.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        answers.reset();
    }

    void opensOnTheCollectTab()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Zorbel办公小助手"));
        QCOMPARE(tabs()->currentIndex(), 0);
        QCOMPARE(tabs()->tabText(0), QStringLiteral("数据采集流程"));
        // Two flows of one name are two rows.
        QCOMPARE(names(listOnTab(0)), QStringList({"采集甲", "采集乙", "采集甲"}));
        // shownFlows gives the flows behind the rows in row order, so row 2 is c3 and not a second
        // copy of c1.
        QCOMPARE(listOnTab(0)->shownFlows().at(2).code, QStringLiteral("c3"));
        QCOMPARE(names(listOnTab(1)), QStringList({"录入甲"}));
        QCOMPARE(names(listOnTab(2)), QStringList({"组合甲"}));
        // Each row shows the browser picture.
        const QIcon icon = qvariant_cast<QIcon>(listOnTab(0)->model()->index(1, 0).data(Qt::DecorationRole));
        // Both images are converted to one pixel format before comparing, so a different storage
        // format of the icon's pixmap does not count as a different picture.
        const QImage picture(QStringLiteral(":/img/resources/img/CHROME40.png"));
        QVERIFY(!picture.isNull());
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(picture.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        TestSupport::saveScreenshot(window.get(), QStringLiteral("older-main-window"));
    }

    void flowSearches_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("editName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // "甲" matches the two collect flows of the same name; the enter row checks that its list
        // stays within enter flows even though a collect flow also contains "甲".
        QTest::newRow("collect") << 0 << "lineEdit_collect" << "甲" << QStringList({"采集甲", "采集甲"});
        QTest::newRow("collect, none") << 0 << "lineEdit_collect" << "丙" << QStringList();
        QTest::newRow("enter lists only enter flows") << 1 << "lineEdit_enter" << "甲" << QStringList({"录入甲"});
    }

    void flowSearches()
    {
        QFETCH(int, tab);
        QFETCH(QString, editName);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        tabs()->setCurrentIndex(tab);
        auto* edit = window->findChild<QLineEdit*>(editName);
        // Taken before typing, so the later checks compare against the full, unfiltered list.
        const QStringList all = names(listOnTab(tab));
        typeText(edit, text);
        QCOMPARE(names(listOnTab(tab)), expected);
        QCOMPARE(listOnTab(tab)->shownFlows().size(), expected.size());

        // Switching away and back lists everything; the edit keeps its text.
        tabs()->setCurrentIndex(tab == 0 ? 1 : 0);
        tabs()->setCurrentIndex(tab);
        QCOMPARE(names(listOnTab(tab)), all);
        QCOMPARE(edit->text(), text);

        // Clearing the edit lists everything too.
        typeText(edit, QStringLiteral("x"));
        edit->clear();
        QCOMPARE(names(listOnTab(tab)), all);
    }

    void tabStyle()
    {
        CustomTabStyle style;
        QStyleOptionTab option;
        // Every tab is 150 by 50 whatever size its contents ask for; the 10 by 10 passed in is
        // ignored.
        QCOMPARE(style.sizeFromContents(QStyle::CT_TabBarTab, &option, QSize(10, 10), nullptr), QSize(150, 50));
        QCOMPARE(style.pixelMetric(QStyle::PM_TabBarTabHSpace), 0);
        QCOMPARE(style.pixelMetric(QStyle::PM_TabBarTabVSpace), 0);
        // Metrics the style does not set are those of the application style.
        QCOMPARE(style.pixelMetric(QStyle::PM_ButtonMargin), QApplication::style()->pixelMetric(QStyle::PM_ButtonMargin));

        // On the window: the selected tab is filled #004EA1, another white.
        QTabBar* bar = tabs()->tabBar();
        // The tab bar uses this style, so its tab rectangles have the fixed size too.
        QCOMPARE(bar->tabRect(0).size(), QSize(150, 50));
        const QImage image = bar->grab().toImage();
        // Sampled 6 pixels in from the corner, away from the tab's edge; (0, 78, 161) is #004EA1.
        QCOMPARE(QColor(image.pixel(bar->tabRect(0).topLeft() + QPoint(6, 6))), QColor(0, 78, 161));
        QCOMPARE(QColor(image.pixel(bar->tabRect(1).topLeft() + QPoint(6, 6))), QColor(Qt::white));
        // Each label is written in black in the middle of its tab.
        for (int tab : {0, 1}) {
            // Counts dark pixels (grey below 60) 10 pixels inside the tab's edges; more than 20 of
            // them means text was drawn there in black.
            const QRect inner = bar->tabRect(tab).adjusted(10, 10, -10, -10);
            int black = 0;
            for (int y = inner.top(); y <= inner.bottom(); ++y)
                for (int x = inner.left(); x <= inner.right(); ++x)
                    black += qGray(image.pixel(x, y)) < 60 ? 1 : 0;
            QVERIFY2(black > 20, qPrintable(QString::number(black)));
        }
    }

    // The menu is shared by the three lists; only the list whose menu was
    // opened acts, on its own item.
    void menuActsInTheListItWasOpenedOn()
    {
        // With a current item in the enter list as well, a menu acting on some other list's item
        // would show up as a wrong detail window or as none.
        FlowListView* enter = listOnTab(1);
        enter->setCurrentIndex(enter->model()->index(0, 0)); // another list has a current item too
        FlowListView* collect = listOnTab(0);
        // Row 1 of the collect list must open exactly one detail window.
        choose(collect, 1, QStringLiteral("详情"));
        QCOMPARE(visibleWindows<FlowDetailForm>(), 1);
    }

    void detailOfACombinedFlowOpensNothing()
    {
        tabs()->setCurrentIndex(2);
        FlowListView* combine = listOnTab(2);
        // qWait runs pending events, so the switch to the combine tab is handled before the row's
        // rectangle is read.
        QTest::qWait(20);
        choose(combine, 0, QStringLiteral("详情"));
        QCOMPARE(visibleWindows<FlowDetailForm>(), 0);
        // Entries without behaviour change nothing.
        choose(combine, 0, QStringLiteral("删除"));
        choose(combine, 0, QStringLiteral("复制"));
        QCOMPARE(names(combine), QStringList({"组合甲"}));
        dao::model::Flow stored;
        stored.code = QStringLiteral("m1");
        QVERIFY(SQLiteHelper::get(stored));
    }

    void replacedModelIsFreed()
    {
        FlowListView* collect = listOnTab(0);
        // QPointer turns null once its object is deleted, which shows whether listing anew frees
        // the old model and its selection model.
        QPointer<QAbstractItemModel> before = collect->model();
        QPointer<QItemSelectionModel> selectionBefore = collect->selectionModel();
        collect->ShowFlowList(QStringLiteral("collect"), QString());
        // Deferred deletes are run here so a model freed with deleteLater also counts as freed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(before.isNull());
        QVERIFY(selectionBefore.isNull());
        QCOMPARE(names(collect).size(), 3);
        // The one-argument form filters by name among collect flows, leaving only the one name
        // containing "乙".
        collect->ShowFlowList(QStringLiteral("乙")); // the one-argument form lists collect flows
        QCOMPARE(names(collect), QStringList({"采集乙"}));
    }

    void missingHelpDocument()
    {
        // With a help document present the action would open it instead of warning, so the check
        // below cannot run.
        if (QFileInfo::exists(MainWindow::helpDocumentPath()))
            QSKIP("a help document lies beside the test program");
        window->findChild<QAction*>(QStringLiteral("action"))->trigger();
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(int(answers->requests.first().kind), int(MessagePresenter::Kind::Warning));
        QCOMPARE(answers->requests.first().title, QStringLiteral("错误"));
        QCOMPARE(answers->requests.first().text, QStringLiteral("帮助文档未找到！"));
    }

    // Two triggers must give two visible dictionary windows: each trigger makes a new one rather
    // than raising the first.
    void dictionaryMenuOpensANewWindowEachTime()
    {
        QAction* action = window->findChild<QAction*>(QStringLiteral("action_4"));
        action->trigger();
        action->trigger();
        QCOMPARE(visibleWindows<DictTypeForm>(), 2);
    }

    void todoTab()
    {
        // The Project table is emptied first, since earlier tests and rows may have left projects
        // behind.
        QSqlQuery(orm::Database::connection()).exec(QStringLiteral("DELETE FROM Project"));
        addProject(QStringLiteral("p1"), QStringLiteral("任务一"), QStringLiteral("流程A"), QStringLiteral("todo"), "0");
        addProject(QStringLiteral("p2"), QStringLiteral("任务二"), QStringLiteral("流程B"), QStringLiteral("todo"), "1");
        addProject(QStringLiteral("p3"), QStringLiteral("任务三"), QStringLiteral("流程A"), QStringLiteral("todo"), "2");
        // Send status "9" is none of the known values and must show an empty cell.
        addProject(QStringLiteral("p4"), QStringLiteral("任务四"), QStringLiteral("流程A"), QStringLiteral("todo"), "9");
        addProject(QStringLiteral("p5"), QStringLiteral("旧任务"), QStringLiteral("流程A"), QStringLiteral("completed"), "");
        tabs()->setCurrentIndex(3);
        auto* table = child<QTableWidget>(window.get(), "tableWidget_wait");
        auto* count = child<QLabel>(window.get(), "label_todoCount");
        // The completed project p5 is not on the to-do tab, so four rows are counted.
        QCOMPARE(count->text(), QStringLiteral("共4条数据"));
        // Column 1 numbers the rows from 1, not by code.
        QCOMPARE(column(table, 1), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(column(table, 2), QStringList({"任务一", "任务二", "任务三", "任务四"}));
        QCOMPARE(column(table, 6), QStringList({"不需要推送", "未推送", "已推送", ""}));
        QVERIFY(!RowButtons::shown(table, 0, QStringLiteral("detailButton")));
        QVERIFY(RowButtons::shown(table, 0, QStringLiteral("finishButton")));

        // Search: the to-do tab trims its texts.
        typeText(child<QLineEdit>(window.get(), "lineEdit_wait_taskName"), QStringLiteral(" 任务 "));
        typeText(child<QLineEdit>(window.get(), "lineEdit_wait_flowName"), QStringLiteral("A"));
        QCOMPARE(column(table, 2), QStringList({"任务一", "任务三", "任务四"}));
        // Clearing both edits lists all four to-do projects again.
        child<QLineEdit>(window.get(), "lineEdit_wait_taskName")->clear();
        child<QLineEdit>(window.get(), "lineEdit_wait_flowName")->clear();
        QCOMPARE(table->rowCount(), 4);

        // Tick rows 1 and 3 (row 1 ticked, unticked, ticked again), then 批量处置.
        auto tick = [&](int row) { RowButtons::toggle(table, row, 0); };
        // Three toggles leave row 0 ticked, so only rows 0 and 2 (任务一 and 任务三) are ticked when the
        // batch button is pressed.
        tick(0);
        tick(0);
        tick(0);
        tick(2);
        QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_3"), Qt::LeftButton);
        QCOMPARE(column(table, 2), QStringList({"任务二", "任务四"}));
        QCOMPARE(count->text(), QStringLiteral("共2条数据"));
        for (const char* code : {"p1", "p3"}) {
            Project p;
            p.code = QLatin1String(code);
            QVERIFY(SQLiteHelper::get(p));
            // Batch finishing changes the type to completed but keeps each project's send status.
            QCOMPARE(p.type, QStringLiteral("completed"));
            QCOMPARE(p.send_status, code == QLatin1String("p1") ? QStringLiteral("0") : QStringLiteral("2"));
        }

        // 批量处置 with nothing ticked changes nothing.
        QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_3"), Qt::LeftButton);
        QCOMPARE(table->rowCount(), 2);

        // One row's finish button.
        QVERIFY(RowButtons::click(table, 1, QStringLiteral("finishButton")));
        QCOMPARE(column(table, 2), QStringList({"任务二"}));
        // And by keyboard (then back to the to-do list, for what follows).
        QVERIFY(RowButtons::press(table, 0, QStringLiteral("finishButton")));
        QCOMPARE(table->rowCount(), 0);
        // p2 goes back to the to-do type behind the window's back, so the completed tab below
        // lists p1, p3, p4 and p5 only.
        QSqlQuery(orm::Database::connection()).exec(QStringLiteral("UPDATE Project SET type = 'todo' WHERE code = 'p2'"));

        // The completed tab: a refresh drops ticks; ticked rows are deleted.
        tabs()->setCurrentIndex(4);
        auto* done = child<QTableWidget>(window.get(), "tableWidget_finish");
        QCOMPARE(column(done, 2), QStringList({"任务一", "任务三", "任务四", "旧任务"}));
        // The tick on row 0 is dropped by the refresh, so the batch delete that follows removes
        // nothing and four rows stay.
        RowButtons::toggle(done, 0, 0);
        QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_comp_refresh"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_comp_batch_del"), Qt::LeftButton);
        QCOMPARE(done->rowCount(), 4);
        RowButtons::toggle(done, 0, 0);
        // Rows 0 and 3 are 任务一 and 旧任务, the two that the delete removes.
        RowButtons::toggle(done, 3, 0);
        QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_comp_batch_del"), Qt::LeftButton);
        QCOMPARE(column(done, 2), QStringList({"任务三", "任务四"}));
        QCOMPARE(child<QLabel>(window.get(), "label_compCount")->text(), QStringLiteral("共2条数据"));

        // Coming back to the window shows what was completed meanwhile.
        addProject(QStringLiteral("p6"), QStringLiteral("别处完成"), QStringLiteral("流程A"), QStringLiteral("completed"), "");
        QWidget elsewhere;
        elsewhere.show();
        // Activating another window and then this one again makes the completed tab load anew,
        // which brings in p6.
        QApplication::setActiveWindow(&elsewhere);
        QCOMPARE(done->rowCount(), 2);
        QApplication::setActiveWindow(window.get());
        QCOMPARE(column(done, 2), QStringList({"任务三", "任务四", "别处完成"}));
        QCOMPARE(child<QLabel>(window.get(), "label_compCount")->text(), QStringLiteral("共3条数据"));
        // p6 is deleted and the tabs are switched away and back so the table shows the database
        // without it for the search below.
        QSqlQuery(orm::Database::connection()).exec(QStringLiteral("DELETE FROM Project WHERE code = 'p6'"));
        tabs()->setCurrentIndex(3);
        tabs()->setCurrentIndex(4);

        // The completed tab searches with the blanks as typed.
        typeText(child<QLineEdit>(window.get(), "lineEdit_comp_taskName"), QStringLiteral(" 任务"));
        QCOMPARE(done->rowCount(), 0);
        QCOMPARE(child<QLabel>(window.get(), "label_compCount")->text(), QStringLiteral("共0条数据"));
    }

    void runRecordTab()
    {
        // Runs left by earlier tests are removed so the table holds exactly these four.
        QSqlQuery(orm::Database::connection()).exec(QStringLiteral("DELETE FROM FlowInst"));
        addRun(QStringLiteral("r1"), QStringLiteral("采集甲"), QStringLiteral("collectTodo"), QStringLiteral("running"));
        addRun(QStringLiteral("r2"), QStringLiteral("录入甲"), QStringLiteral("enter"), QStringLiteral("stop"),
               QStringLiteral("2024-05-01 11:00:00.000"));
        // A type and status of "odd" must show as an empty type and a "-" state rather than a
        // guess.
        addRun(QStringLiteral("r3"), QStringLiteral("其他"), QStringLiteral("odd"), QStringLiteral("odd"));
        addRun(QStringLiteral("r4"), QStringLiteral("采集乙"), QStringLiteral("collect"), QStringLiteral("running"),
               QStringLiteral("2024-05-01 12:00:00.000"));
        RecordingChannel channel;
        // install returns the channel in use before; it is put back at the end so the channel of
        // this test, gone when the test ends, is not kept.
        OutsideChannel* previous = OutsideChannel::install(&channel);

        tabs()->setCurrentIndex(5);
        auto* table = child<QTableWidget>(window.get(), "tableWidget_log");
        QCOMPARE(column(table, 0), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(column(table, 2), QStringList({"采集待办流程", "录入流程", "", "采集流程"}));
        QCOMPARE(column(table, 5), QStringList({"运行中", "已结束", "-", "运行中"}));

        // No row selected: nothing happens.
        table->setCurrentCell(-1, -1);
        QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_log_stop"), Qt::LeftButton);
        QVERIFY(channel.sent.isEmpty());

        // A stopped record stays as it is.
        table->setCurrentCell(1, 1);
        QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_log_stop"), Qt::LeftButton);
        QVERIFY(channel.sent.isEmpty());

        // Stopping a running record: state and end time; other columns as stored.
        QSqlQuery(orm::Database::connection())
            .exec(QStringLiteral("UPDATE FlowInst SET system_title = '改过' WHERE code = 'r1'"));
        table->setCurrentCell(0, 1);
        QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_log_stop"), Qt::LeftButton);
        QCOMPARE(column(table, 5), QStringList({"已结束", "已结束", "-", "运行中"}));
        FlowInst r1;
        r1.code = QStringLiteral("r1");
        QVERIFY(SQLiteHelper::get(r1));
        QCOMPARE(r1.status, QStringLiteral("stop"));
        QVERIFY(!r1.end_date.isEmpty());
        QCOMPARE(r1.system_title, QStringLiteral("改过"));
        QCOMPARE(channel.sent.size(), 1);
        // The message names the run by its code under the key flowInstId.
        QVERIFY(channel.sent.first().contains(QLatin1String("\"flowInstId\":\"r1\"")));

        // An end time the extension stored survives the stop.
        table->setCurrentCell(3, 1);
        QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_log_stop"), Qt::LeftButton);
        FlowInst r4;
        r4.code = QStringLiteral("r4");
        QVERIFY(SQLiteHelper::get(r4));
        QCOMPARE(r4.status, QStringLiteral("stop"));
        QCOMPARE(r4.end_date, QStringLiteral("2024-05-01 12:00:00.000"));

        // Search by flow name; nothing found leaves no rows.
        typeText(child<QLineEdit>(window.get(), "lineEdit_log_flowName"), QStringLiteral("采集"));
        QCOMPARE(column(table, 1), QStringList({"采集甲", "采集乙"}));
        // typeText appends, so the edit now holds "采集无", which no flow name contains.
        typeText(child<QLineEdit>(window.get(), "lineEdit_log_flowName"), QStringLiteral("无"));
        QCOMPARE(table->rowCount(), 0);
        OutsideChannel::install(previous);
    }

    // Every write of the window that the database refuses is said in a box,
    // and the list then shows what the database holds.
    void refusedWritesAreSaid_data()
    {
        // Each row makes SQLite refuse one kind of write with a trigger, then does the matching
        // action through the window.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("refused"); // the trigger's event and table
        QTest::addColumn<QString>("message");
        QTest::newRow("finish one to-do") << QStringLiteral("finish") << QStringLiteral("UPDATE ON Project")
                                          << QStringLiteral("保存失败");
        QTest::newRow("finish the ticked to-dos") << QStringLiteral("batch finish") << QStringLiteral("UPDATE ON Project")
                                                  << QStringLiteral("保存失败");
        QTest::newRow("delete the ticked completed") << QStringLiteral("batch delete")
                                                     << QStringLiteral("DELETE ON Project") << QStringLiteral("删除失败");
        QTest::newRow("stop a run") << QStringLiteral("stop") << QStringLiteral("UPDATE ON FlowInst")
                                    << QStringLiteral("保存失败");
    }

    void refusedWritesAreSaid()
    {
        QFETCH(QString, action);
        QFETCH(QString, refused);
        QFETCH(QString, message);
        QSqlQuery sql(orm::Database::connection());
        QVERIFY(sql.exec(QStringLiteral("DELETE FROM Project")));
        QVERIFY(sql.exec(QStringLiteral("DELETE FROM FlowInst")));
        // A row that failed ends before its own DROP below, so a trigger from it may still exist.
        QVERIFY(sql.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse"))); // left by a failed row
        addProject(QStringLiteral("p1"), QStringLiteral("任务一"), QStringLiteral("流程A"), QStringLiteral("todo"), "0");
        addProject(QStringLiteral("p2"), QStringLiteral("任务二"), QStringLiteral("流程A"), QStringLiteral("completed"), "");
        addRun(QStringLiteral("r1"), QStringLiteral("采集甲"), QStringLiteral("collect"), QStringLiteral("running"));
        RecordingChannel channel;
        OutsideChannel* previous = OutsideChannel::install(&channel);
        // RAISE(ABORT) inside a BEFORE trigger makes the whole statement fail with the message
        // 'refused', leaving the table as it was.
        QVERIFY2(sql.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                              .arg(refused)),
                 qPrintable(sql.lastError().text()));

        QTableWidget* table = nullptr;
        int shownColumn = 2;
        QStringList shown;
        // Each branch picks the tab, acts, and sets what the table must still show afterwards,
        // which is what the database still holds.
        if (action == QStringLiteral("finish") || action == QStringLiteral("batch finish")) {
            tabs()->setCurrentIndex(3);
            table = child<QTableWidget>(window.get(), "tableWidget_wait");
            if (action == QStringLiteral("finish")) {
                QVERIFY(RowButtons::click(table, 0, QStringLiteral("finishButton")));
            } else {
                RowButtons::toggle(table, 0, 0);
                QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_3"), Qt::LeftButton);
            }
            shown = QStringList({QStringLiteral("任务一")});
        } else if (action == QStringLiteral("batch delete")) {
            tabs()->setCurrentIndex(4);
            table = child<QTableWidget>(window.get(), "tableWidget_finish");
            RowButtons::toggle(table, 0, 0);
            QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_comp_batch_del"), Qt::LeftButton);
            shown = QStringList({QStringLiteral("任务二")});
        } else {
            tabs()->setCurrentIndex(5);
            table = child<QTableWidget>(window.get(), "tableWidget_log");
            table->setCurrentCell(0, 1);
            QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_log_stop"), Qt::LeftButton);
            shownColumn = 5;
            shown = QStringList({QStringLiteral("运行中")});
            QVERIFY(channel.sent.isEmpty()); // the extension goes on with a run still stored as running
        }

        // Exactly one warning box, with the text that tells saving from deleting.
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.first().kind, MessagePresenter::Kind::Warning);
        QCOMPARE(answers->requests.first().text, message);
        QCOMPARE(column(table, shownColumn), shown);
        // Whichever write was refused, all three rows are checked as stored: p1 still to-do, p2
        // still present, r1 still running.
        Project p1;
        p1.code = QStringLiteral("p1");
        QVERIFY(SQLiteHelper::get(p1));
        QCOMPARE(p1.type, QStringLiteral("todo"));
        QVERIFY(orm::existById<Project>(QStringLiteral("p2")));
        FlowInst r1;
        r1.code = QStringLiteral("r1");
        QVERIFY(SQLiteHelper::get(r1));
        QCOMPARE(r1.status, QStringLiteral("running"));

        // Dropped only here, so later tests and rows write normally again.
        QVERIFY(sql.exec(QStringLiteral("DROP TRIGGER refuse")));
        OutsideChannel::install(previous);
    }

    // "停止" on a run of a flow with queued rows ends the series as well: the
    // registration is gone, the flow's tab is told the flow stopped, and the
    // extension's later report of the same run starts no further row.
    void runRecordStopDropsQueuedSeries()
    {
        QSqlQuery(orm::Database::connection()).exec(QStringLiteral("DELETE FROM FlowInst"));
        addRun(QStringLiteral("q1"), QStringLiteral("采集甲"), QStringLiteral("collect"), QStringLiteral("running"));
        const QString flowId = QStringLiteral("f-q1");
        // The series is registered under "f-q1", the flow code addRun gives run q1, with one
        // queued row and the run id q1, so the stop on q1 can find it.
        auto* series = new VelmoraContext();
        series->flowId = flowId;
        series->isFileUpload = true;
        series->pendingParams = {{{QStringLiteral("k"), QStringLiteral("乙")}}};
        series->runId = QStringLiteral("q1");
        VelmoraContextMgr::addVelmoraContext(flowId, series);
        RecordingChannel channel;
        OutsideChannel* previous = OutsideChannel::install(&channel);
        // stopFlow is sent by the server singleton with the flow id as its first argument.
        QSignalSpy stopped(HttpServer::getInstance(), &HttpServer::stopFlow);

        tabs()->setCurrentIndex(5);
        auto* table = child<QTableWidget>(window.get(), "tableWidget_log");
        table->setCurrentCell(0, 1);
        QTest::mouseClick(child<QPushButton>(window.get(), "pushButton_log_stop"), Qt::LeftButton);

        QCOMPARE(column(table, 5), QStringList({"已结束"}));
        // The stop removed the series' registration.
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(flowId), nullptr);
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped.first().at(0).toString(), flowId);
        // Only the stop message went out; a queued row starting would have sent a second one.
        QCOMPARE(channel.sent.size(), 1); // the stop only, no next row

        QString runId = QStringLiteral("q1");
        // The same run stopped once more, as by the extension's later report; with no series
        // registered, nothing further is sent.
        FlowInstService().stop(runId);
        QCOMPARE(channel.sent.size(), 1);
        VelmoraContextMgr::removeVelmoraContext(flowId);
        OutsideChannel::install(previous);
    }
};

// QTEST_MAIN builds a full QApplication, needed for the windows, menus and pixel grabs used here.
QTEST_MAIN(TestLegacyMainWindow)
#include "tst_legacy_mainwindow.moc"
