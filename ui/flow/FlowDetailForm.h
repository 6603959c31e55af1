#pragma once

#include "model/Flow.h"
#include "service/FlowScriptService.h"
#include "service/FlowScriptVo.h"
#include "ui/shell/TabContentDialog.h"

#include <QList>
#include <QMultiHash>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace Ui { class FlowDetailForm; }

class HelpInfoDialog;
class FlowMgmt;
class QTableWidget;

// The content tab of one flow (not a combined flow): its name and business
// system, the recorded steps with per-row edit / delete / move buttons, the
// actions "下一步" (record), "直接运行" and "上传文件" whose text is their state
// ("停止运行" while the flow runs, whatever started it: the upload button for
// a run from a sheet, the direct-run button otherwise, shown to stop the run
// even before the flow is revised), and the run log the extension sends for
// the flow.
//
// The page object exists from start-up and hears its flow's events, but it
// builds its widgets only when it is first shown; what it heard before (the
// run log, its flow and button styles) is applied then.
class FlowDetailForm : public TabContentDialog
{
    Q_OBJECT
public:
    // Style of the per-row buttons.
    static const QString QPushButtonStyle;
    // Resting styles of the run buttons and the style while a run is open.
    static const QString GREY_BUTTON_STYLE;
    static const QString BLUE_BUTTON_STYLE;
    static const QString RUNNING_BUTTON_STYLE;

    static const QString RUN_TEXT;     // "直接运行"
    static const QString UPLOAD_TEXT;  // "上传文件"
    static const QString STOP_TEXT;    // "停止运行"

    // The run log a page keeps of its flow: the newest lines, this many at
    // most, whether it has shown them yet or not.
    static constexpr int MAX_RUN_LOG_LINES = 2000;

    explicit FlowDetailForm(QWidget* parent = nullptr);
    ~FlowDetailForm() override;

    // Whether the page has built its widgets (it does so when first shown).
    bool isBuilt() const;
    void setVisible(bool visible) override;

    void SetFlow(dao::model::Flow flow);
    // Redraws the header fields, the button visibility and the step table from
    // the database.
    void ShowScriptList();
    void updButtonStatus(bool revised);
    void bindData();

    void onEditClicked(int row);
    void onDeleteClicked(QTableWidget* table, int row);
    void onMoveUpClicked(QTableWidget* table, int row);
    void onMoveDownClicked(QTableWidget* table, int row);

    void InitRunLog();
    void InitFlowEventReceive();
    void showHelpInfo();

    // Whether some flow page has shown its help bubble in this program run.
    static bool isHelpShowed() { return isHelpShowed_; }
    // The page's bubble (null when it has none); for the main window and tests.
    HelpInfoDialog* helpBubble() const;

    // The pages that a run-log line of the flow reaches.
    static QList<FlowDetailForm*> runLogPages(const QString& flowId);
    // Run-log lines received before the widgets were built.
    QStringList pendingRunLog() const { return pendingLog; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public slots:
    void refreshTabContent() override;
    void onParentMoveBegin() override;
    void onParentMoveEnd() override;

private slots:
    void on_pushButton_record_clicked();
    void on_pushButton_run_clicked();
    void on_pushButton_uploadFile_clicked();

private:
    // Not a slot: the form has no save button, and a slot named after a
    // missing object makes the form's connect-by-name warn at every start.
    void on_pushButton_save_clicked();
    void onFlowStopped(const QString& flowId, const QString& status);
    // Shows on the run buttons whether the flow runs (FlowInstService).
    void showRunState();
    void onFlowRevised(const QString& flowId);
    void onRunLog(const QString& flowId, const QString& text);
    // A line reaches only the pages of its flow, found by the flow's id, not
    // every page in turn.
    static void routeRunLog(const QString& flowId, const QString& text);
    static QMultiHash<QString, FlowDetailForm*>& runLogListeners();
    void listenRunLog(const QString& flowId);
    FlowMgmt* flowManager();
    // Builds the widgets from the page's state: the form, the table, the
    // button styles chosen by SetFlow and the run log received so far.
    void build();
    // Writes step `row` of `scripts` into the columns after the number.
    void showStep(int row);
    // Moves step `row` one place towards `other` in the database, then
    // shows what is stored (a refused write is said in a box).
    void moveStep(int row, int other, const QString& direction);
    // What a refused step write says: the flow or the step is gone, or the
    // database refused it (`refused`).
    static QString refusalText(FlowScriptService::Outcome outcome, const QString& refused);

    Ui::FlowDetailForm* ui = nullptr;
    dao::model::Flow flow;
    QList<FlowScriptVo> scripts;
    QPointer<HelpInfoDialog> helpInfoDialog;
    QString runButtonStyle;
    QString uploadButtonStyle;
    bool flowSet = false;
    // Run log lines received before the widgets were built (the newest
    // MAX_RUN_LOG_LINES).
    QStringList pendingLog;
    // The flow id this page is listed under for the run log.
    QString runLogFlowId;
    // Used when the program's context has no flow manager (tests).
    FlowMgmt* ownFlowMgmt = nullptr;
    // The step this page is deleting now ("" when none).
    QString deletingStep;

    static bool isHelpShowed_;
};
