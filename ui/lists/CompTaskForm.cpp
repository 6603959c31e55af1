#include "ui/lists/CompTaskForm.h"

#include "app/util/MessagePresenter.h"
#include "model/ProjectStatusConst.h"
#include "model/SQLiteHelper.h"
#include "service/ProjectService.h"
#include "ui/lists/TodoTaskForm.h"

#include "ui_CompTaskForm.h"

#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QTableWidgetItem>

#include <spdlog/spdlog.h>

CompTaskForm::CompTaskForm(QWidget* parent) : TabContentDialog(parent), ui(new Ui::CompTaskForm)
{
    ui->setupUi(this);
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
    if (event->type() == QEvent::WindowActivate)
        refresh();
    return QWidget::event(event);
}

void CompTaskForm::initTable()
{
    QTableWidget* table = ui->tableWidget_finish;
    table->setColumnCount(7);
    table->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("序号"), QStringLiteral("工作项名称"),
                                      QStringLiteral("任务名称"), QStringLiteral("系统名称"), QStringLiteral("采集时间"),
                                      QStringLiteral("推送状态")});
    table->hideColumn(6);
    const int widths[] = {60, 60, 320, 220, 220, 120, 120};
    for (int column = 0; column < 7; ++column)
        table->setColumnWidth(column, widths[column]);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setStyleSheet(QStringLiteral("background-color: #f2f2f2;"));
}

void CompTaskForm::ShowCompProject()
{
    spdlog::info("@CompTaskForm::ShowCompProject() 已办");
    QTableWidget* table = ui->tableWidget_finish;
    // The table disposes of its old check boxes later, not here.
    table->clear();
    table->setRowCount(0);
    checkedCompProject.clear();
    initTable();

    // Taken as typed: blanks around a text are part of the search.
    const QString taskName = ui->lineEdit_comp_taskName->text();
    const QString flowName = ui->lineEdit_comp_flowName->text();
    compProjectList = ProjectService().searchByTypeAndNameAndFlowName(ProjectStatusConst::COMPLETED, taskName, flowName);
    spdlog::info("compProjectList size:{}", compProjectList.size());
    ui->label_compCount->setText(QStringLiteral("共%1条数据").arg(compProjectList.size()));
    if (compProjectList.isEmpty()) {
        spdlog::info("compProjectList 数据为0条.");
        return;
    }

    table->setRowCount(compProjectList.size());
    for (int i = 0; i < compProjectList.size(); ++i) {
        const Project& item = compProjectList.at(i);
        spdlog::info("填充数据 row:{}", i);
        auto* box = new QCheckBox(table);
        connect(box, &QCheckBox::stateChanged, this, [this, i](int state) { onCompCheckBoxStateChanged(state, i); });
        table->setCellWidget(i, 0, box);
        table->setItem(i, 1, new QTableWidgetItem(QString::number(i + 1)));
        table->setItem(i, 2, new QTableWidgetItem(item.name));
        table->setItem(i, 3, new QTableWidgetItem(item.flow_name));
        table->setItem(i, 4, new QTableWidgetItem(item.system_title));
        table->setItem(i, 5, new QTableWidgetItem(item.create_date));
        table->setItem(i, 6, new QTableWidgetItem(TodoTaskForm::sendStatusText(item.send_status)));
        spdlog::info("已办任务 填充数据 row:{} 任务名称:{}", i, item.name.toStdString());
        spdlog::info("填充数据 row:{} finish", i);
    }
}

void CompTaskForm::onCompCheckBoxStateChanged(int state, int row)
{
    spdlog::info("已办列表点击checkbox {},{}", state, row);
    if (row < 0 || row >= compProjectList.size())
        return;
    const Project project = compProjectList.at(row);
    if (state == Qt::Checked) {
        checkedCompProject.append(project);
    } else {
        for (int i = checkedCompProject.size() - 1; i >= 0; --i)
            if (checkedCompProject.at(i).code == project.code)
                checkedCompProject.removeAt(i);
    }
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
        orm::Transaction tx;
        bool deleted = true;
        for (const Project& project : toDelete)
            deleted = orm::deleteById(project) && deleted;
        if (!deleted || !tx.commit()) {
            spdlog::error("CompTaskForm 批量删除失败 {}", orm::lastError().toStdString());
            MessagePresenter::warning(this, QStringLiteral("批量删除"),
                                      QStringLiteral("删除失败，选中的工作项均未删除。"));
        }
    }
    ShowCompProject();
}
