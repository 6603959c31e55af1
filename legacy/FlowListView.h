#pragma once

#include "model/Flow.h"

#include <QListView>
#include <QPointer>
#include <QVector>

class FlowMenu;
class FlowItemModel;

// An icon list of the flows of one type, with the shared context menu:
// "详情" opens a flow's detail page, "启动" its run dialog.
class FlowListView : public QListView
{
    Q_OBJECT
public:
    FlowListView(FlowMenu* menu, QWidget* parent = nullptr);
    ~FlowListView() override;

    // Shows the given flows, in order; the previous model is freed.
    void setFlowSourceData(QVector<dao::model::Flow> flows);
    // The collect flows whose name contains `name`.
    void ShowFlowList(const QString& name);
    // The flows of `type` whose name contains `name` (all of them for "").
    void ShowFlowList(const QString& type, const QString& name);

    const QVector<dao::model::Flow>& shownFlows() const { return flows; }

protected slots:
    void showContextMenu(const QPoint& pos);
    void handleMenuAction(const QString& actionName);

private:
    FlowMenu* flowMenu; // not owned: several lists share one menu
    QVector<dao::model::Flow> flows;
    QPointer<FlowItemModel> ownModel;
    // True while this list's own menu is open: a menu shared by several
    // lists reports its choice to all of them, and only the list whose menu
    // was opened acts on it.
    bool menuOpenHere = false;
};
