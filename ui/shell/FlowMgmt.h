#pragma once

#include "model/Flow.h"
#include "model/FlowScript.h"

#include <QList>
#include <QObject>
#include <QString>

class QWidget;

// The user interface's controller for flows: starts runs (at once or through
// a run dialog), starts the recording of a flow in the browser extension, and
// creates, updates and removes flows. Every change is written to the
// database first; the navigation tree is changed only after the write
// succeeded, so the tree always shows what is stored.
//
// Holds no state: the application context keeps one instance, and callers
// that need it for one call may construct their own.
class FlowMgmt : public QObject
{
    Q_OBJECT
public:
    // Refusal texts handed back through `err`.
    static const QString ERR_NAME_EMPTY;   // "请输入流程名称。"
    static const QString ERR_NAME_TAKEN;   // "流程名称已存在，请尝试其他流程名称。"
    static const QString ERR_NO_SCENE;     // a flow must belong to a stored scene
    static const QString ERR_SAVE_FAILED;  // "保存失败": the database refused the write
    static const QString ERR_DELETE_FAILED; // "删除失败"
    // The box that refuses a start while a run of the flow is going on.
    static const QString RUNNING_TITLE;    // "提示"
    static const QString RUNNING_TEXT;     // "该流程正在运行，请先停止运行后再启动。"
    // The box that refuses what a window would do with a flow that is gone.
    static const QString FLOW_GONE_TITLE;  // "警告"
    static const QString FLOW_GONE_TEXT;   // "流程不存在，可能已被删除。"
    // The box that refuses a start of a combined flow with no member left.
    static const QString NO_MEMBERS_TITLE; // "警告"
    static const QString NO_MEMBERS_TEXT;  // "子任务不存在，无法运行"

    explicit FlowMgmt(QObject* parent = nullptr);

    // Starts a run of the flow at once (result 1) or through the modal run
    // dialog (its result: 1 when it started the run, 0 when cancelled).
    // While a run of the flow is going on only one run may drive the
    // browser: the start is refused with a box and the result is 0.
    int startFlowView(dao::model::Flow flow);
    // Opens the run dialog in upload mode, for every flow; result and
    // refusal as above.
    int startFlowViewByUploadFile(dao::model::Flow flow);
    // Starts the flow of the selected tree entry; false when it is no flow.
    bool startSelectedFlow();
    // Whether starting the flow needs the run dialog: never for a verify
    // flow, else exactly when the flow or a sub-flow has a key-field step.
    bool shouldPop(const QString& flowId);

    // Starts recording the flow: unless a browser runs without a connected
    // extension (then a warning and nothing else), opens and raises the
    // browser at the flow's address and broadcasts the start-revision
    // message (kept in the outbox while no extension is connected).
    void startRecord(const QString& flowId);
    // The compact text {"cmd":"startRevision","data":{"flowId":...}}.
    static QString startRevisionMessage(const QString& flowId);

    // Opens the flow's tab; always true.
    bool openFlow(const QString& flowId);

    // Checks, inserts and mirrors a new flow and opens its tab. On refusal or
    // a failed write returns false with the reason in `err` and changes
    // nothing in the tree.
    bool createFlow(dao::model::Flow& flow, QString& err);
    // As createFlow, and links the sub-flows in list order: the row and its
    // links are stored together or not at all.
    bool createFlowWithSubFlows(dao::model::Flow& flow, QString& err, QList<dao::model::Flow>& subFlows);
    // Checks, updates every column and mirrors an existing flow.
    bool updateFlow(dao::model::Flow& flow, QString& err);
    // As updateFlow, and replaces the flow's links by the sub-flows in list
    // order: the row and its links change together or not at all.
    bool updateFlowWithSubFlows(dao::model::Flow& flow, QString& err, QList<dao::model::Flow>& subFlows);
    // Deletes the selected flow's row, then closes its tab and removes its
    // entry. A failed delete leaves everything and tells the user. False when
    // the selection is no flow entry or the delete failed.
    bool removeSelectedFlow();

    QList<FlowScript> listAllKeyFields(const QString& flowId);
    // "流程" + today as yyMMdd + the first free two-digit suffix; "" when all
    // 99 are taken.
    void genDefaultName(QString& name);
    // Whether the selected entry is a flow entry; nothing else.
    bool updateSelectedFlow();

    // True, after the refusal box, when a run of the flow is going on
    // (FlowInstService::isFlowRunning). Every way of starting a run asks this
    // before it sends anything.
    static bool refusedWhileRunning(const QString& flowId, QWidget* parent = nullptr);
    // True, after the refusal box, when the flow has no row (deleted, by the
    // extension or elsewhere, while a window still showed it). Every start
    // and every recording asks this before it opens or sends anything.
    static bool refusedWhenGone(const QString& flowId, QWidget* parent = nullptr);
    // True, after the refusal box, when the flow is a combined flow with no
    // member left to run (FlowService::hasRunnableMember): such a start
    // would store and send nothing. Every start of a flow asks this.
    static bool refusedWithoutMembers(const dao::model::Flow& flow, QWidget* parent = nullptr);

signals:
    // Emitted by the flow tab after the user stopped a run.
    void startFlow(const QString& flowId, const QString& status);
};
