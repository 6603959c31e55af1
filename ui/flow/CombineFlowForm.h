#pragma once

#include "model/Flow.h"
#include "service/FlowService.h"
#include "ui/shell/TabContentDialog.h"

#include <QList>
#include <QString>

class QTableWidget;

namespace Ui
{
class CombineFlowForm;
}

// The content page of one combined flow: its name, the table of its member
// flows in run order (delete, up, down per row), the picker that adds
// members, the run from an uploaded file and the console with the
// extension's log lines for this flow.
//
// Member links are rewritten as a whole (one transaction, refused when the
// flow is gone; the flow's row itself is never written) whenever a picker
// closes; moving a row stores the new order at once (one transaction), so the
// table always shows the order a run takes. Deleting a row removes its link
// at once. A member whose flow is deleted leaves the table at once; its link
// stays stored and is read as absent.
class CombineFlowForm : public TabContentDialog
{
    Q_OBJECT
public:
    // Builds the page of the combined flow with that id and loads it.
    explicit CombineFlowForm(const QString& flowId, QWidget* parent = nullptr);
    ~CombineFlowForm() override;

    // Reloads the flow and its stored member order.
    void refreshTabContent() override;

    // Loads the combined flow and its members and redraws the table. A flow
    // id without a row shows nothing and changes nothing.
    void showFlow();
    // Redraws the table from the member list.
    void showSubFlows();
    void setCombineFlow(dao::model::Flow& flow);
    // "停止运行" on the run button while the combined flow or one of its
    // members runs (FlowInstService::isFlowRunning), "上传文件" otherwise.
    void showRunState();

protected:
    // Shows the members' current names: one may have been renamed, or
    // deleted, while the page was hidden.
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pushButtonSelectFlow_clicked();
    void onReceivedSubFlows(const QList<dao::model::Flow>& flowList);
    void on_pushButton_running_clicked();
    void onDeleteClicked(QTableWidget* tableWidget, int row);
    void onMoveUpClicked(QTableWidget* tableWidget, int row);
    void onMoveDownClicked(QTableWidget* tableWidget, int row);
    void receiveLog(QString& logFlowId, QString& log);
    void on_pushButtonLogClear_clicked();
    // A flow was deleted: when it is a member, its rows leave the table.
    void dropMember(const QString& deletedId);

private:
    // Stores the members in table order (no button of its own: run when a
    // picker hands over its selection); a page without a stored flow stores
    // the flow with them. Nothing is stored when the database refused it or
    // the flow is gone; a member that is gone is left out and put in `gone`.
    FlowService::CheckedWrite on_pushButton_save_clicked(QList<dao::model::Flow>* gone);
    // Swaps the shown texts and the members of two adjacent rows.
    void swapRows(QTableWidget* tableWidget, int row, int other);
    // Swaps two adjacent rows and stores the new member order; when the
    // database refuses it the rows go back and the user is told.
    void moveRow(QTableWidget* tableWidget, int row, int other);

    Ui::CombineFlowForm* ui = nullptr;
    QString flowId;
    dao::model::Flow combineFlow;
    QList<dao::model::Flow> subFlows; // row i of the table shows element i
};
