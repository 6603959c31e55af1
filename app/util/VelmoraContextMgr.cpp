/*
 * Keeps a static map from flow id to a heap-allocated context. Several keys may point at the same
 * context. Every path that drops or replaces an entry passes the old pointer to
 * releaseIfUnreferenced, which scans the whole map and deletes the context only when no key still
 * holds it. The bulk removals collect the matching keys first and remove them afterwards, so the
 * map is never changed while it is being iterated.
 */
#include "app/util/VelmoraContextMgr.h"

QMap<QString, VelmoraContext*> VelmoraContextMgr::velmoraContextMap;

VelmoraContext* VelmoraContextMgr::getVelmoraContext(const QString& flowId)
{
    return velmoraContextMap.value(flowId, nullptr);
}

bool VelmoraContextMgr::addVelmoraContext(const QString& flowId, VelmoraContext* context)
{
    // Re-registering the same pointer needs no release check; a different old pointer is deleted
    // only if no other key holds it.
    VelmoraContext* previous = velmoraContextMap.value(flowId, nullptr);
    velmoraContextMap.insert(flowId, context);
    if (previous && previous != context)
        releaseIfUnreferenced(previous);
    return true;
}

bool VelmoraContextMgr::removeVelmoraContext(const QString& flowId)
{
    auto it = velmoraContextMap.find(flowId);
    if (it == velmoraContextMap.end())
        return false;
    VelmoraContext* context = it.value();
    velmoraContextMap.erase(it);
    releaseIfUnreferenced(context);
    return true;
}

bool VelmoraContextMgr::moveVelmoraContext(const QString& fromFlowId, const QString& toFlowId)
{
    VelmoraContext* context = velmoraContextMap.value(fromFlowId, nullptr);
    // The value is read before this check, so a key registered with a null context still counts as
    // present.
    if (!velmoraContextMap.contains(fromFlowId))
        return false;
    // With the same key, adding and then removing would drop the only entry and delete the
    // context.
    if (fromFlowId == toFlowId)
        return true;
    // Register under the new key first so the context is never unreferenced.
    addVelmoraContext(toFlowId, context);
    removeVelmoraContext(fromFlowId);
    return true;
}

bool VelmoraContextMgr::isInSeries(const QString& flowId)
{
    if (velmoraContextMap.contains(flowId))
        return true;
    for (auto it = velmoraContextMap.cbegin(); it != velmoraContextMap.cend(); ++it) {
        const VelmoraContext* context = it.value();
        // A null context can be registered, so it is skipped rather than dereferenced.
        if (context && (context->flowId == flowId || context->subFlowIds.contains(flowId)))
            return true;
    }
    return false;
}

QStringList VelmoraContextMgr::removeSeriesInvolving(const QString& flowId, QStringList* startedHere)
{
    QStringList involved;
    QStringList keys;
    for (auto it = velmoraContextMap.cbegin(); it != velmoraContextMap.cend(); ++it) {
        const VelmoraContext* context = it.value();
        // Example: key "B" with flowId "A" and subFlowIds ["C","D"]. Asking for "C" drops it and
        // returns B, A, C, D. Asking for "A" also adds "B" to startedHere.
        if (it.key() == flowId || (context && (context->flowId == flowId || context->subFlowIds.contains(flowId)))) {
            keys << it.key();
            involved << it.key();
            if (context)
                involved << context->flowId << context->subFlowIds;
            if (startedHere && context && context->flowId == flowId)
                *startedHere << it.key();
        }
    }
    for (const QString& key : keys)
        removeVelmoraContext(key);
    // Duplicates arise when one flow is the key, the starting flow or a member of several series
    // at once.
    involved.removeDuplicates();
    return involved;
}

QStringList VelmoraContextMgr::removeSeriesStartedFrom(const QString& flowId, QStringList* awaited)
{
    QStringList involved;
    QStringList keys;
    for (auto it = velmoraContextMap.cbegin(); it != velmoraContextMap.cend(); ++it) {
        const VelmoraContext* context = it.value();
        // An empty flowId matches no series, even one whose flowId is empty.
        if (!flowId.isEmpty() && context && context->flowId == flowId) {
            keys << it.key();
            involved << it.key() << context->flowId << context->subFlowIds;
        }
    }
    for (const QString& key : keys)
        removeVelmoraContext(key);
    if (awaited)
        *awaited << keys;
    involved.removeDuplicates();
    return involved;
}

void VelmoraContextMgr::releaseIfUnreferenced(VelmoraContext* context)
{
    if (!context)
        return;
    // This is a linear scan; any remaining key that holds the pointer keeps the context alive.
    for (auto it = velmoraContextMap.cbegin(); it != velmoraContextMap.cend(); ++it)
        if (it.value() == context)
            return;
    delete context;
}
