#pragma once

#include "model/FlowInst.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Run records (table FlowInst): created when the extension reports a run,
// closed when it reports or the user orders its end. Closing a record moves
// the queued series of its flow on. Holds no state.
class FlowInstService
{
public:
    FlowInstService() {}

    // A new "running" record for the body's "flowId" (and "pageId", else the
    // flow id), with the flow's name, browser and business system. Taken as
    // the report of the flow's start (and of its queued series' run) only
    // when the record is stored.
    FlowInst add(QJsonObject& body);

    // Closes a running record and, when the record is the run of the flow's
    // queued series, starts the series' next run; a record that is not
    // running (or does not exist) is returned as read and nothing else
    // happens. A run whose end was taken in while its record could not be
    // closed moves nothing again: a further stop only closes its record.
    FlowInst stop(QString& flowInstId);

    // Closes each record (stop) and then sends "stopFlow" for it.
    void StopFlowInsts(QList<FlowInst>& flowInsts);

    QList<FlowInst> listRunningByFlowId(QString& flowId);

    // Whether a run of the flow may be driving the browser, so that a new
    // start would run beside it: a queued series involves the flow, or one of
    // its records opened since this program started is still running (older
    // ones were left by an earlier program and drive nothing now). A combined
    // flow counts as running when one of its members does. A start sent by
    // this program counts too, from the moment its command went out until
    // its run ends or the flow is stopped (FlowRunState).
    //
    // This is the one check every way of starting a run asks before it sends
    // anything.
    bool isFlowRunning(const QString& flowId);

    // Whether the flow's run was started from an uploaded file (its open
    // start, else the series registered under it).
    bool isUploadRun(const QString& flowId);

    // The user's stop of a flow: releases everything isFlowRunning counts for
    // it (for a combined flow, for its members too): every queued series that
    // involves it, so no further run starts, its start not yet reported (a
    // start still waiting for the extension is withdrawn, never sent), and
    // every running record, each closed with "stopFlow" sent for it.
    void stopByFlowId(QString& flowId);

    // Takes the flows' start commands that still wait for the extension out
    // of its way (they are never sent); a start withdrawn before any client
    // got it no longer counts as a run of its flow. Pages are told.
    static void withdrawUnsentStarts(const QStringList& flowIds);

    // Every record whose flow name contains the fragment (all when empty).
    QList<FlowInst> searchFlowInst(const QString& flowName);

    // Broadcasts "stopFlow" for the record.
    void notification(FlowInst& flowInst);
};
