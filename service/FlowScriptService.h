#pragma once

#include "model/Flow.h"
#include "model/FlowScript.h"
#include "service/FlowScriptVo.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// The recorded steps of a flow: listing in canonical order (`ordinal`, then
// `create_date`, both ascending), adding, inserting, moving and editing.
// Holds no state; construct one for each use.
//
// Numbering: an appended step gets the flow's greatest ordinal + 200 (the
// first step 200); a step inserted before S gets S's ordinal - 1; moving
// exchanges the ordinals of two neighbours. Ordinals are never renumbered.
class FlowScriptService
{
public:
    FlowScriptService() = default;

    // What a checked step write did.
    enum class Outcome {
        Done,     // stored
        FlowGone, // the flow named by the caller has no row: nothing written
        StepGone, // the step has no row (or belongs to another flow): nothing written
        Refused   // the database refused the write: nothing changed
    };

    // The flow's steps in canonical order.
    QList<FlowScript> listByFlowId(const QString& flowId);

    // The flow's key steps (`is_key_field`), in canonical order.
    QList<FlowScript> listKeyFields(const QString& flowId);

    // Whether the step and the flow it belongs to are both stored now: the
    // steps of a deleted flow stay in their table but are gone with it.
    static bool isStored(const QString& stepId);

    // The run parameters (step id to value) whose steps are stored now
    // (isStored): what a run may still carry when it starts.
    static QMap<QString, QVariant> keepStored(QMap<QString, QVariant> params);

    // One view object per step of the flow, in canonical order, with table
    // heads, collect parameters, fields to analyse and the step's check.
    QList<FlowScriptVo> listByFlow(const dao::model::Flow& flow);

    // Ordinal of the last step in canonical order; 0 for a flow without steps.
    int GetMaxOrdinal(const QString& flowId);

    // The neighbour after / before the step in its flow (by ordinal; steps of
    // the same ordinal are neither); a default FlowScript (exist() false) when
    // there is none.
    FlowScript GetNext(const FlowScript& step);
    FlowScript GetPre(const FlowScript& step);

    // Applies an edited step form from the extension: saves its check first,
    // then the non-empty texts and non-null flags of the step, and replaces its
    // table heads when "tableHeads" is an array.
    void updateFlowScript(const QJsonObject& body);

    // Moves the step one place "up" or "down" (case ignored) by exchanging
    // ordinals with its neighbour in the canonical order; anything else, an
    // unknown step or no neighbour changes nothing. The step's own flow
    // decides its neighbours. When another step shares either ordinal, the
    // flow's steps are first numbered 200, 400, ... in their canonical order.
    // One transaction: a failed write leaves every ordinal as it was.
    // False when the step is unknown or the database refused the write;
    // `order`, when given, receives the codes of the step's flow in the
    // order stored after the call (empty for an unknown step), so that a
    // list on screen can follow the move without reading the flow again.
    bool move(const QString& flowId, const QString& scriptId, const QString& direction, QStringList* order = nullptr);

    // As move, for a window that shows the flow `flowId`: inside the move's
    // own transaction the flow must still be stored and the step still be
    // one of its steps, else nothing is written (FlowGone, StepGone).
    Outcome moveInFlow(const QString& flowId, const QString& scriptId, const QString& direction,
                       QStringList* order = nullptr);

    // Deletes the step's row, only that row (its parameters, checks and
    // fields stay). When `flowId` is given, the flow must still be stored and
    // the step still be one of its steps, checked inside the delete's own
    // transaction (else FlowGone or StepGone, nothing deleted). Without it a
    // step that is not there counts as deleted (StepGone, nothing told).
    // A stored delete is told (FlowEvents::stepDeleted) once committed.
    Outcome deleteStep(const QString& stepId, const QString& flowId = QString());

    // Stores `step` directly before the step `beforeId` (its ordinal - 1).
    // False when that step does not exist or the insert failed.
    bool insertBefore(const QString& beforeId, FlowScript& step);

    // Stores a step recorded by the extension under a new id and creation
    // time, before "insertBeforeId" (a step of the same flow) or else at the
    // end (with a log line when that id names no step of the flow), then its table heads,
    // collect parameters, fields to analyse and check. Returns the step as
    // built (new id, creation time, ordinal used).
    FlowScript addScript(const QJsonObject& body);
};
