#pragma once

#include "model/Flow.h"
#include "model/Scene.h"

#include <QDialog>
#include <QList>
#include <QString>

class DialogTitleWidget;

namespace Ui
{
class FlowSelectDialog;
}

// The picker of collect flows: every collect flow with a check box, its
// scene's name and its name; a case-sensitive name filter; "确定" hands the
// checked flows, in the order in which they were checked, to `flowSelected`
// (as stored at that moment: a checked flow deleted meanwhile is left out).
// One instance lives as long as the program; every showing reloads it.
class FlowSelectDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FlowSelectDialog(QWidget* parent = nullptr);
    ~FlowSelectDialog() override;

    // Reloads the collect flows and the scenes and lists every collect flow.
    void init();
    // Fills the table with the flows (always the shown flows); nothing is
    // checked afterwards.
    void refreshFlows(const QList<dao::model::Flow>& flows);
    // The name of the scene with that id, "" when there is none.
    QString getSceneName(const QString& sceneId);
    QList<dao::model::Flow> getSelectedFlows() const { return selectedFlows; }

signals:
    void flowSelected(const QList<dao::model::Flow>& flows);

private slots:
    void on_pushButtonQuery_clicked();
    void on_pushButtonConfirm_clicked();
    void on_pushButtonCancel_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<Scene> scenes;
    QList<dao::model::Flow> allFlows;
    QList<dao::model::Flow> shownFlows;
    QList<dao::model::Flow> selectedFlows;
    Ui::FlowSelectDialog* ui = nullptr;
    DialogTitleWidget* titleWidget = nullptr;
};
