#pragma once

#include "model/Project.h"
#include "ui/shell/TabContentDialog.h"

#include <QList>

class QEvent;

namespace Ui
{
class TodoTaskForm;
}

// The to-do tab: the work items of status "todo", searched by two texts
// (trimmed), each row with a check box and a finish button (both drawn by
// the table). Refilled at construction, on refreshTabContent, on "刷新",
// after a refused finish and whenever the main window becomes active while
// the page is shown; a finish takes out its own row only.
class TodoTaskForm : public TabContentDialog
{
    Q_OBJECT
public:
    explicit TodoTaskForm(QWidget* parent = nullptr);
    ~TodoTaskForm() override;

    void refreshTabContent() override;
    void refresh();
    // Runs the search and rebuilds the table.
    void showTodoProject();
    void initTable();

    // The text shown for a push state ("" for an unknown one).
    static QString sendStatusText(const QString& sendStatus);

protected:
    bool event(QEvent* event) override;

private slots:
    void onTodoCheckBoxStateChanged(int state, int row);
    void onTodoFinishButtonClicked(int row);
    void onTodoDetailButtonClicked(int row);
    void on_pushButton_wait_refresh_clicked();
    void on_pushButton_3_clicked();

private:
    Ui::TodoTaskForm* ui = nullptr;
    QList<Project> todoProjectList;    // row i shows element i
    QList<Project> checkedTodoProject; // ticked rows, in ticking order
};
