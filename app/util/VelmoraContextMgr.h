#pragma once

#include "app/util/VelmoraContext.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Finds the queued series of runs by the id of the flow whose run is awaited.
// GUI thread only; no lock.
//
// The registry releases a context as soon as no key refers to it any more
// (after a removal or a replacement), so callers must not delete a context
// they registered, nor use it after its last registration is gone.
class VelmoraContextMgr
{
public:
    VelmoraContextMgr() = default;

    // The context registered under the key, or null.
    static VelmoraContext* getVelmoraContext(const QString& flowId);

    // Registers the context under the key, replacing an entry already there.
    // Always true.
    static bool addVelmoraContext(const QString& flowId, VelmoraContext* context);

    // False when nothing is registered under the key; otherwise drops the
    // entry and returns true.
    static bool removeVelmoraContext(const QString& flowId);

    // Moves the registration of a context from one key to another without
    // releasing it in between (the same key on both sides keeps it in place).
    // False when nothing is registered under `fromFlowId`.
    static bool moveVelmoraContext(const QString& fromFlowId, const QString& toFlowId);

    // Whether a registered series involves the flow: its run is awaited, the
    // series was started from it, or it is a member still to run.
    static bool isInSeries(const QString& flowId);

    // Drops every registered series that involves the flow (as isInSeries
    // tells) and returns the flows those series involved: the keys they were
    // registered under, the flows they were started from and the members
    // still to run. Empty when no series involves the flow. `startedHere`
    // (when given) gets the keys of the dropped series that were started
    // from the flow: the flows whose awaited runs are runs of it.
    static QStringList removeSeriesInvolving(const QString& flowId, QStringList* startedHere = nullptr);

    // Drops every registered series that was started from the flow (the
    // rows queued for it, or the members queued for it as a combined flow)
    // and returns the flows those series involved, as removeSeriesInvolving
    // does. A series that only holds the flow as a member is left alone.
    // `awaited` (when given) gets the keys of the dropped series: the flows
    // whose runs they awaited.
    static QStringList removeSeriesStartedFrom(const QString& flowId, QStringList* awaited = nullptr);

private:
    // Deletes the context when no entry of the map refers to it.
    static void releaseIfUnreferenced(VelmoraContext* context);

    static QMap<QString, VelmoraContext*> velmoraContextMap;
};
