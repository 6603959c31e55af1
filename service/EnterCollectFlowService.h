#pragma once

#include "model/EnterCollectFlow.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// The links from a parent flow to its sub-flows (table EnterCollectFlow): an
// enter flow to the collect flows that feed it, a combined flow to its member
// enter flows. A parent's links always come back in the order in which they
// were written, which is the order the members run in. Holds no state.
class EnterCollectFlowService
{
public:
    EnterCollectFlowService() {}

    // Every link of the parent, in the order they were written.
    QList<EnterCollectFlow> listByEnterFlowId(const QString& parentFlowId) const;

    // The first link from the parent to the sub-flow, or a default link
    // (exist() false) when there is none.
    EnterCollectFlow getByParentFlowIdAndSubFlowId(const QString& parentFlowId, const QString& subFlowId) const;

    // Deletes the first link from the parent to the sub-flow; the others keep
    // their ordinals. True when the link existed and its deletion committed.
    bool delByParentFlowIdAndSubFlowId(const QString& parentFlowId, const QString& subFlowId) const;

    // Deletes every link of the parent, one after another; a failed deletion
    // is passed over.
    void delByParentFlowId(const QString& parentFlowId) const;

    // Stores one link per id, ordinal = its position in the list, all with
    // one creation time. Existing links stay; a failed insert is passed over.
    void addSubFlowIds(const QString& parentFlowId, const QList<QString>& subFlowIds) const;

    // The same from a JSON array of ids (an element that is not a string
    // gives an empty id but keeps its position); each link is stamped at its
    // own moment.
    void addSubFlows(const QString& parentFlowId, const QJsonArray& subFlowIds) const;

    // Stores a new order of the parent's links: the links are written again,
    // the link to subFlowIds[i] i-th with ordinal i (a sub-flow named twice
    // takes its links in their stored order), then the links the list does
    // not name, in their order; each keeps its id and creation time. One
    // transaction: false, with the old order kept, when a write failed or the
    // list names a sub-flow that is not linked.
    bool reorder(const QString& parentFlowId, const QList<QString>& subFlowIds) const;
};
