#include "ui/flow/FlowListForm.h"

#include "model/FlowTypeConst.h"
#include "model/Flows.h"
#include "service/FlowService.h"
#include "ui/lists/CheckCellDelegate.h"
#include "ui/lists/TableCells.h"

#include "ui_FlowListForm.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidgetItem>

FlowListForm::FlowListForm(QWidget* parent) : QDialog(parent), ui(new Ui::FlowListForm)
{
    ui->setupUi(this);
    showFlows();
    ui->tableWidgetFlowList->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("任务名称")});
    ui->tableWidgetFlowList->setColumnWidth(0, 60);
    ui->tableWidgetFlowList->setColumnWidth(1, 400);
    ui->tableWidgetFlowList->horizontalHeader()->setStyleSheet(QStringLiteral("background-color: #f2f2f2;"));
    ui->tableWidgetFlowList->verticalHeader()->setVisible(false);
    // A row's check box is its checkable first cell (no widget per row); a
    // click on it or Space on the current cell ticks it.
    new CheckCellDelegate(ui->tableWidgetFlowList, 0);
    connect(ui->tableWidgetFlowList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 0)
            onCheckBoxStateChanged(item->checkState(), item->row());
    });
    // Typing in the name field narrows the list; what was checked stays picked.
    connect(ui->lineEdit, &QLineEdit::textChanged, this, [this] { showFlows(); });
}

FlowListForm::~FlowListForm()
{
    delete ui;
}

void FlowListForm::showFlows()
{
    const QString name = ui->lineEdit->text();
    enterFlows = FlowService::searchByTypeAndName(FlowTypeConst::ENTER, name);

    QTableWidget* table = ui->tableWidgetFlowList;
    // Filling is not ticking.
    const QSignalBlocker quiet(table);
    table->setRowCount(0);
    table->setRowCount(enterFlows.size());
    for (int i = 0; i < enterFlows.size(); ++i) {
        const bool picked = Flows::containId(subFlows, enterFlows.at(i).code);
        table->setItem(i, 0, TableCells::newCheckItem(picked ? Qt::Checked : Qt::Unchecked));
        table->setItem(i, 1, new QTableWidgetItem(enterFlows.at(i).name));
    }
}

void FlowListForm::on_pushButton_clicked()
{
    close();
}

void FlowListForm::onCheckBoxStateChanged(int state, int row)
{
    qDebug().noquote() << QStringLiteral("子流程选择状态=") + QString::number(state) + QStringLiteral(";row=")
                              + QString::number(row);
    if (row < 0 || row >= enterFlows.size())
        return;
    const dao::model::Flow flow = enterFlows.at(row);
    if (state == Qt::Checked) {
        if (!Flows::containId(subFlows, flow.code))
            subFlows.append(flow);
    } else {
        Flows::removeById(subFlows, flow.code);
    }
}

void FlowListForm::closeEvent(QCloseEvent* event)
{
    // The flows as stored now: one deleted (by the extension) while the
    // window was open is not handed over, so it is never linked.
    subFlows = FlowService().listStored(subFlows);
    emit sendSubFlows(subFlows);
    event->accept();
}
