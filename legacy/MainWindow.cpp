#include "legacy/MainWindow.h"
#include "ui_MainWindow.h"

#include "app/Global.h"
#include "app/util/AppPaths.h"
#include "app/util/MessagePresenter.h"
#include "app/util/DateUtil.h"
#include "app/util/VelmoraContextMgr.h"
#include "bridge/BrowserUtil.h"
#include "bridge/HttpServer.h"
#include "legacy/CustomTabStyle.h"
#include "legacy/FlowListView.h"
#include "legacy/FlowMenu.h"
#include "model/FlowStatusConst.h"
#include "model/FlowTypeConst.h"
#include "model/ProjectStatusConst.h"
#include "model/SQLiteHelper.h"
#include "service/FlowInstService.h"
#include "service/FlowRunState.h"
#include "service/ProjectService.h"
#include "ui/lists/CheckCellDelegate.h"
#include "ui/lists/DictTypeForm.h"
#include "ui/lists/ListRowButtons.h"
#include "ui/lists/RowButtonDelegate.h"
#include "ui/lists/TaskTableSupport.h"
#include "ui/lists/VerifyRuleForm.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTabBar>
#include <QUrl>

#include <spdlog/spdlog.h>

namespace
{
// Maps a stored flow type code to its display label; an unknown type gives an empty cell.
QString flowTypeText(const QString& type)
{
    if (type == FlowTypeConst::COLLECT)
        return QStringLiteral("采集流程");
    if (type == FlowTypeConst::ENTER)
        return QStringLiteral("录入流程");
    if (type == FlowTypeConst::COLLECT_TODO)
        return QStringLiteral("采集待办流程");
    if (type == FlowTypeConst::VERIFY)
        return QStringLiteral("校验流程");
    if (type == FlowTypeConst::COMBINE)
        return QStringLiteral("组合流程");
    return QString();
}

// Only the running and stopped states have labels; any other status, including an empty one, shows
// as "-".
QString flowStatusText(const QString& status)
{
    if (status == FlowStatusConst::RUNNING)
        return QStringLiteral("运行中");
    if (status == FlowStatusConst::STOP)
        return QStringLiteral("已结束");
    return QStringLiteral("-");
}

// clear removes items and header labels but keeps the row and column counts, so the rows are
// zeroed, the column count is set and the labels are set again. Columns fit their contents and the
// last one stretches.
void prepareTable(QTableWidget* table, const QStringList& headers)
{
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
}

// The projects of `list` without every entry whose code is `code`.
void removeByCode(QList<Project>& list, const QString& code)
{
    // Walks backwards so removeAt does not shift entries not yet checked. For example, codes [a,
    // b, a] with code a remove index 2, then index 0, leaving [b].
    for (int i = list.size() - 1; i >= 0; --i)
        if (list.at(i).code == code)
            list.removeAt(i);
}

}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(Global::ShortcutName);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);
    // The collect tab's search edit does not follow the by-name rule.
    connect(ui->lineEdit_collect, &QLineEdit::textChanged, this, &MainWindow::on_lineEdit_textChanged);

    // setStyle does not take ownership of the style. tabStyle keeps it alive until the destructor
    // detaches it from the tab bar.
    tabStyle.reset(new CustomTabStyle());
    ui->tabWidget->tabBar()->setStyle(tabStyle.get());

    // One parentless menu, owned by flowMenu, serves all three lists. Each list's menuOpenHere
    // flag decides which of them acts on a choice.
    flowMenu.reset(new FlowMenu(nullptr));
    // One flow tab: where to store the view pointer, the layout that receives it, the flow type it
    // lists and its log text.
    struct ListTab
    {
        FlowListView** view;
        QVBoxLayout* layout;
        QString type;
        const char* log;
    };
    const ListTab tabs[] = {
        {&collectList, ui->verticalLayout_2, FlowTypeConst::COLLECT, "数据采集 "},
        {&enterList, ui->verticalLayout_3, FlowTypeConst::ENTER, "数据录入 "},
        {&combineList, ui->verticalLayout_uni, FlowTypeConst::COMBINE, "组合流程 "},
    };
    for (const ListTab& tab : tabs) {
        // Created without a parent; addWidget below reparents it to the widget that owns the tab's
        // layout.
        auto* view = new FlowListView(flowMenu.get(), nullptr);
        view->setObjectName(QStringLiteral("listView"));
        view->setViewMode(QListView::IconMode);
        view->setFlow(QListView::LeftToRight);
        view->setFixedWidth(900);
        view->setGridSize(QSize(100, 100));
        view->setIconSize(QSize(80, 80));
        view->setSpacing(10);
        view->setLayoutMode(QListView::Batched);
        view->setAutoFillBackground(true);
        tab.layout->addWidget(view);
        // An empty name lists every flow of the tab's type at startup.
        view->ShowFlowList(tab.type, QString());
        spdlog::info(tab.log);
        *tab.view = view;
    }

    // The task tables: a tick reports with its row; the to-do rows draw
    // their buttons (the detail button is never shown).
    const auto ticks = [this](QTableWidget* table, void (MainWindow::*onState)(int, int)) {
        // Column 0 is the tick column, matching the first header that ShowTodoProject and
        // ShowCompProject set.
        new CheckCellDelegate(table, 0);
        // The member-function pointer lets one lambda serve both tables: each table's ticks reach
        // its own handler with the tick state and the row.
        TaskTable::onTick(table, this, [this, onState](int state, int row) { (this->*onState)(state, row); });
    };
    ticks(ui->tableWidget_wait, &MainWindow::onTodoCheckBoxStateChanged);
    ticks(ui->tableWidget_finish, &MainWindow::onCompCheckBoxStateChanged);
    RowButton detail = listRowButton(QStringLiteral("detailButton"), QStringLiteral(":/img/resources/img/detail.png"),
                                     [this](int row) { onTodoDetailButtonClicked(row); });
    detail.shownOn = [](int) { return false; };
    const RowButton finish = listRowButton(QStringLiteral("finishButton"),
                                           QStringLiteral(":/img/resources/img/finish.png"),
                                           [this](int row) { onTodoFinishButtonClicked(row); });
    // Both buttons go into column 7, the to-do table's last header; the completed table has only
    // seven columns and no buttons.
    new RowButtonDelegate(ui->tableWidget_wait, 7, {detail, finish});

    ui->tabWidget->setCurrentIndex(0);
}

MainWindow::~MainWindow()
{
    // The tab bar must not outlive its style in use.
    ui->tabWidget->tabBar()->setStyle(nullptr);
    delete ui;
}

QString MainWindow::helpDocumentPath()
{
    // Resolved next to the executable. For example, an application directory /opt/app gives
    // /opt/app/ followed by HANDBOOK_FILE_NAME.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(AppPaths::HANDBOOK_FILE_NAME);
}

void MainWindow::onTabChanged(int index)
{
    spdlog::info("主页Tab页改变：tabName:{}", ui->tabWidget->tabText(index).toStdString());
    refreshTab(index);
}

// Indices follow the tab order: 0 to 2 are the flow lists, 3 is to-do, 4 is completed and 5 is run
// records; any other index is left alone. The flow lists reload with an empty name, so text typed
// in their search edits is not applied here, while the task and record tabs read their edits
// again.
void MainWindow::refreshTab(int index)
{
    switch (index) {
    case 0:
        spdlog::info("@刷新数据采集列表");
        collectList->ShowFlowList(FlowTypeConst::COLLECT, QString());
        break;
    case 1:
        spdlog::info("@刷新数据录入列表");
        enterList->ShowFlowList(FlowTypeConst::ENTER, QString());
        break;
    case 2:
        spdlog::info("@刷新组合流程列表");
        combineList->ShowFlowList(FlowTypeConst::COMBINE, QString());
        break;
    case 3:
        spdlog::info("@刷新 待办任务");
        ShowTodoProject();
        break;
    case 4:
        spdlog::info("@刷新 已办任务");
        ShowCompProject();
        break;
    case 5:
        spdlog::info("@刷新流程运行日志");
        ShowFlowInstList();
        break;
    default:
        break;
    }
}

bool MainWindow::event(QEvent* e)
{
    // Every activation reloads the current tab, so returning from a detail, start or dictionary
    // window shows the database as it is now.
    if (e->type() == QEvent::WindowActivate) {
        qDebug() << "Window activated!";
        spdlog::info("主页重新激活：刷新当前tab页:{}", ui->tabWidget->tabText(ui->tabWidget->currentIndex()).toStdString());
        // The lists exist once the constructor has run.
        if (collectList && enterList && combineList)
            refreshTab(ui->tabWidget->currentIndex());
    } else if (e->type() == QEvent::WindowDeactivate) {
        qDebug() << "Window deactivated!";
    }
    return QWidget::event(e);
}

void MainWindow::on_lineEdit_textChanged(const QString& text)
{
    spdlog::info("@数据采集 流程列表搜索栏文本变化 arg1：{}", text.toStdString());
    // Rebuilds the collect list on each keystroke, filtered by name.
    collectList->ShowFlowList(FlowTypeConst::COLLECT, text);
}

void MainWindow::on_lineEdit_enter_textChanged(const QString& text)
{
    spdlog::info("@数据录入 流程列表搜索栏文本变化 arg1：{}", text.toStdString());
    enterList->ShowFlowList(FlowTypeConst::ENTER, text);
}

void MainWindow::on_btOpenBrowser_clicked()
{
    spdlog::info("@MainWindow::on_btOpenBrowser_clicked");
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(AppPaths::HTTP_PORT);
    // A browser that fails to start is only logged; the user sees no message.
    if (!BrowserUtil::openQAXBrowser(url))
        spdlog::info("MainWindow: no browser started for {}", url.toStdString());
}

void MainWindow::on_action_triggered()
{
    const QString path = helpDocumentPath();
    spdlog::info(" doc:{}", path.toStdString());
    // A missing file and a file the system cannot open are reported apart: the first as a warning,
    // the second as a critical error.
    if (QFileInfo::exists(path)) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            MessagePresenter::critical(this, tr("错误"), tr("无法打开帮助文档！"));
    } else {
        MessagePresenter::warning(this, tr("错误"), tr("帮助文档未找到！"));
    }
}

void MainWindow::on_action_4_triggered()
{
    // Each trigger opens another parentless window that is not tied to this one.
    auto* form = new DictTypeForm(nullptr);
    form->show();
}

void MainWindow::on_action_5_triggered()
{
    spdlog::info("@校验规则");
    auto* form = new VerifyRuleForm(nullptr);
    form->show();
}

void MainWindow::on_pushButtonCreateCombineFlow_clicked() {}

// ---- task tabs ---------------------------------------------------------------

void MainWindow::ShowTodoProject()
{
    // Rebuilds the to-do table with the trimmed task-name and flow-name edits as filters. Because
    // every row is new, the ticked list is emptied along with it.
    QTableWidget* table = ui->tableWidget_wait;
    prepareTable(table, {QStringLiteral("选择"), QStringLiteral("序号"), QStringLiteral("任务名称"),
                         QStringLiteral("流程名称"), QStringLiteral("系统名称"), QStringLiteral("采集时间"),
                         QStringLiteral("推送状态"), QStringLiteral("操作")});
    checkedTodoProject.clear();

    const QString name = ui->lineEdit_wait_taskName->text().trimmed();
    const QString flowName = ui->lineEdit_wait_flowName->text().trimmed();
    todoProjectList = ProjectService().searchByTypeAndNameAndFlowName(ProjectStatusConst::TODO, name, flowName);
    spdlog::info("searchByTypeAndNameAndFlowName(type:{},taskName:{},flowName:{})",
                 ProjectStatusConst::TODO.toStdString(), name.toStdString(), flowName.toStdString());
    spdlog::info("todoProjectList size:{}", todoProjectList.size());
    // Set before the empty check, so a search with no results shows a count of 0 rather than the
    // previous count.
    ui->label_todoCount->setText(QStringLiteral("共%1条数据").arg(todoProjectList.size()));
    if (todoProjectList.isEmpty()) {
        spdlog::info("todoProjectList 数据为0条.");
        return;
    }

    // Filling is not ticking.
    const QSignalBlocker quiet(table);
    // With the table's signals blocked, the cell writes of fillRow cannot reach the tick handler
    // and add projects to checkedTodoProject while the rows are built.
    table->setRowCount(todoProjectList.size());
    for (int i = 0; i < todoProjectList.size(); ++i) {
        const Project& project = todoProjectList.at(i);
        TaskTable::fillRow(table, i, project);
        spdlog::info("item.id:{};item.sendStatus:{}", project.code.toStdString(), project.send_status.toStdString());
    }
}

void MainWindow::ShowCompProject()
{
    spdlog::info("@已办");
    // Same as the to-do fill, but for completed projects, with seven columns, no action column and
    // untrimmed search texts.
    QTableWidget* table = ui->tableWidget_finish;
    prepareTable(table, {QStringLiteral("选择"), QStringLiteral("序号"), QStringLiteral("任务名称"),
                         QStringLiteral("流程名称"), QStringLiteral("系统名称"), QStringLiteral("采集时间"),
                         QStringLiteral("推送状态")});
    checkedCompProject.clear();

    const QString name = ui->lineEdit_comp_taskName->text();
    const QString flowName = ui->lineEdit_comp_flowName->text();
    compProjectList = ProjectService().searchByTypeAndNameAndFlowName(ProjectStatusConst::COMPLETED, name, flowName);
    spdlog::info("searchByTypeAndNameAndFlowName(type:{},taskName:{},flowName:{})",
                 ProjectStatusConst::COMPLETED.toStdString(), name.toStdString(), flowName.toStdString());
    spdlog::info("compProjectList size:{}", compProjectList.size());
    ui->label_compCount->setText(QStringLiteral("共%1条数据").arg(compProjectList.size()));
    if (compProjectList.isEmpty()) {
        spdlog::info("compProjectList 数据为0条.");
        return;
    }

    const QSignalBlocker quiet(table);
    table->setRowCount(compProjectList.size());
    for (int i = 0; i < compProjectList.size(); ++i) {
        const Project& project = compProjectList.at(i);
        TaskTable::fillRow(table, i, project);
    }
}

void MainWindow::onTodoCheckBoxStateChanged(int state, int row)
{
    spdlog::info("待办列表点击checkbox {},{}", state, row);
    // A row outside the mirrored list is ignored, for example a tick that refers to rows from
    // before the last reload.
    if (row < 0 || row >= todoProjectList.size())
        return;
    const Project project = todoProjectList.at(row);
    // A tick appends without checking for duplicates, and an untick removes every entry with that
    // code. For example, two ticks of a row followed by one untick leave none.
    if (state == Qt::Checked)
        checkedTodoProject.append(project);
    else
        removeByCode(checkedTodoProject, project.code);
    spdlog::info("checkedTodoProject size:{}", checkedTodoProject.size());
}

void MainWindow::onCompCheckBoxStateChanged(int state, int row)
{
    spdlog::info("已办列表点击checkbox {},{}", state, row);
    if (row < 0 || row >= compProjectList.size())
        return;
    const Project project = compProjectList.at(row);
    // Same rule as the to-do ticks: append on a tick, remove every entry with the same code on an
    // untick.
    if (state == Qt::Checked)
        checkedCompProject.append(project);
    else
        removeByCode(checkedCompProject, project.code);
    spdlog::info("checkedCompProject size:{}", checkedCompProject.size());
}

// Takes the project by value, so only this copy's type becomes COMPLETED; the list entry stays a
// to-do until the next refill. A failed update is logged with the orm error and returns false.
bool MainWindow::finishTodo(Project project)
{
    project.type = ProjectStatusConst::COMPLETED;
    if (SQLiteHelper::update(project))
        return true;
    spdlog::warn("MainWindow: finishing {} failed: {}", project.code.toStdString(), orm::lastError().toStdString());
    return false;
}

void MainWindow::onTodoFinishButtonClicked(int row)
{
    if (row < 0 || row >= todoProjectList.size())
        return;
    // Marking it completed in the database makes the refill below drop this row from the to-do
    // table.
    const bool finished = finishTodo(todoProjectList.at(row));
    // The list shows what the database holds, then a refusal is said.
    ShowTodoProject();
    if (!finished)
        MessagePresenter::warning(this, tr("警告"), tr("保存失败"));
}

void MainWindow::onTodoDetailButtonClicked(int /*row*/) {}

void MainWindow::on_lineEdit_wait_flowName_textChanged(const QString&)
{
    // Each edit of either filter rebuilds the table, which also clears every tick.
    ShowTodoProject();
}

void MainWindow::on_lineEdit_wait_taskName_textChanged(const QString&)
{
    ShowTodoProject();
}

void MainWindow::on_lineEdit_comp_flowName_textChanged(const QString&)
{
    ShowCompProject();
}

void MainWindow::on_lineEdit_comp_taskName_textChanged(const QString&)
{
    ShowCompProject();
}

void MainWindow::on_pushButton_wait_refresh_clicked()
{
    spdlog::info("@点击 待办任务刷新按钮");
    ShowTodoProject();
}

void MainWindow::on_pushButton_comp_refresh_clicked()
{
    spdlog::info("@点击 已办任务刷新按钮");
    ShowCompProject();
}

void MainWindow::on_pushButton_3_clicked()
{
    spdlog::info("@待办任务 批量处置");
    // A copy: the refill below empties the ticked list.
    const QList<Project> ticked = checkedTodoProject;
    bool allFinished = true;
    for (const Project& project : ticked)
        allFinished = finishTodo(project) && allFinished;
    ShowTodoProject();
    if (!allFinished)
        MessagePresenter::warning(this, tr("警告"), tr("保存失败"));
}

void MainWindow::on_pushButton_comp_batch_del_clicked()
{
    spdlog::info("@已办任务 批量删除");
    // A copy, because ShowCompProject below clears checkedCompProject. Deletion goes on past a
    // failed row, and one warning covers them all.
    const QList<Project> ticked = checkedCompProject;
    bool allDeleted = true;
    for (const Project& project : ticked) {
        if (!SQLiteHelper::del(project)) {
            spdlog::warn("MainWindow: deleting {} failed: {}", project.code.toStdString(),
                         orm::lastError().toStdString());
            allDeleted = false;
        }
    }
    ShowCompProject();
    if (!allDeleted)
        MessagePresenter::warning(this, tr("警告"), tr("删除失败"));
}

// ---- run records -------------------------------------------------------------

void MainWindow::ShowFlowInstList()
{
    spdlog::info("@流程运行日志");
    // Rebuilds the run-record table with the flow-name edit as filter. flowInstList keeps the
    // records in row order for the stop button.
    const QString text = ui->lineEdit_log_flowName->text();
    QTableWidget* table = ui->tableWidget_log;
    prepareTable(table, {QStringLiteral("序号"), QStringLiteral("流程名称"), QStringLiteral("流程类型"),
                         QStringLiteral("系统名称"), QStringLiteral("开始时间"), QStringLiteral("状态")});

    flowInstList = FlowInstService().searchFlowInst(text);
    spdlog::info("flowInstList size:{}", flowInstList.size());
    if (flowInstList.isEmpty()) {
        spdlog::info("flowInstList 数据为0条.");
        return;
    }
    table->setRowCount(flowInstList.size());
    for (int i = 0; i < flowInstList.size(); ++i) {
        const FlowInst& inst = flowInstList.at(i);
        // Column 0 is a 1-based sequence number, not a stored id; for example, row index 0 shows
        // "1".
        table->setItem(i, 0, new QTableWidgetItem(QStringLiteral("%1").arg(i + 1)));
        table->setItem(i, 1, new QTableWidgetItem(inst.flow_name));
        table->setItem(i, 2, new QTableWidgetItem(flowTypeText(inst.flow_type)));
        table->setItem(i, 3, new QTableWidgetItem(inst.system_title));
        table->setItem(i, 4, new QTableWidgetItem(inst.create_date));
        table->setItem(i, 5, new QTableWidgetItem(flowStatusText(inst.status)));
    }
}

void MainWindow::on_lineEdit_log_flowName_textChanged(const QString&)
{
    ShowFlowInstList();
}

void MainWindow::on_pushButton_log_refresh_clicked()
{
    spdlog::info("@ 流程运行日志 刷新按钮");
    ShowFlowInstList();
}

void MainWindow::on_pushButton_log_stop_clicked()
{
    spdlog::info("@ 流程运行日志 停止按钮");
    // The current row indexes flowInstList; no selection (-1) or a row beyond the list is refused.
    const int row = ui->tableWidget_log->currentRow();
    if (row < 0 || row >= flowInstList.size()) {
        spdlog::info("未选中有效行。");
        return;
    }
    // Decided first from the copy loaded with the table. The record is then read again, because
    // the extension may have changed it since the table was filled.
    if (flowInstList.at(row).status != FlowStatusConst::RUNNING)
        return;

    // A stop closes the run as the extension's own stop does: the state and
    // the end time (unless the extension stored one meanwhile); the other
    // columns stay as they are in the database. The extension is told, so the
    // browser does not go on with a run that shows as ended.
    FlowInst stored = flowInstList.at(row);
    bool refused = false;
    // Reloads the record into stored. If it no longer exists, the table is refreshed and nothing
    // is written.
    if (!SQLiteHelper::get(stored)) {
        spdlog::warn("MainWindow: run record {} is gone", stored.code.toStdString());
        ShowFlowInstList();
        return;
    }
    // Checked again on the fresh copy: a run that has already ended is not written, and only the
    // table is refreshed.
    if (stored.status == FlowStatusConst::RUNNING) {
        stored.status = FlowStatusConst::STOP;
        // Only the listed columns are written, so other columns keep their stored values. For
        // example, an empty end_date adds end_date, and two columns are updated.
        QStringList columns{QStringLiteral("status")};
        if (stored.end_date.isEmpty()) {
            stored.end_date = DateUtil::now();
            columns << QStringLiteral("end_date");
        }
        // The follow-up steps run only after a successful write. A refused stop leaves the queued
        // context, the run state and the extension untouched.
        if (orm::update(stored, columns)) {
            FlowInstService().notification(stored);
            // The user's stop ends the flow's queued series as well, as the
            // flow tab's stop does; the flow's tab then gives back its buttons.
            if (VelmoraContextMgr::removeVelmoraContext(stored.flow_code))
                spdlog::info("MainWindow: queued runs of {} dropped", stored.flow_code.toStdString());
            // Its start has ended with it: the flow may be started again.
            FlowRunState::instance()->release(stored.flow_code);
            emit HttpServer::getInstance()->stopFlow(stored.flow_code, FlowStatusConst::STOP);
        } else {
            spdlog::warn("MainWindow: stopping {} failed: {}", stored.code.toStdString(),
                         orm::lastError().toStdString());
            refused = true;
        }
    }
    // The refill comes before the warning, so the table shows the stored state while the message
    // is open.
    ShowFlowInstList();
    if (refused)
        MessagePresenter::warning(this, tr("警告"), tr("保存失败"));
}
