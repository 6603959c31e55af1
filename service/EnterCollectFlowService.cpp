#include "service/EnterCollectFlowService.h"

#include "app/util/DateUtil.h"
#include "app/util/StringUtil.h"
#include "model/SQLiteHelper.h"

#include <QJsonValue>
#include <QVector>

namespace
{
// Reads the links that meet `where` in the order they were written. SQLite's
// rowid grows with every insert, so ordering by it makes that order explicit
// instead of leaving it to whichever plan the database picks.
QList<EnterCollectFlow> fetchLinks(const QString& where, const QVariantList& values)
{
    QList<EnterCollectFlow> links;
    const QString sql = orm::table<EnterCollectFlow>().selectSql + QStringLiteral(" WHERE ") + where
                        + QStringLiteral(" ORDER BY rowid ASC");
    orm::ignore(orm::executeQuery(sql, values, links), "empty");
    return links;
}

QString parentIs()
{
    return orm::quoteIdentifier(QStringLiteral("enter_flow_id")) + QStringLiteral(" = ?");
}

void insertLink(const QString& parentFlowId, const QString& subFlowId, int ordinal, const QString& createDate)
{
    EnterCollectFlow link;
    link.code = StringUtil::createUuid();
    link.create_date = createDate;
    link.enter_flow_id = parentFlowId;
    link.collect_flow_id = subFlowId;
    link.ordinal = ordinal;
    orm::ignore(orm::insert(link), "logged");
}
}

QList<EnterCollectFlow> EnterCollectFlowService::listByEnterFlowId(const QString& parentFlowId) const
{
    return fetchLinks(parentIs(), {parentFlowId});
}

EnterCollectFlow EnterCollectFlowService::getByParentFlowIdAndSubFlowId(const QString& parentFlowId,
                                                                        const QString& subFlowId) const
{
    const QString where = parentIs() + QStringLiteral(" AND ")
                          + orm::quoteIdentifier(QStringLiteral("collect_flow_id")) + QStringLiteral(" = ?");
    const QList<EnterCollectFlow> links = fetchLinks(where, {parentFlowId, subFlowId});
    return links.isEmpty() ? EnterCollectFlow() : links.first();
}

bool EnterCollectFlowService::delByParentFlowIdAndSubFlowId(const QString& parentFlowId,
                                                            const QString& subFlowId) const
{
    const EnterCollectFlow link = getByParentFlowIdAndSubFlowId(parentFlowId, subFlowId);
    if (!link.exist())
        return false;
    return orm::deleteById(link);
}

void EnterCollectFlowService::delByParentFlowId(const QString& parentFlowId) const
{
    for (const EnterCollectFlow& link : listByEnterFlowId(parentFlowId))
        orm::ignore(orm::deleteById(link), "logged");
}

void EnterCollectFlowService::addSubFlowIds(const QString& parentFlowId, const QList<QString>& subFlowIds) const
{
    const QString now = DateUtil::now();
    for (int i = 0; i < subFlowIds.size(); ++i)
        insertLink(parentFlowId, subFlowIds.at(i), i, now);
}

void EnterCollectFlowService::addSubFlows(const QString& parentFlowId, const QJsonArray& subFlowIds) const
{
    for (int i = 0; i < subFlowIds.size(); ++i)
        // An element that is not a string stores an empty (not a missing) id.
        insertLink(parentFlowId, subFlowIds.at(i).toString(QLatin1String("")), i, DateUtil::now());
}

bool EnterCollectFlowService::reorder(const QString& parentFlowId, const QList<QString>& subFlowIds) const
{
    const QList<EnterCollectFlow> links = listByEnterFlowId(parentFlowId);
    QList<EnterCollectFlow> ordered;
    QVector<bool> placed(links.size(), false);
    for (const QString& subFlowId : subFlowIds) {
        int found = -1;
        for (int i = 0; i < links.size() && found < 0; ++i)
            if (!placed.at(i) && links.at(i).collect_flow_id == subFlowId)
                found = i;
        if (found < 0)
            return false; // the list names a sub-flow that is not linked
        placed[found] = true;
        ordered.append(links.at(found));
    }
    // Links the list does not name keep their order, after the named ones.
    for (int i = 0; i < links.size(); ++i)
        if (!placed.at(i))
            ordered.append(links.at(i));

    // Links come back in the order they were written, so the new order is
    // stored by writing them again in it, each keeping its id and date, with
    // ordinal = its new position. All or nothing: a half-written order would
    // run in neither the old nor the new order.
    orm::Transaction tx;
    for (const EnterCollectFlow& link : links)
        orm::ignore(orm::deleteById(link), "scoped");
    for (int position = 0; position < ordered.size(); ++position) {
        EnterCollectFlow link = ordered.at(position);
        link.ordinal = position;
        orm::ignore(orm::insert(link), "scoped");
    }
    return tx.commit(); // false: rolled back, the old order stays
}
