#pragma once

#include "model/FlowInst.h"
#include "model/Project.h"

#include <QList>
#include <QMainWindow>

#include <memory>

class CustomTabStyle;
class FlowListView;
class FlowMenu;
namespace Ui
{
class MainWindow;
}

// The older tabbed main window: collect, enter and combined flows as icon
// lists, the to-do and completed work items, the run records; menus to the
// dictionary and rule windows and the help document; a button that opens the
// browser at the command port. Every tab reloads from the database when it
// becomes current and when the window is activated.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Task tabs.
    void ShowTodoProject();
    void ShowCompProject();
    void onTodoCheckBoxStateChanged(int state, int row);
    void onCompCheckBoxStateChanged(int state, int row);
    void onTodoFinishButtonClicked(int row);
    void onTodoDetailButtonClicked(int row);

    // Run-record tab.
    void ShowFlowInstList();

    // The path the help action opens.
    static QString helpDocumentPath();

protected:
    bool event(QEvent* event) override;

private slots:
    void onTabChanged(int index);
    void on_lineEdit_enter_textChanged(const QString& text);
    void on_btOpenBrowser_clicked();
    void on_action_triggered();
    void on_action_4_triggered();
    void on_action_5_triggered();
    void on_pushButtonCreateCombineFlow_clicked();

    void on_lineEdit_wait_flowName_textChanged(const QString& text);
    void on_lineEdit_wait_taskName_textChanged(const QString& text);
    void on_lineEdit_comp_flowName_textChanged(const QString& text);
    void on_lineEdit_comp_taskName_textChanged(const QString& text);
    void on_pushButton_wait_refresh_clicked();
    void on_pushButton_comp_refresh_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_comp_batch_del_clicked();

    void on_lineEdit_log_flowName_textChanged(const QString& text);
    void on_pushButton_log_refresh_clicked();
    void on_pushButton_log_stop_clicked();

private:
    // The collect list's search handler, connected by hand to lineEdit_collect;
    // not a slot, since the form's connect-by-name would look for an object
    // named "lineEdit" and warn.
    void on_lineEdit_textChanged(const QString& text);
    void refreshTab(int index);
    bool finishTodo(Project project);

    Ui::MainWindow* ui;
    std::unique_ptr<FlowMenu> flowMenu;
    FlowListView* collectList = nullptr;
    FlowListView* enterList = nullptr;
    QList<Project> todoProjectList;
    QList<Project> checkedTodoProject;
    QList<Project> compProjectList;
    QList<Project> checkedCompProject;
    FlowListView* combineList = nullptr;
    QList<FlowInst> flowInstList;
    std::unique_ptr<CustomTabStyle> tabStyle;
};
