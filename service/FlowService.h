#pragma once

#include "model/Flow.h"
#include "model/FlowScript.h"
#include "service/FlowDetailVo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// The service over the table "Flow": reads flows by id, type, scene and name,
// assembles a flow's detail view, follows the links from a flow to the flows
// it is built from, stores combined flows with their members, and starts
// runs. Holds no state; every caller constructs one for its call.
//
// Name filters are SQL LIKE conditions on bound values: they ignore the case
// of ASCII letters, and "%" or "_" inside the given text act as wildcards.
// Equality tests are exact. Link order is the order in which the links were
// written (EnterCollectFlowService). A link to a flow that no longer exists
// (its row was deleted, the link left in place) is read as absent by every
// operation here: no listing, key-field search or run sees that flow.
class FlowService
{
public:
    FlowService();
    ~FlowService();

    // ---- reads ---------------------------------------------------------------

    // The flow with that code; when no row exists only `code` is set.
    dao::model::Flow get(const QString& flowId);

    // The flow, its steps as view objects (canonical step order) and its page
    // tag (a default tag when it has none).
    FlowDetailVo getFlow(QString& flowId);

    // The detail view of every flow linked to the parent, in link order;
    // links to flows that no longer exist are left out.
    QList<FlowDetailVo> listByEnterFlowId(QString& enterFlowId);

    // The linked flows of a parent, in link order; links to flows that no
    // longer exist are left out.
    QList<dao::model::Flow> listSubFlows(const QString& parentFlowId);

    // Whether a run of the combined flow has a member to start: a linked
    // flow that is stored and is no combined flow itself.
    bool hasRunnableMember(const QString& combinedFlowId);

    // The key steps of the flow, then those of each linked flow in link order.
    QList<FlowScript> listAllKeyFields(const QString& flowId);

    // Whether listAllKeyFields(flowId) is not empty.
    bool existKeyField(const QString& flowId);

    // Every flow of that type.
    QList<dao::model::Flow> listByType(const QString& type);

    // Clears `flows`, then fills it with the flows of the scene.
    void listByScene(const QString& sceneId, QList<dao::model::Flow>& flows);

    // True, with `flow` set to the first match, when a flow has exactly this
    // name (case-sensitive); false with `flow` untouched otherwise.
    bool findByName(dao::model::Flow& flow, const QString& name);

    // As findByName, leaving out the flow whose code is `flowId` (so keeping
    // a flow's own name is no duplicate).
    bool findByNameNotId(dao::model::Flow& flow, const QString& name, const QString& flowId);

    // Clears `flows`, then fills it with the flows whose name starts with the
    // prefix. Always true.
    bool findByNameLeftLike(QList<dao::model::Flow>& flows, const QString& prefix);

    // The flows of that type whose name contains the fragment (no name filter
    // when the fragment is empty).
    static QList<dao::model::Flow> searchByTypeAndName(const QString& type, const QString& name);

    // The flows that are not combined flows whose name contains the fragment
    // (no name filter when StringUtil::isEmpty holds for it).
    QList<dao::model::Flow> listSingleFlows(QString& name);

    // ---- writes --------------------------------------------------------------

    // Deletes the flow's row, and only that: its steps, tag, links and run
    // records stay. Once the delete is stored, flowsDeleted follows. False
    // when the database refused it.
    bool deleteFlow(const QString& flowId);

    // What follows every stored delete of flows, whoever deleted them (the
    // tree, a scene's delete, the extension): the runs still queued from each
    // flow (sheet rows, combined members) are let go, since nothing would
    // start them; a start of the flow, or of the member a series of it
    // awaits, that still waits for the extension is withdrawn and no longer
    // counts as a run; and open pages are told (FlowEvents::flowDeleted). A
    // run already under way goes on until the extension reports its end.
    static void flowsDeleted(const QStringList& flowIds);

    // Links each listed flow to the parent, ordinal = its list position. Links
    // that already exist stay.
    void addSubFlows(dao::model::Flow& flow, QList<dao::model::Flow>& subFlows);

    // Inserts the combined flow (the caller has given it an id and the type
    // "combine"), then links its members in list order, all or nothing.
    // Returns a copy; `stored` (when given) tells whether it was stored.
    dao::model::Flow addCombineFlow(dao::model::Flow& flow, QList<dao::model::Flow>& subFlows,
                                    bool* stored = nullptr);

    // Updates every column of the combined flow, then replaces its member
    // links with the given list (ordinals 0, 1, 2, ...). The replacement is
    // all or nothing: when a write fails the old links stay. Returns a copy;
    // `stored` (when given) tells whether the change was stored.
    dao::model::Flow editCombineFlow(dao::model::Flow& flow, QList<dao::model::Flow>& subFlows,
                                     bool* stored = nullptr);

    // ---- writes checked against what is stored now -------------------------
    // A window's write may come long after the window read what it shows; the
    // extension may have deleted the flow, or a flow it links to, meanwhile.
    // These writes check, inside their own transaction, that what they point
    // at is still stored, and write nothing for what is gone.

    // How a checked write ended.
    enum class CheckedWrite
    {
        Stored,     // written (links to gone flows left out where allowed)
        FlowGone,   // the flow written to is no longer stored: nothing written
        TargetGone, // a flow to be linked is no longer stored: nothing written
        NameTaken,  // another flow bears the new name: nothing written
        Failed      // the database refused a write: nothing written
    };

    // The listed flows that are still stored, each as stored now, in list
    // order; the others are left out.
    QList<dao::model::Flow> listStored(const QList<dao::model::Flow>& flows);

    // Replaces the parent's links with links to the listed flows (ordinals 0,
    // 1, 2, ...), all or nothing. The listed flows that are gone are put in
    // `goneTargets` (when given); with `skipGone` they are left out and the
    // others linked, otherwise nothing is written (TargetGone). A parent that
    // is gone writes nothing (FlowGone).
    CheckedWrite replaceSubFlows(const QString& parentFlowId, const QList<dao::model::Flow>& subFlows, bool skipGone,
                                 QList<dao::model::Flow>* goneTargets = nullptr);

    // Writes the named columns of `changes` (its code names the flow) onto the
    // row as stored now; the other columns keep what is stored. A new name
    // (when "name" is among the columns) must not be another flow's. With
    // `subFlows` the flow's links are replaced as well (as replaceSubFlows
    // without skipGone). All or nothing; `written` (when given) receives the
    // row as stored afterwards.
    CheckedWrite updateColumns(const dao::model::Flow& changes, const QStringList& columns,
                               const QList<dao::model::Flow>* subFlows = nullptr,
                               QList<dao::model::Flow>* goneTargets = nullptr, dao::model::Flow* written = nullptr);

    // Stores each object of the body's "scripts" array, in array order, as a
    // new step of the flow that the step's own "flowId" names.
    void updateScriptByFlowId(const QJsonObject& body);

    // ---- flow start ----------------------------------------------------

    // Starts one run of the flow: opens and raises the browser with the
    // extension and broadcasts the start command of the flow's type. A
    // combined flow queues its members in a VelmoraContext and starts the
    // first. A flow id without a row starts nothing. A start that sends a
    // command counts as a run of the flow from then on (FlowRunState). The
    // start itself does not refuse: callers ask FlowInstService::isFlowRunning
    // first.
    void startFlow(const QString& flowId, QMap<QString, QVariant> params, bool isFileUpload);

    // The parameter array: one {"scriptId", "value"} object per entry, in key order.
    QJsonArray convertTo(const QMap<QString, QVariant>& params);

    void sendStartCollectFlowMsg(const QString& flowId, const QJsonArray& keyFields, const QString& storageMode,
                                 const QString& storagePath, const int& frenquency, const bool& timingCollect);
    void sendStartEnterFlowMsg(const QString& flowId, const QJsonArray& collectData, const QJsonArray& keyFields,
                               const QJsonArray& collectFlowIds, const bool& isFileUpload);
    void sendVerifyFlowMsg(const QString& flowId);
};
