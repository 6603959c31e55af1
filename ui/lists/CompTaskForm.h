#pragma once

#include "model/Project.h"
#include "ui/shell/TabContentDialog.h"

#include <QList>

class QEvent;

namespace Ui
{
class CompTaskForm;
}

// The completed tab: the work items of status "completed", searched by two
// texts taken as typed, each row with a check box; the ticked work items are
// deleted together by "批量删除". Not read at construction: refilled on
// refreshTabContent, on "刷新", after a batch delete and whenever the main
// window becomes active while the page is shown.
class CompTaskForm : public TabContentDialog
{
    Q_OBJECT
public:
    explicit CompTaskForm(QWidget* parent = nullptr);
    ~CompTaskForm() override;

    void refreshTabContent() override;
    void refresh();
    // Runs the search and rebuilds the table.
    void ShowCompProject();
    void initTable();

protected:
    bool event(QEvent* event) override;

private slots:
    void onCompCheckBoxStateChanged(int state, int row);
    void on_pushButton_comp_refresh_clicked();
    void on_pushButton_comp_batch_del_clicked();

private:
    Ui::CompTaskForm* ui = nullptr;
    QList<Project> compProjectList;    // row i shows element i
    QList<Project> checkedCompProject; // ticked rows, in ticking order
};
