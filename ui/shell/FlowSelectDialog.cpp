/*
 * Lists the collect flows with a check box per row, filters them by name and reports the checked
 * ones on confirm. Each showing calls init, which reloads allFlows and the scenes and fills the
 * table with every flow; the query button rebuilds shownFlows from allFlows and refills the table.
 * The itemChanged handler maps a table row to shownFlows by index, so shownFlows must always match
 * the table rows. Each refill clears selectedFlows, so ticks do not survive a query. Confirm hides
 * the dialog and emits the checked flows as they are stored at that moment.
 */
#include "ui/shell/FlowSelectDialog.h"

#include "ui_FlowSelectDialog.h"

#include "app/AppContext.h"
#include "model/Flows.h"
#include "model/FlowTypeConst.h"
#include "service/FlowService.h"
#include "service/SceneService.h"
#include "ui/lists/CheckCellDelegate.h"
#include "ui/lists/TableCells.h"
#include "ui/shell/DialogTitleWidget.h"
#include "ui/shell/HintTextColour.h"

#include <QSignalBlocker>
#include <QTableWidgetItem>

FlowSelectDialog::FlowSelectDialog(QWidget* parent) : QDialog(parent), ui(new Ui::FlowSelectDialog)
{
    ui->setupUi(this);
    HintTextColour::soften(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    titleWidget = new DialogTitleWidget(this, this);
    titleWidget->setTitleText(QStringLiteral("选择采集任务"));
    ui->frameTitle->layout()->addWidget(titleWidget);
    // Column widths in pixels: 40 for the check cell, 160 for the scene name, 290 for the flow
    // name.
    ui->tableWidgetFlow->setColumnWidth(0, 40);
    ui->tableWidgetFlow->setColumnWidth(1, 160);
    ui->tableWidgetFlow->setColumnWidth(2, 290);
    // A row's check box is its checkable first cell (no widget per row); a
    // click on it or Space on the current cell ticks it.
    new CheckCellDelegate(ui->tableWidgetFlow, 0);
    // Keeps selectedFlows in the order of ticking: ticking row 2 appends shownFlows[2] unless a
    // flow with its code is already there, and unticking removes it by code.
    connect(ui->tableWidgetFlow, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        const int row = item->row();
        // Ignores the scene and name columns and any row outside shownFlows.
        if (item->column() != 0 || row < 0 || row >= shownFlows.size())
            return;
        // A partially checked state neither adds nor removes.
        if (item->checkState() == Qt::Checked) {
            if (!Flows::containId(selectedFlows, shownFlows.at(row).code))
                selectedFlows.append(shownFlows.at(row));
        } else if (item->checkState() == Qt::Unchecked) {
            Flows::removeById(selectedFlows, shownFlows.at(row).code);
        }
    });
}

FlowSelectDialog::~FlowSelectDialog()
{
    delete ui;
}

void FlowSelectDialog::showEvent(QShowEvent* event)
{
    init();
    QDialog::showEvent(event);
}

void FlowSelectDialog::init()
{
    allFlows = FlowService().listByType(FlowTypeConst::COLLECT);
    // Uses the shared scene service when the application context has one, else a local instance.
    if (theAppContext && theAppContext->sceneService)
        theAppContext->sceneService->list(scenes);
    else
        SceneService().list(scenes);
    shownFlows = allFlows;
    refreshFlows(shownFlows);
}

void FlowSelectDialog::refreshFlows(const QList<dao::model::Flow>& flows)
{
    // The rebuilt rows all start unchecked, so the selection is emptied to match them.
    selectedFlows.clear();
    QTableWidget* table = ui->tableWidgetFlow;
    // Filling is not ticking.
    const QSignalBlocker quiet(table);
    // Setting the count to zero first drops every old item before the new rows are made.
    table->setRowCount(0);
    table->setRowCount(flows.size());
    for (int i = 0; i < flows.size(); ++i) {
        const dao::model::Flow& flow = flows.at(i);
        table->setItem(i, 0, TableCells::newCheckItem(Qt::Unchecked));
        table->setItem(i, 1, new QTableWidgetItem(getSceneName(flow.scene_code)));
        auto* nameItem = new QTableWidgetItem(flow.name);
        // The flow's code rides on the name cell under Qt::UserRole.
        nameItem->setData(Qt::UserRole, flow.code);
        table->setItem(i, 2, nameItem);
    }
}

QString FlowSelectDialog::getSceneName(const QString& sceneId)
{
    for (const Scene& scene : scenes) {
        if (scene.code == sceneId)
            return scene.name;
    }
    return QLatin1String("");
}

void FlowSelectDialog::on_pushButtonQuery_clicked()
{
    const QString text = ui->lineEditName->text();
    shownFlows.clear();
    for (const dao::model::Flow& flow : allFlows) {
        // An empty text shows every flow; otherwise it is a case-sensitive substring match, so
        // "Abc" does not match "abc flow".
        if (text.isEmpty() || flow.name.contains(text, Qt::CaseSensitive))
            shownFlows.append(flow);
    }
    refreshFlows(shownFlows);
}

void FlowSelectDialog::on_pushButtonConfirm_clicked()
{
    // Hides before emitting, so handlers of flowSelected run with the picker already closed.
    hide();
    // The flows as stored now: one deleted (by the extension) since the list
    // was filled is left out, and a renamed one carries its new name.
    const QList<dao::model::Flow> flows = FlowService().listStored(selectedFlows);
    emit flowSelected(flows);
}

void FlowSelectDialog::on_pushButtonCancel_clicked()
{
    hide();
}
