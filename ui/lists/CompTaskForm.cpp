/*
 * Lists the completed work items that match two search texts, one row per item with a check box,
 * and deletes the ticked ones together. The constructor sends each tick to
 * onCompCheckBoxStateChanged and sets up the table. ShowCompProject empties the table and the
 * ticked list, reruns the search and fills row i from element i of compProjectList, so a row
 * number always picks the matching item. Batch delete removes the ticked items inside one
 * orm::Transaction, warns if any delete or the commit fails, and then refills the table whatever
 * the outcome.
 */
#include "ui/lists/CompTaskForm.h"

#include "app/util/MessagePresenter.h"
#include "model/ProjectStatusConst.h"
#include "model/SQLiteHelper.h"
#include "service/ProjectService.h"
#include "ui/lists/TaskTableSupport.h"
#include "ui/shell/HintTextColour.h"

#include "ui_CompTaskForm.h"

#include <QEvent>

#include <spdlog/spdlog.h>

CompTaskForm::CompTaskForm(QWidget* parent) : TabContentDialog(parent), ui(new Ui::CompTaskForm)
{
    ui->setupUi(this);
    HintTextColour::soften(this);
    // Each tick of a row's box reports its state and row, and the handler keeps checkedCompProject
    // in step with the table.
    TaskTable::onTick(ui->tableWidget_finish, this, [this](int state, int row) { onCompCheckBoxStateChanged(state, row); });
    initTable();
}

CompTaskForm::~CompTaskForm()
{
    delete ui;
}

void CompTaskForm::refreshTabContent()
{
    spdlog::info("CompTaskForm::refreshTabContent()");
    ShowCompProject();
}

void CompTaskForm::refresh()
{
    ShowCompProject();
}

bool CompTaskForm::event(QEvent* event)
{
    spdlog::info("@CompTaskForm::event(),event->type(): {}", int(event->type()));
    // Activation refills the table, so changes made in other windows appear here; every event,
    // this one included, is then passed on unchanged.
    if (event->type() == QEvent::WindowActivate)
        refresh();
    return QWidget::event(event);
}

void CompTaskForm::initTable()
{
    TaskTable::setUp(ui->tableWidget_finish, false, true);
}

void CompTaskForm::ShowCompProject()
{
    spdlog::info("@CompTaskForm::ShowCompProject() 已办");
    QTableWidget* table = ui->tableWidget_finish;
    table->clear();
    table->setRowCount(0);
    // Ticks name rows of the old fill, so they are dropped with it; after any refill nothing is
    // ticked.
    checkedCompProject.clear();
    // clear() also removed the header items, so the table's set-up is applied again before rows
    // are added.
    initTable();

    // Taken as typed: blanks around a text are part of the search.
    const QString taskName = ui->lineEdit_comp_taskName->text();
    const QString flowName = ui->lineEdit_comp_flowName->text();
    compProjectList = ProjectService().searchByTypeAndNameAndFlowName(ProjectStatusConst::COMPLETED, taskName, flowName);
    spdlog::info("compProjectList size:{}", compProjectList.size());
    // Set before the empty check, so an empty search also shows its count of zero.
    ui->label_compCount->setText(TaskTable::countText(compProjectList.size()));
    if (compProjectList.isEmpty()) {
        spdlog::info("compProjectList 数据为0条.");
        return;
    }

    table->setRowCount(compProjectList.size());
    for (int i = 0; i < compProjectList.size(); ++i) {
        const Project& item = compProjectList.at(i);
        spdlog::info("填充数据 row:{}", i);
        TaskTable::fillRow(table, i, item);
        spdlog::info("已办任务 填充数据 row:{} 任务名称:{}", i, item.name.toStdString());
        spdlog::info("填充数据 row:{} finish", i);
    }
}

void CompTaskForm::onCompCheckBoxStateChanged(int state, int row)
{
    spdlog::info("已办列表点击checkbox {},{}", state, row);
    // The size is logged only when applyTick returns true.
    if (!TaskTable::applyTick(checkedCompProject, compProjectList, state, row))
        return;
    spdlog::info("checkedCompProject size:{}", checkedCompProject.size());
}

void CompTaskForm::on_pushButton_comp_refresh_clicked()
{
    spdlog::info("@点击 已办任务刷新按钮");
    ShowCompProject();
}

void CompTaskForm::on_pushButton_comp_batch_del_clicked()
{
    spdlog::info("@已办任务 批量删除");
    if (!checkedCompProject.isEmpty()) {
        const QList<Project> toDelete = checkedCompProject;
        // All ticked work items go together, or none does.
        // The scope ends before the box: writes served while it is open must
        // not join it.
        bool deleted = true;
        {
            orm::Transaction tx;
            for (const Project& project : toDelete)
                deleted = orm::deleteById(project) && deleted;
            // && skips the commit when a delete already failed.
            deleted = deleted && tx.commit();
        }
        if (!deleted) {
            spdlog::error("CompTaskForm 批量删除失败 {}", orm::lastError().toStdString());
            MessagePresenter::warning(this, QStringLiteral("批量删除"),
                                      QStringLiteral("删除失败，选中的工作项均未删除。"));
        }
    }
    // Refills even when nothing was ticked or the delete failed, which also clears the ticks.
    ShowCompProject();
}
