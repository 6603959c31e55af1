/*
 * Shows a list of flows as names in a FlowItemModel and turns the shared FlowMenu's choices into
 * detail or start windows for the clicked flow. setFlowSourceData keeps the flows vector and the
 * model's rows in the same order, so a row index picks its flow. showContextMenu selects the
 * clicked row and runs the menu modally. handleMenuAction, fed by the menu's signal, acts only
 * while menuOpenHere is set.
 */
#include "legacy/FlowListView.h"

#include "legacy/FlowItemModel.h"
#include "legacy/FlowMenu.h"
#include "model/FlowTypeConst.h"
#include "service/FlowService.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/flow/StartFlowForm.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QMenu>

#include <spdlog/spdlog.h>

FlowListView::FlowListView(FlowMenu* menu, QWidget* parent) : QListView(parent), flowMenu(menu)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QListView::customContextMenuRequested, this, &FlowListView::showContextMenu);
    if (flowMenu)
        connect(flowMenu, &FlowMenu::menuActionTriggered, this, &FlowListView::handleMenuAction);
}

FlowListView::~FlowListView() = default; // the model is a child of the view

void FlowListView::setFlowSourceData(QVector<dao::model::Flow> newFlows)
{
    spdlog::info("@FlowListView::setFlowSourceData");
    flows = newFlows;
    QStringList names;
    for (const dao::model::Flow& flow : flows)
        names << flow.name;

    // Each call builds a new model. The previous one is released only after setModel has switched
    // the view over to the new one.
    auto* model = new FlowItemModel(this);
    model->setStringList(names);
    // Read before setModel, because setModel installs a new selection model in place of this one.
    QItemSelectionModel* oldSelection = selectionModel();
    setModel(model);
    // The view does not free what it no longer shows.
    if (oldSelection && oldSelection != selectionModel())
        oldSelection->deleteLater();
    if (ownModel)
        ownModel->deleteLater();
    ownModel = model;
}

void FlowListView::ShowFlowList(const QString& name)
{
    setFlowSourceData(FlowService::searchByTypeAndName(FlowTypeConst::COLLECT, name).toVector());
}

void FlowListView::ShowFlowList(const QString& type, const QString& name)
{
    spdlog::info("@FlowListView::ShowFlowList 刷新列表");
    setFlowSourceData(FlowService::searchByTypeAndName(type, name).toVector());
}

void FlowListView::showContextMenu(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !flowMenu)
        return;
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // exec runs a nested event loop in which the view may be destroyed. The guard keeps the flag
    // reset below from writing to a freed object.
    QPointer<FlowListView> self(this);
    menuOpenHere = true;
    // A chosen entry's triggered signal reaches handleMenuAction while exec is still running, so
    // menuOpenHere is still true at that moment.
    flowMenu->getMenu()->exec(viewport()->mapToGlobal(pos));
    if (self)
        menuOpenHere = false;
}

void FlowListView::handleMenuAction(const QString& actionName)
{
    if (!menuOpenHere)
        return; // chosen from the menu of another list
    const QModelIndex currentIndex = this->currentIndex();
    if (!currentIndex.isValid()) {
        qDebug() << "@FlowListView::handleMenuAction currentIndex.isValid()";
        return;
    }
    qDebug() << "Action triggered:" << actionName << "for item:" << currentIndex.data(Qt::DisplayRole).toString();
    const int row = currentIndex.row();
    // A row the model shows but flows lacks is ignored instead of indexed.
    if (row < 0 || row >= flows.size())
        return;

    if (actionName == QStringLiteral("详情")) {
        spdlog::info("详情页");
        // Combined flows open no detail window; their menu choice ends here.
        if (flows.at(row).type == FlowTypeConst::COMBINE)
            return;
        auto* detail = new FlowDetailForm(nullptr);
        detail->setAttribute(Qt::WA_DeleteOnClose);
        detail->SetFlow(flows.at(row));
        detail->show();
    } else if (actionName == QStringLiteral("启动")) {
        spdlog::info("启动页");
        auto* start = new StartFlowForm(nullptr);
        start->setAttribute(Qt::WA_DeleteOnClose);
        start->SetFlow(flows.at(row));
        start->show();
    } else if (actionName == QStringLiteral("分享")) {
        spdlog::info("分享");
    }
}
