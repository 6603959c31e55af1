#include "ui/shell/FlowSelectDialog.h"

#include "ui_FlowSelectDialog.h"

#include "app/AppContext.h"
#include "model/Flows.h"
#include "model/FlowTypeConst.h"
#include "service/FlowService.h"
#include "service/SceneService.h"
#include "ui/shell/DialogTitleWidget.h"
#include "ui/shell/HintTextColour.h"

#include <QCheckBox>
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
    ui->tableWidgetFlow->setColumnWidth(0, 40);
    ui->tableWidgetFlow->setColumnWidth(1, 160);
    ui->tableWidgetFlow->setColumnWidth(2, 290);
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
    if (theAppContext && theAppContext->sceneService)
        theAppContext->sceneService->list(scenes);
    else
        SceneService().list(scenes);
    shownFlows = allFlows;
    refreshFlows(shownFlows);
}

void FlowSelectDialog::refreshFlows(const QList<dao::model::Flow>& flows)
{
    selectedFlows.clear();
    QTableWidget* table = ui->tableWidgetFlow;
    table->setRowCount(0);
    table->setRowCount(flows.size());
    for (int i = 0; i < flows.size(); ++i) {
        const dao::model::Flow& flow = flows.at(i);
        auto* check = new QCheckBox(table);
        // The box knows its row: the shown flows do not change until the
        // table is filled again, which replaces every box.
        connect(check, &QCheckBox::stateChanged, this, [this, i](int state) {
            if (i >= shownFlows.size())
                return;
            if (state == Qt::Checked)
                selectedFlows.append(shownFlows.at(i));
            else if (state == Qt::Unchecked)
                Flows::removeById(selectedFlows, shownFlows.at(i).code);
        });
        table->setCellWidget(i, 0, check);
        table->setItem(i, 1, new QTableWidgetItem(getSceneName(flow.scene_code)));
        auto* nameItem = new QTableWidgetItem(flow.name);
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
        if (text.isEmpty() || flow.name.contains(text, Qt::CaseSensitive))
            shownFlows.append(flow);
    }
    refreshFlows(shownFlows);
}

void FlowSelectDialog::on_pushButtonConfirm_clicked()
{
    hide();
    const QList<dao::model::Flow> flows = selectedFlows;
    emit flowSelected(flows);
}

void FlowSelectDialog::on_pushButtonCancel_clicked()
{
    hide();
}
