// The windows at scale, each measure beside a bare Qt program that does only
// the unavoidable work (one SELECT of the same rows, the same widget filled
// with the same rows, cells and row buttons), in the same run:
//
//   bench_windows [startup] [move] [flowtab] [add] [dict] [todo]   (all when none named)
//
// - start-up to the main window shown, with 0, 100, 1,000 and 10,000 flows
//   (time and resident memory; each start-up in a child process of its own);
// - the flow tab: one step moved down at 1,000 steps (the move and what the
//   table shows after it), against a bare table with a painting delegate
//   that writes the move and refills its rows in place; and the tab opened
//   at 1,000 and 10,000 steps against the same bare table made and filled
//   (twice, as the tab reads its steps when shown and when activated);
// - "addFlowScript" with the flow's tab open, at 10,000 steps;
// - the dictionary values and the to-do list opened at 10,000 rows, and one
//   delete / finish there, beside a bare table whose row buttons a delegate
//   paints (the bare delete / finish: one statement and a refill). The to-do
//   list is filled twice on opening (when made, and when its window is
//   activated); its bare baseline fills twice as well, the second time on the
//   shown window. The to-do list logs through the program's own logger with
//   the standard output a pipe (read, as a launcher does, and unread).
//
// Everything runs in a temporary HOME (databases, log); the program's ports
// are never opened. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "app/AppContext.h"
#include "app/AppCore.h"
#include "bridge/BridgeOutsideChannel.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "model/Dict.h"
#include "model/DictType.h"
#include "model/Flow.h"
#include "model/FlowScript.h"
#include "model/Project.h"
#include "model/SQLiteHelper.h"
#include "model/Scene.h"
#include "model/ScriptParam.h"
#include "service/FlowService.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/lists/RowButtonDelegate.h"
#include "ui/lists/DictForm.h"
#include "ui/lists/TodoTaskForm.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/ShellResources.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
const QList<int> STARTUP_FLOWS = {0, 100, 1000, 10000};
constexpr int MOVE_STEPS = 1000;
constexpr int ADD_STEPS = 10000;
constexpr int LIST_ROWS = 10000;
constexpr int REPEATS = 5;
const QString BIG_MOVE_FLOW = QStringLiteral("flow-move");
const QString BIG_ADD_FLOW = QStringLiteral("flow-add");
const QString DICT_TYPE = QStringLiteral("dict-type");
const char* const BARE_CONNECTION = "bench-bare";

double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds of one call, after which posted work (deferred deletes,
// layouts) has been done as well.
double timeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    settle();
    return timer.nsecsElapsed() / 1e6;
}

void useFileLog(const QString& home, const QString& name = QStringLiteral("bench.log"))
{
    auto logger = spdlog::basic_logger_mt("bench", (home + QLatin1Char('/') + name).toStdString(), true);
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::info);
}

// ---- seeding ---------------------------------------------------------------

FlowScript makeStep(const QString& flow, int i)
{
    FlowScript s;
    s.code = QStringLiteral("%1-%2").arg(flow).arg(i, 6, 10, QLatin1Char('0'));
    s.flow_code = flow;
    s.name = QStringLiteral("输入【字段%1】").arg(i);
    s.create_date = QStringLiteral("2024-05-01 10:00:00.000");
    s.locator_path = QStringLiteral("//form/div[%1]/input").arg(i);
    s.object_type = QStringLiteral("input");
    s.op_type = QStringLiteral("element");
    s.is_key_field = i % 7 == 0;
    s.delay_capture_time = i % 5;
    s.ordinal = (i + 1) * 200;
    return s;
}

void seedFlows(int count)
{
    Scene scene;
    scene.code = QStringLiteral("scene-1");
    scene.name = QStringLiteral("业务场景一");
    orm::Transaction tx;
    orm::ignore(orm::insert(scene), "bench");
    const QStringList types = {QStringLiteral("collect"), QStringLiteral("enter"), QStringLiteral("verify"),
                               QStringLiteral("collectTodo")};
    for (int i = 0; i < count; ++i) {
        dao::model::Flow flow;
        flow.code = QStringLiteral("flow-%1").arg(i, 6, 10, QLatin1Char('0'));
        flow.name = QStringLiteral("流程%1").arg(i);
        flow.type = types.at(i % types.size());
        flow.scene_code = scene.code;
        flow.system_title = QStringLiteral("业务系统");
        flow.system_url = QStringLiteral("http://127.0.0.1:9/");
        flow.is_reversion = true;
        flow.create_date = QStringLiteral("2024-05-01 10:00:00.000");
        orm::ignore(orm::insert(flow), "bench");
    }
    orm::ignore(tx.commit(), "bench");
}

void seedWork()
{
    orm::Transaction tx;
    for (const QString& code : {BIG_MOVE_FLOW, BIG_ADD_FLOW}) {
        dao::model::Flow flow;
        flow.code = code;
        flow.name = code;
        flow.type = QStringLiteral("collect");
        flow.is_reversion = true;
        orm::ignore(orm::insert(flow), "bench");
        const int steps = code == BIG_MOVE_FLOW ? MOVE_STEPS : ADD_STEPS;
        for (int i = 0; i < steps; ++i) {
            const FlowScript step = makeStep(code, i);
            orm::ignore(orm::insert(step), "bench");
            ScriptParam head;
            head.code = step.code + QStringLiteral("-p");
            head.flow_code = code;
            head.script_code = step.code;
            head.source_code = QStringLiteral("列%1").arg(i);
            orm::ignore(orm::insert(head), "bench");
        }
    }
    DictType type;
    type.code = DICT_TYPE;
    type.dict_type_code = DICT_TYPE;
    type.name = QStringLiteral("证件类型");
    orm::ignore(orm::insert(type), "bench");
    for (int i = 0; i < LIST_ROWS; ++i) {
        Dict dict;
        dict.code = QStringLiteral("dict-%1").arg(i, 6, 10, QLatin1Char('0'));
        dict.name = QStringLiteral("值%1").arg(i);
        dict.value = QString::number(i);
        dict.dict_type_id = DICT_TYPE;
        orm::ignore(orm::insert(dict), "bench");
        Project project;
        project.code = QStringLiteral("task-%1").arg(i, 6, 10, QLatin1Char('0'));
        project.name = QStringLiteral("工作项%1").arg(i);
        project.flow_name = QStringLiteral("采集流程");
        project.system_title = QStringLiteral("业务系统");
        project.create_date = QStringLiteral("2024-05-01 10:00:00.000");
        project.send_status = QStringLiteral("0");
        project.type = QStringLiteral("todo");
        orm::ignore(orm::insert(project), "bench");
    }
    orm::ignore(tx.commit(), "bench");
}

// ---- start-up (child processes) --------------------------------------------

int startupChild(const QString& kind, const QString& dbPath)
{
    if (kind == QLatin1String("program")) {
        useFileLog(QDir::homePath(), QStringLiteral("bench-startup.log"));
        SQLiteHelper::init(dbPath);
        QElapsedTimer timer;
        timer.start();
        theAppContext = new AppContext();
        theAppContext->botWindow->initAndShow();
        settle();
        std::printf("%.3f %.1f\n", timer.nsecsElapsed() / 1e9, rssMb());
        return 0;
    }
    // Bare Qt: one SELECT of the scenes and flows, a tree of the same rows
    // with the same texts, tooltips, ids and pictures, in a shown window.
    initVelmoraResources();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(BARE_CONNECTION));
    db.setDatabaseName(dbPath);
    db.open();
    QElapsedTimer timer;
    timer.start();
    QMainWindow window;
    auto* tree = new QTreeWidget(&window);
    window.setCentralWidget(tree);
    tree->setIconSize(QSize(28, 28));
    const QString res = QStringLiteral(":/bot/resources/ui2/");
    const QIcon sceneIcon(res + QStringLiteral("bot-res-scene.png"));
    const QIcon flowIcon(res + QStringLiteral("bot-res-flow-collect.png"));
    QHash<QString, QTreeWidgetItem*> scenes;
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT code, name FROM Scene"));
    while (q.next()) {
        auto* row = new QTreeWidgetItem(tree, {q.value(1).toString()});
        row->setIcon(0, sceneIcon);
        row->setToolTip(0, q.value(1).toString());
        row->setData(0, Qt::UserRole, q.value(0));
        scenes.insert(q.value(0).toString(), row);
    }
    q.exec(QStringLiteral("SELECT code, name, scene_code FROM Flow"));
    while (q.next()) {
        auto* row = new QTreeWidgetItem(scenes.value(q.value(2).toString()), {q.value(1).toString()});
        row->setIcon(0, flowIcon);
        row->setToolTip(0, q.value(1).toString());
        row->setData(0, Qt::UserRole, q.value(0));
    }
    tree->expandAll();
    window.resize(1442, 890);
    window.show();
    settle();
    std::printf("%.3f %.1f\n", timer.nsecsElapsed() / 1e9, rssMb());
    return 0;
}

struct Startup
{
    double seconds = 0;
    double mb = 0;
};

Startup runStartup(const QString& kind, const QString& dbPath)
{
    Startup best{1e9, 0};
    for (int i = 0; i < 2; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--startup"), kind, dbPath});
        child.waitForFinished(-1);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() == 2 && parts[0].toDouble() < best.seconds)
            best = {parts[0].toDouble(), parts[1].toDouble()};
    }
    return best;
}

// ---- bare fills ------------------------------------------------------------

QPushButton* textButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFixedSize(45, 30);
    return b;
}

void bareStepFill(QSqlDatabase& db, QTableWidget* table, const QString& flow)
{
    table->setUpdatesEnabled(false); // one repaint at the end, as a careful Qt program fills
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT code, name, delay_capture_time, op_type, object_type, is_key_field FROM FlowScript "
                          "WHERE flow_code = '%1' ORDER BY ordinal, create_date").arg(flow));
    QList<QStringList> rows;
    while (q.next())
        rows.append({q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                     q.value(5).toString()});
    table->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        for (int c = 0; c < 5; ++c)
            table->setItem(i, c + 1, new QTableWidgetItem(rows[i][c]));
        auto* cell = new QWidget();
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const char* text : {"编辑", "删除", "上移", "下移"})
            layout->addWidget(textButton(QString::fromUtf8(text), cell));
        table->setCellWidget(i, 6, cell);
    }
    table->doItemsLayout();
    table->setUpdatesEnabled(true);
}

// A table inside a dialog with a layout, as the program's forms hold theirs.
QTableWidget* hostedTable(QDialog*& host, int columns, const QSize& size)
{
    host = new QDialog();
    auto* layout = new QVBoxLayout(host);
    auto* table = new QTableWidget(0, columns, host);
    layout->addWidget(table);
    host->resize(size);
    return table;
}

void printRow(const char* what, double program, double bare, const char* goal)
{
    std::printf("%-44s %10.1f %10.1f %7.2f   %s\n", what, program, bare, bare > 0 ? program / bare : 0.0, goal);
}

// ---- the flow tab ----------------------------------------------------------

// What a bare Qt program draws for a row's four step buttons: the style's
// push buttons, painted, no widget per row.
class BareStepButtons : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        int x = option.rect.x();
        for (const char* text : {"编辑", "删除", "上移", "下移"}) {
            QStyleOptionButton button;
            button.rect = QRect(x, option.rect.y() + (option.rect.height() - 30) / 2, 45, 30);
            button.text = QString::fromUtf8(text);
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            button.palette = option.palette;
            button.fontMetrics = option.fontMetrics;
            QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
            x += 45;
        }
    }
};

// The flow's steps into a table that keeps its rows: the texts of the cells
// are set, items are made only for new rows.
void bareStepRefill(QSqlDatabase& db, QTableWidget* table, const QString& flow)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT code, name, delay_capture_time, op_type, object_type, is_key_field FROM FlowScript "
                          "WHERE flow_code = '%1' ORDER BY ordinal, create_date").arg(flow));
    QList<QStringList> rows;
    while (q.next())
        rows.append({q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                     q.value(5).toString()});
    table->setRowCount(rows.size());
    const auto put = [table](int row, int column, const QString& text) {
        if (QTableWidgetItem* item = table->item(row, column))
            item->setText(text);
        else
            table->setItem(row, column, new QTableWidgetItem(text));
    };
    for (int i = 0; i < rows.size(); ++i) {
        put(i, 0, QString::number(i + 1));
        for (int c = 0; c < 5; ++c)
            put(i, c + 1, rows[i][c]);
    }
}

QTableWidget* bareStepTable(QDialog*& host)
{
    QTableWidget* table = hostedTable(host, 7, QSize(1166, 753));
    table->setItemDelegateForColumn(6, new BareStepButtons(table));
    table->verticalHeader()->setDefaultSectionSize(32);
    return table;
}

// The two steps at `row` and `row + 1` exchange ordinals, as a move writes.
void bareSwapOrdinals(QSqlDatabase& db, int row, int i)
{
    const QString a = QStringLiteral("%1-%2").arg(BIG_MOVE_FLOW).arg(row, 6, 10, QLatin1Char('0'));
    const QString b = QStringLiteral("%1-%2").arg(BIG_MOVE_FLOW).arg(row + 1, 6, 10, QLatin1Char('0'));
    db.transaction();
    QSqlQuery u(db);
    u.prepare(QStringLiteral("UPDATE FlowScript SET ordinal = ? WHERE code = ?"));
    u.addBindValue(102200 - (i % 2) * 200);
    u.addBindValue(a);
    u.exec();
    u.addBindValue(100200 + (i % 2) * 200);
    u.addBindValue(b);
    u.exec();
    db.commit();
}

// A step moved down at 1,000 steps: the move and what the table shows then.
void benchStepMove(QSqlDatabase& bareDb)
{
    std::vector<double> program, bare, bareWidgets;
    {
        FlowDetailForm page;
        page.SetFlow(FlowService().get(BIG_MOVE_FLOW));
        page.resize(1166, 753);
        page.show();
        settle();
        auto* table = page.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        auto* buttons = qobject_cast<RowButtonDelegate*>(table->itemDelegateForColumn(6));
        const int down = buttons ? buttons->buttonIndex(QStringLiteral("pushButton_down")) : -1;
        for (int i = 0; i < REPEATS; ++i)
            program.push_back(timeMs([&] {
                if (buttons)
                    buttons->activate(500, down); // as a click on the row's "下移"
                else
                    page.onMoveDownClicked(table, 500);
                table->viewport()->repaint();
            }));
    }
    QDialog* host = nullptr;
    QTableWidget* bareTable = bareStepTable(host);
    bareStepRefill(bareDb, bareTable, BIG_MOVE_FLOW);
    host->show();
    settle();
    for (int i = 0; i < REPEATS; ++i)
        bare.push_back(timeMs([&] {
            bareSwapOrdinals(bareDb, 500, i);
            bareStepRefill(bareDb, bareTable, BIG_MOVE_FLOW);
            bareTable->viewport()->repaint();
        }));
    delete host;
    // For reference: the bare refill that makes a widget per row anew.
    QTableWidget* widgetTable = hostedTable(host, 7, QSize(1166, 753));
    host->show();
    bareStepFill(bareDb, widgetTable, BIG_MOVE_FLOW);
    settle();
    for (int i = 0; i < REPEATS; ++i)
        bareWidgets.push_back(timeMs([&] {
            bareSwapOrdinals(bareDb, 500, i + 1);
            bareStepFill(bareDb, widgetTable, BIG_MOVE_FLOW);
        }));
    delete host;
    settle();
    printRow("flow tab: move one step, 1,000 steps", median(program), median(bare), "<= 3x");
    printRow("  same, bare Qt refill with a widget per row", median(program), median(bareWidgets), "(for reference)");
}

// The flow tab opened (made, filled and shown) at 1,000 and 10,000 steps.
void benchFlowTabOpen(QSqlDatabase& bareDb)
{
    for (const QString& flow : {BIG_MOVE_FLOW, BIG_ADD_FLOW}) {
        std::vector<double> program, bare;
        for (int i = 0; i < 3; ++i) {
            FlowDetailForm* page = nullptr;
            program.push_back(timeMs([&] {
                page = new FlowDetailForm();
                page->SetFlow(FlowService().get(flow));
                page->resize(1166, 753);
                page->show();
            }));
            delete page;
            settle();
            // The tab reads its steps when it is shown and again when its
            // window is activated: the bare table is filled twice as well,
            // the second time on the shown window.
            QDialog* host = nullptr;
            bare.push_back(timeMs([&] {
                QTableWidget* table = bareStepTable(host);
                bareStepRefill(bareDb, table, flow);
                host->show();
                bareStepRefill(bareDb, table, flow);
            }));
            delete host;
            settle();
        }
        QString code = flow;
        const int steps = FlowService().getFlow(code).scripts.size();
        const QByteArray what = QStringLiteral("flow tab: open, %L1 steps").arg(steps).toUtf8();
        printRow(what.constData(), median(program), median(bare), "(reference)");
    }
}
}

// ---- the lists: dictionary values and to-do list ---------------------------

// The bare program's row buttons: the icons painted where a row of 30 x 30
// buttons would stand, no widget at all.
class BareIconDelegate : public QStyledItemDelegate
{
public:
    BareIconDelegate(QList<QIcon> shown, QObject* parent) : QStyledItemDelegate(parent), icons(std::move(shown)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        QRect button(option.rect.left(), option.rect.center().y() - 15, 30, 30);
        for (const QIcon& icon : icons) {
            icon.paint(painter, button.adjusted(7, 7, -7, -7));
            button.translate(36, 0);
        }
    }

private:
    QList<QIcon> icons;
};

QList<QStringList> bareRows(QSqlDatabase& db, const QString& sql, int columns)
{
    QSqlQuery q(db);
    q.exec(sql);
    QList<QStringList> rows;
    while (q.next()) {
        QStringList row;
        for (int c = 1; c <= columns; ++c)
            row << q.value(c).toString();
        rows.append(row);
    }
    return rows;
}

void bareDictFill(QSqlDatabase& db, QTableWidget* table)
{
    const QList<QStringList> rows =
        bareRows(db, QStringLiteral("SELECT code, name, value FROM Dict WHERE dict_type_id = '%1'").arg(DICT_TYPE), 2);
    table->clear();
    table->setRowCount(0);
    table->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        table->setItem(i, 1, new QTableWidgetItem(rows[i][0]));
        table->setItem(i, 2, new QTableWidgetItem(rows[i][1]));
    }
}

void bareTodoFill(QSqlDatabase& db, QTableWidget* table)
{
    const QList<QStringList> rows = bareRows(
        db,
        QStringLiteral("SELECT code, name, flow_name, system_title, create_date, send_status FROM Project "
                       "WHERE type = 'todo'"),
        5);
    table->clear();
    table->setRowCount(0);
    table->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        auto* box = new QTableWidgetItem();
        box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        box->setCheckState(Qt::Unchecked);
        table->setItem(i, 0, box);
        table->setItem(i, 1, new QTableWidgetItem(QString::number(i + 1)));
        for (int c = 0; c < 5; ++c)
            table->setItem(i, c + 2, new QTableWidgetItem(rows[i][c]));
    }
}

// One list window against the bare program, three rounds: the window
// opened (`open` makes and shows it), then one row's action (`act`); the
// widgets in the viewport of its table `tableName` are counted. Then the
// bare program's table made, filled and shown (`bareOpen`) and its action
// (`bareAct`, given the round).
struct ListTimes
{
    std::vector<double> open, bareOpen, act, bareAct;
    int rowWidgets = 0;
};

template <class Open, class Act, class BareOpen, class BareAct>
ListTimes measureList(Open open, Act act, const QString& tableName, BareOpen bareOpen, BareAct bareAct)
{
    ListTimes times;
    for (int i = 0; i < 3; ++i) {
        decltype(open()) form = nullptr;
        times.open.push_back(timeMs([&] { form = open(); }));
        times.act.push_back(timeMs([&] { act(form); }));
        const QObject* shown = form;
        const QTableWidget* table = shown->findChild<QTableWidget*>(tableName);
        times.rowWidgets = std::max(times.rowWidgets, int(table->viewport()->findChildren<QWidget*>().size()));
        delete form;
        settle();
        QTableWidget* bareTable = nullptr;
        QDialog* host = nullptr;
        times.bareOpen.push_back(timeMs([&] { bareTable = bareOpen(host); }));
        times.bareAct.push_back(timeMs([&] { bareAct(bareTable, i); }));
        delete host;
        settle();
    }
    return times;
}

// Dictionary values at 10,000: the window opened, then one value deleted.
// The bare program fills a table whose buttons a delegate paints, and
// deletes by one statement and a refill.
void benchDictValues(QSqlDatabase& bareDb)
{
    DictType type;
    type.code = DICT_TYPE;
    orm::ignore(orm::fetchById(type), "bench");
    const QList<QIcon> icons = {QIcon(QStringLiteral(":/img/resources/img/edit.png")),
                                QIcon(QStringLiteral(":/img/resources/img/del.png"))};
    const ListTimes times = measureList(
        [&] {
            auto* form = new DictForm(nullptr);
            form->setDictType(type);
            form->show();
            return form;
        },
        [](DictForm* form) { form->onDeleteClicked(0); }, QStringLiteral("tableWidget"),
        [&](QDialog*& host) {
            QTableWidget* table = hostedTable(host, 4, QSize(600, 580));
            table->setItemDelegateForColumn(3, new BareIconDelegate(icons, table));
            bareDictFill(bareDb, table);
            host->show();
            return table;
        },
        [&](QTableWidget* table, int round) {
            QSqlQuery d(bareDb);
            d.exec(QStringLiteral("DELETE FROM Dict WHERE code = 'dict-%1'")
                       .arg(LIST_ROWS - 1 - round, 6, 10, QLatin1Char('0')));
            bareDictFill(bareDb, table);
        });
    printRow("dictionary values: open, 10,000 values", median(times.open), median(times.bareOpen), "<= 2x");
    printRow("dictionary values: delete one", median(times.act), median(times.bareAct), "<= 2x");
    std::printf("%-44s %10d %10s\n", "  widgets in the value table's viewport", times.rowWidgets, "0");
}

// The standard output swapped for a pipe while the object lives, as a
// launcher gives it: read to its end by a thread of its own (`read`), or by
// nobody at all (a launcher that stopped reading).
class StdoutPipe
{
public:
    explicit StdoutPipe(bool read)
    {
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            std::abort();
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        readEnd = ends[0];
        if (read)
            reader = std::thread([this] {
                char chunk[65536];
                while (::read(readEnd, chunk, sizeof chunk) > 0) {
                }
            });
    }
    ~StdoutPipe()
    {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO); // the pipe's last write end goes: the reader sees its end
        ::close(saved);
        if (reader.joinable())
            reader.join();
        ::close(readEnd);
    }
    StdoutPipe(const StdoutPipe&) = delete;
    StdoutPipe& operator=(const StdoutPipe&) = delete;

private:
    int saved = -1;
    int readEnd = -1;
    std::thread reader;
};

// The to-do list at 10,000: the tab opened (filled when made and again when
// its window is activated), then one work item finished. The bare program
// fills twice as well, the second time on the shown window, and finishes by
// one statement and a refill. The list logs through the program's own
// logger (console and log file, as started by the program) with the
// standard output a pipe that a launcher reads, and once more with a pipe
// that nobody reads.
void benchTodoList(QSqlDatabase& bareDb, const QString& home)
{
    const QList<QIcon> icons = {QIcon(QStringLiteral(":/img/resources/img/finish.png"))};
    const auto measure = [&] {
        return measureList(
            [] {
                auto* form = new TodoTaskForm(nullptr);
                form->resize(1166, 573);
                form->show();
                return form;
            },
            [](TodoTaskForm* form) {
                QMetaObject::invokeMethod(form, "onTodoFinishButtonClicked", Qt::DirectConnection, Q_ARG(int, 0));
            },
            QStringLiteral("tableWidget_wait"),
            [&](QDialog*& host) {
                QTableWidget* table = hostedTable(host, 8, QSize(1166, 573));
                table->setItemDelegateForColumn(7, new BareIconDelegate(icons, table));
                bareTodoFill(bareDb, table);
                host->show();
                bareTodoFill(bareDb, table);
                return table;
            },
            [&](QTableWidget* table, int round) {
                QSqlQuery u(bareDb);
                u.exec(QStringLiteral("UPDATE Project SET type = 'completed' WHERE code = 'task-%1'")
                           .arg(LIST_ROWS - 1 - round, 6, 10, QLatin1Char('0')));
                bareTodoFill(bareDb, table);
            });
    };
    const QString logDir = home + QStringLiteral("/logs");
    ListTimes times, stuck;
    {
        StdoutPipe launcher(true);
        AppCore::GetInstance()->InitLogger(logDir);
        times = measure();
        AppCore::GetInstance()->UnInitLogger();
    }
    {
        StdoutPipe launcher(false);
        AppCore::GetInstance()->InitLogger(logDir);
        stuck = measure();
        AppCore::GetInstance()->UnInitLogger();
    }
    useFileLog(home);
    printRow("to-do list: open, 10,000 rows", median(times.open), median(times.bareOpen), "<= 2x");
    printRow("to-do list: finish one", median(times.act), median(times.bareAct), "<= 2x");
    printRow("to-do list: open, stdout nobody reads", median(stuck.open), median(stuck.bareOpen), "<= 2x");
    std::printf("%-44s %10d %10s\n", "  widgets in the to-do table's viewport", times.rowWidgets, "0");
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--startup"))
        return startupChild(args.at(2), args.at(3));

    // Optional: the measures to run (startup, move, flowtab, add, dict, todo); all by default.
    const QStringList only = args.mid(1);
    const auto wanted = [&only](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    useFileLog(home.path());
    std::printf("temporary HOME %s\n\n", qPrintable(home.path()));

    // Start-up, one child per start.
    if (wanted("startup")) {
        std::printf("%-22s %10s %10s %10s %10s\n", "start-up to shown", "program s", "bare s", "program MB", "bare MB");
        Startup none;
        for (int flows : STARTUP_FLOWS) {
            const QString db = home.path() + QStringLiteral("/startup-%1/VelmoraDB.db").arg(flows);
            SQLiteHelper::init(db);
            seedFlows(flows);
            orm::Database::closeConnection();
            const Startup program = runStartup(QStringLiteral("program"), db);
            const Startup bare = runStartup(QStringLiteral("bare"), db);
            if (flows == 0)
                none = program;
            std::printf("%6d flows %11s %10.3f %10.3f %10.1f %10.1f   (+%.3f s, +%.1f MB over none)\n", flows, "",
                        program.seconds, bare.seconds, program.mb, bare.mb, program.seconds - none.seconds,
                        program.mb - none.mb);
        }
        std::printf("goal: 1,000 flows within 0.5 s and 60 MB of none, linear to 10,000\n\n");
    }

    // The windows, in this process.
    const QString workDb = home.path() + QStringLiteral("/work/VelmoraDB.db");
    SQLiteHelper::init(workDb);
    seedWork();
    BridgeOutsideChannel::install();
    HttpCommandTable::registerAll(*HttpServer::getInstance());
    QSqlDatabase bareDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(BARE_CONNECTION));
    bareDb.setDatabaseName(workDb);
    bareDb.open();

    std::printf("%-44s %10s %10s %7s   %s\n", "measure (ms)", "program", "bare Qt", "ratio", "goal");

    if (wanted("move"))
        benchStepMove(bareDb);
    if (wanted("flowtab"))
        benchFlowTabOpen(bareDb);

    if (wanted("add")) {
        // "addFlowScript" with the flow's tab open, at 10,000 steps.
        FlowDetailForm page;
        page.SetFlow(FlowService().get(BIG_ADD_FLOW));
        page.resize(1166, 753);
        page.show();
        settle();
        std::vector<double> program, bare;
        for (int i = 0; i < REPEATS * 4; ++i) {
            QString command = QStringLiteral("addFlowScript");
            QString body = QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("flowId"), BIG_ADD_FLOW},
                                          {QStringLiteral("name"), QStringLiteral("新步骤%1").arg(i)},
                                          {QStringLiteral("scriptType"), QStringLiteral("element")},
                                          {QStringLiteral("xpath"), QStringLiteral("//input[%1]").arg(i)}})
                    .toJson(QJsonDocument::Compact));
            program.push_back(timeMs([&] { HttpServer::getInstance()->taskProcPost(command, body); }));
        }
        for (int i = 0; i < REPEATS * 4; ++i) {
            const FlowScript step = makeStep(BIG_ADD_FLOW, 100000 + i);
            bare.push_back(timeMs([&] {
                bareDb.transaction();
                QSqlQuery ins(bareDb);
                ins.prepare(QStringLiteral("INSERT INTO FlowScript (code, flow_code, name, locator_path, op_type, "
                                           "ordinal, create_date) VALUES (?, ?, ?, ?, ?, ?, ?)"));
                for (const QVariant& v : QVariantList{step.code, step.flow_code, step.name, step.locator_path,
                                                      step.op_type, step.ordinal, step.create_date})
                    ins.addBindValue(v);
                ins.exec();
                bareDb.commit();
            }));
        }
        printRow("\"addFlowScript\", tab open, 10,000 steps", median(program), median(bare), "<= 1.5x");
    }

    if (wanted("dict"))
        benchDictValues(bareDb);
    if (wanted("todo"))
        benchTodoList(bareDb, home.path());
    return 0;
}
