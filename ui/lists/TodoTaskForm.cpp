#include "ui/lists/TodoTaskForm.h"

#include "model/ProjectStatusConst.h"
#include "model/SQLiteHelper.h"
#include "service/ProjectService.h"

#include "ui_TodoTaskForm.h"

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTableWidgetItem>

#include <spdlog/spdlog.h>

TodoTaskForm::TodoTaskForm(QWidget* parent) : TabContentDialog(parent), ui(new Ui::TodoTaskForm)
{
    ui->setupUi(this);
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
    if (sendStatus == QLatin1String("0"))
        return QStringLiteral("不需要推送");
    if (sendStatus == QLatin1String("1"))
        return QStringLiteral("未推送");
    if (sendStatus == QLatin1String("2"))
        return QStringLiteral("已推送");
    return QString();
}

void TodoTaskForm::initTable()
{
    QTableWidget* table = ui->tableWidget_wait;
    table->setColumnCount(8);
    table->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("序号"), QStringLiteral("工作项名称"),
                                      QStringLiteral("任务名称"), QStringLiteral("系统名称"), QStringLiteral("采集时间"),
                                      QStringLiteral("推送状态"), QStringLiteral("操作")});
    const int widths[] = {60, 60, 320, 220, 220, 120, 120, 120};
    for (int column = 0; column < 8; ++column)
        table->setColumnWidth(column, widths[column]);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setStyleSheet(QStringLiteral("background-color: #f2f2f2;"));
}

void TodoTaskForm::showTodoProject()
{
    const QString taskName = ui->lineEdit_wait_taskName->text().trimmed();
    const QString flowName = ui->lineEdit_wait_flowName->text().trimmed();
    spdlog::info("(taskName:{},flowName:{})", taskName.toStdString(), flowName.toStdString());

    // The table disposes of its old check boxes and buttons later (not
    // here), so a row's finish button may refill the table from inside its
    // own click.
    QTableWidget* table = ui->tableWidget_wait;
    table->clear();
    table->setRowCount(0);
    ui->pushButton->hide();
    table->hideColumn(6);
    checkedTodoProject.clear();
    initTable();

    spdlog::info("searchByTypeAndNameAndFlowName(type:{},taskName:{},flowName:{})",
                 ProjectStatusConst::TODO.toStdString(), taskName.toStdString(), flowName.toStdString());
    todoProjectList = ProjectService().searchByTypeAndNameAndFlowName(ProjectStatusConst::TODO, taskName, flowName);
    spdlog::info("todoProjectList size:{}", todoProjectList.size());
    ui->label_todoCount->setText(QStringLiteral("共%1条数据").arg(todoProjectList.size()));
    if (todoProjectList.isEmpty()) {
        spdlog::info("todoProjectList 数据为0条.");
        return;
    }

    table->setRowCount(todoProjectList.size());
    for (int i = 0; i < todoProjectList.size(); ++i) {
        const Project& item = todoProjectList.at(i);
        spdlog::info("待办任务 填充数据 row:{} 任务名称:{}", i, item.name.toStdString());
        spdlog::info("item.id:{};item.sendStatus:{}", item.code.toStdString(), item.send_status.toStdString());

        auto* box = new QCheckBox(table);
        connect(box, &QCheckBox::stateChanged, this, [this, i](int state) { onTodoCheckBoxStateChanged(state, i); });
        table->setCellWidget(i, 0, box);
        table->setItem(i, 1, new QTableWidgetItem(QString::number(i + 1)));
        table->setItem(i, 2, new QTableWidgetItem(item.name));
        table->setItem(i, 3, new QTableWidgetItem(item.flow_name));
        table->setItem(i, 4, new QTableWidgetItem(item.system_title));
        table->setItem(i, 5, new QTableWidgetItem(item.create_date));
        table->setItem(i, 6, new QTableWidgetItem(sendStatusText(item.send_status)));

        auto* cell = new QWidget(table);
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* detail = new QPushButton(cell);
        detail->setObjectName(QStringLiteral("pushButtonDetail"));
        detail->setIcon(QIcon(QStringLiteral(":/img/resources/img/detail.png")));
        detail->setFixedSize(30, 30);
        detail->hide();
        auto* finish = new QPushButton(cell);
        finish->setObjectName(QStringLiteral("pushButtonFinish"));
        finish->setIcon(QIcon(QStringLiteral(":/img/resources/img/finish.png")));
        finish->setFixedSize(30, 30);
        layout->addWidget(detail);
        layout->addWidget(finish);
        layout->addStretch();
        connect(detail, &QPushButton::clicked, this, [this, i] { onTodoDetailButtonClicked(i); });
        connect(finish, &QPushButton::clicked, this, [this, i] { onTodoFinishButtonClicked(i); });
        table->setCellWidget(i, 7, cell);
    }
}

void TodoTaskForm::onTodoCheckBoxStateChanged(int state, int row)
{
    spdlog::info("待办列表点击checkbox {},{}", state, row);
    if (row < 0 || row >= todoProjectList.size())
        return;
    const Project project = todoProjectList.at(row);
    if (state == Qt::Checked) {
        checkedTodoProject.append(project);
    } else {
        for (int i = checkedTodoProject.size() - 1; i >= 0; --i)
            if (checkedTodoProject.at(i).code == project.code)
                checkedTodoProject.removeAt(i);
    }
    spdlog::info("checkedTodoProject size:{}", checkedTodoProject.size());
}

void TodoTaskForm::onTodoFinishButtonClicked(int row)
{
    if (row < 0 || row >= todoProjectList.size())
        return;
    Project project = todoProjectList.at(row);
    project.type = ProjectStatusConst::COMPLETED;
    // Only the status changes: the other columns may have been changed since
    // the list was read and keep what is stored.
    if (!orm::update(project, {QStringLiteral("type")}))
        spdlog::error("TodoTaskForm::onTodoFinishButtonClicked() 状态更新失败 {} {}", project.code.toStdString(),
                      orm::lastError().toStdString());
    showTodoProject();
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
