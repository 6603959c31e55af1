#pragma once

#include "model/Flow.h"

#include <QDialog>
#include <QList>

class QCloseEvent;

namespace Ui
{
class FlowListForm;
}

// The window "任务列表" in which the user picks enter flows for a combined
// flow. Every enter flow is listed with a check box; the checked flows, in the
// order they were checked, are handed over through sendSubFlows when the
// window closes (by "确定" or by its close control), as stored at that
// moment: a checked flow deleted meanwhile is left out. Writes nothing.
class FlowListForm : public QDialog
{
    Q_OBJECT
public:
    explicit FlowListForm(QWidget* parent = nullptr);
    ~FlowListForm() override;

    // Lists the enter flows whose name contains the name field's text (all of
    // them while it is empty). Flows checked before stay checked.
    void showFlows();

signals:
    void sendSubFlows(const QList<dao::model::Flow>& subFlows);

private slots:
    void on_pushButton_clicked();
    void onCheckBoxStateChanged(int state, int row);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::FlowListForm* ui = nullptr;
    QList<dao::model::Flow> subFlows;   // checked, in checking order
    QList<dao::model::Flow> enterFlows; // row i shows element i
};
