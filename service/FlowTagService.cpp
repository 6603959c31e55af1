/*
 * Looks up a flow's page tag by exact flow_code and falls back to a default tag when none exists.
 */
#include "service/FlowTagService.h"

#include "model/SQLiteHelper.h"

FlowTag FlowTagService::getByFlowId(QString flowId)
{
    QList<FlowTag> rows;
    orm::ignore(orm::fetchByQuery(orm::Query().equals(QStringLiteral("flow_code"), flowId), rows), "empty");
    return rows.isEmpty() ? FlowTag() : rows.first();
}
