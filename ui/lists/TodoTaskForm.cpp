#include "ui/lists/TodoTaskForm.h"

#include "app/util/MessagePresenter.h"
#include "model/ProjectStatusConst.h"
#include "model/SQLiteHelper.h"
#include "service/ProjectService.h"
#include "ui/lists/ListRowButtons.h"
#include "ui/lists/RowButtonDelegate.h"
#include "ui/lists/TaskTableSupport.h"
#include "ui/shell/HintTextColour.h"

#include "ui_TodoTaskForm.h"

#include <QDebug>
#include <QEvent>
#include <QPointer>

#include <spdlog/spdlog.h>

TodoTaskForm::TodoTaskForm(QWidget* parent) : TabContentDialog(parent), ui(new Ui::TodoTaskForm)
{
    ui->setupUi(this);
    HintTextColour::soften(this);
    TaskTable::onTick(ui->tableWidget_wait, this, [this](int state, int row) { onTodoCheckBoxStateChanged(state, row); });
    // The operations column: the detail button (never shown: there is no
    // detail view) and the finish button at the cell's left edge.
    RowButton detail = listRowButton(QStringLiteral("pushButtonDetail"), QStringLiteral(":/img/resources/img/detail.png"),
                                     [this](int row) { onTodoDetailButtonClicked(row); });
    detail.shownOn = [](int) { return false; };
    const RowButton finish = listRowButton(QStringLiteral("pushButtonFinish"),
                                           QStringLiteral(":/img/resources/img/finish.png"),
                                           [this](int row) { onTodoFinishButtonClicked(row); });
    new RowButtonDelegate(ui->tableWidget_wait, 7, {detail, finish}, -1, RowButtonDelegate::PackLeft);
    showTodoProject();
}

TodoTaskForm::~TodoTaskForm()
{
    delete ui;
}

void TodoTaskForm::refreshTabContent()
{
    spdlog::info("TodoTaskForm::refreshTabContent()");
    showTodoProject();
}

void TodoTaskForm::refresh()
{
    showTodoProject();
}

bool TodoTaskForm::event(QEvent* event)
{
    spdlog::info("TodoTaskForm::event(),type:{}", int(event->type()));
    // Each activation of this widget's window runs a full refill, so the list follows changes made
    // elsewhere.
    if (event->type() == QEvent::WindowActivate) {
        qDebug() << "TodoTaskForm activated!";
        refresh();
    } else if (event->type() == QEvent::WindowDeactivate) {
        qDebug() << "TodoTaskForm deactivated!";
    }
    return QWidget::event(event);
}

QString TodoTaskForm::sendStatusText(const QString& sendStatus)
{
    return TaskTable::sendStatusText(sendStatus);
}

void TodoTaskForm::initTable()
{
    TaskTable::setUp(ui->tableWidget_wait, true, false);
}

void TodoTaskForm::showTodoProject()
{
    const QString taskName = ui->lineEdit_wait_taskName->text().trimmed();
    const QString flowName = ui->lineEdit_wait_flowName->text().trimmed();
    spdlog::info("(taskName:{},flowName:{})", taskName.toStdString(), flowName.toStdString());

    QTableWidget* table = ui->tableWidget_wait;
    // clear() also drops the header items, so initTable sets the table up again below before any
    // row is filled.
    table->clear();
    table->setRowCount(0);
    ui->pushButton->hide();
    table->hideColumn(6);
    // Ticks refer to rows of the old list, so they are dropped with it.
    checkedTodoProject.clear();
    initTable();

    spdlog::info("searchByTypeAndNameAndFlowName(type:{},taskName:{},flowName:{})",
                 ProjectStatusConst::TODO.toStdString(), taskName.toStdString(), flowName.toStdString());
    todoProjectList = ProjectService().searchByTypeAndNameAndFlowName(ProjectStatusConst::TODO, taskName, flowName);
    spdlog::info("todoProjectList size:{}", todoProjectList.size());
    // The count label is set before the empty check, so a search with no match still shows its
    // zero count.
    ui->label_todoCount->setText(TaskTable::countText(todoProjectList.size()));
    if (todoProjectList.isEmpty()) {
        spdlog::info("todoProjectList 数据为0条.");
        return;
    }

    // Rows are sized once up front, and fillRow then writes row i from element i, which is the
    // order the handlers assume.
    table->setRowCount(todoProjectList.size());
    for (int i = 0; i < todoProjectList.size(); ++i) {
        const Project& item = todoProjectList.at(i);
        spdlog::info("待办任务 填充数据 row:{} 任务名称:{}", i, item.name.toStdString());
        spdlog::info("item.id:{};item.sendStatus:{}", item.code.toStdString(), item.send_status.toStdString());

        TaskTable::fillRow(table, i, item);
    }
}

void TodoTaskForm::onTodoCheckBoxStateChanged(int state, int row)
{
    spdlog::info("待办列表点击checkbox {},{}", state, row);
    // applyTick keeps checkedTodoProject in step with the tick. When it reports false, only the
    // size log is skipped.
    if (!TaskTable::applyTick(checkedTodoProject, todoProjectList, state, row))
        return;
    spdlog::info("checkedTodoProject size:{}", checkedTodoProject.size());
}

void TodoTaskForm::onTodoFinishButtonClicked(int row)
{
    // A row index from the delegate can be stale or out of range, and such clicks do nothing.
    if (row < 0 || row >= todoProjectList.size())
        return;
    Project project = todoProjectList.at(row);
    project.type = ProjectStatusConst::COMPLETED;
    // Only the status changes: the other columns may have been changed since
    // the list was read and keep what is stored.
    if (!orm::update(project, {QStringLiteral("type")})) {
        spdlog::error("TodoTaskForm::onTodoFinishButtonClicked() 状态更新失败 {} {}", project.code.toStdString(),
                      orm::lastError().toStdString());
        // The warning can run its own event loop, during which the form may be destroyed. The
        // QPointer tells whether refilling is still possible afterwards.
        const QPointer<TodoTaskForm> self(this);
        MessagePresenter::warning(this, QStringLiteral("警告"), QStringLiteral("保存失败"));
        if (self)
            showTodoProject(); // what the database holds
        return;
    }
    // The finished work item leaves the list; the other rows stay as read,
    // numbered anew, unticked as after a refill.
    TaskTable::untickAll(ui->tableWidget_wait);
    checkedTodoProject.clear();
    todoProjectList.removeAt(row);
    TaskTable::removeRow(ui->tableWidget_wait, row);
    ui->label_todoCount->setText(TaskTable::countText(todoProjectList.size()));
}

void TodoTaskForm::onTodoDetailButtonClicked(int)
{
}

void TodoTaskForm::on_pushButton_wait_refresh_clicked()
{
    spdlog::info("@TodoTaskForm::on_pushButton_wait_refresh_clicked 点击刷新");
    showTodoProject();
}

void TodoTaskForm::on_pushButton_3_clicked()
{
}
