/*
 * Keeps one stored parameter mapping per flow and kind. getScriptParamMappingByFlow finds the row,
 * getScriptMap parses its JSON text back, and save updates that row or inserts a new one.
 * saveForRun wraps save in a transaction after checking that the flow (and, for a combined flow, a
 * member) is still stored and pruning unstored steps.
 */
#include "service/FlowParamMappingService.h"

#include "app/util/DateUtil.h"
#include "app/util/StringUtil.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/FlowScriptService.h"
#include "service/FlowService.h"

#include <QJsonDocument>

#include <spdlog/spdlog.h>

FlowParamMapping FlowParamMappingService::getScriptParamMappingByFlow(const QString& flowCode, const QString& type)
{
    orm::Query query;
    query.equals(QStringLiteral("flow_code"), flowCode);
    // With an empty type no kind filter is added, so the first row of any kind matches.
    if (!type.isEmpty())
        query.equals(QStringLiteral("type"), type);
    QList<FlowParamMapping> rows;
    // A failed read leaves `rows` empty, so it gives the same default row as no match.
    orm::ignore(orm::fetchByQuery(query, rows), "empty");
    return rows.isEmpty() ? FlowParamMapping() : rows.first();
}

QJsonObject FlowParamMappingService::getScriptMap(const QString& flowCode, const QString& type)
{
    const FlowParamMapping row = getScriptParamMappingByFlow(flowCode, type);
    if (!row.exist())
        return QJsonObject();
    const QJsonDocument doc = QJsonDocument::fromJson(row.script_param_mapping.toUtf8());
    // Unparsable text gives a null document, and a JSON array is not an object; both read as no
    // mapping.
    if (doc.isNull() || !doc.isObject())
        return QJsonObject();
    return doc.object();
}

FlowParamMapping FlowParamMappingService::save(const dao::model::Flow& flow, const QJsonObject& mapping,
                                               const QString& sheetName, const QString& type, bool* stored)
{
    FlowParamMapping row = getScriptParamMappingByFlow(flow.code, type);
    row.script_param_mapping = QString::fromUtf8(QJsonDocument(mapping).toJson(QJsonDocument::Compact));
    row.sheet_name = sheetName;
    row.type = type;
    bool ok;
    // An existing row keeps its code, creation date and flow fields, and only the mapping, sheet
    // and kind change.
    if (row.exist()) {
        ok = orm::update(row);
    } else {
        row.code = StringUtil::createUuid();
        row.create_date = DateUtil::now();
        row.flow_code = flow.code;
        row.flow_name = flow.name;
        row.browser_type = flow.browser_type;
        row.sheet_name = sheetName;
        ok = orm::insert(row);
    }
    if (!ok)
        spdlog::error("FlowParamMappingService::save() 保存失败 {} {}", flow.code.toStdString(),
                      orm::lastError().toStdString());
    if (stored)
        *stored = ok;
    return row;
}

FlowParamMappingService::RunSave FlowParamMappingService::saveForRun(const dao::model::Flow& flow, QJsonObject& mapping,
                                                                    const QString& sheetName, const QString& type)
{
    // Every return before the commit leaves this scope uncommitted, so nothing written inside it
    // stays.
    orm::Transaction tx;
    if (flow.code.isEmpty() || !orm::existById<dao::model::Flow>(flow.code)) {
        spdlog::warn("FlowParamMappingService::saveForRun() 流程不存在, 不保存 {}", flow.code.toStdString());
        return RunSave::FlowGone; // nothing written; the scope rolls back
    }
    if (flow.type == FlowTypeConst::COMBINE && !FlowService().hasRunnableMember(flow.code)) {
        spdlog::warn("FlowParamMappingService::saveForRun() 组合流程没有子流程, 不保存 {}", flow.code.toStdString());
        return RunSave::MembersGone;
    }
    // The keys are copied first because steps are removed from `mapping` inside the loop.
    const QStringList steps = mapping.keys();
    for (const QString& step : steps) {
        if (!FlowScriptService::isStored(step)) {
            spdlog::info("FlowParamMappingService::saveForRun() 步骤已删除, 不保存其值 {}", step.toStdString());
            mapping.remove(step);
        }
    }
    bool stored = false;
    save(flow, mapping, sheetName, type, &stored);
    // Either a refused write or a failed commit gives Refused; `mapping` stays pruned in both
    // cases.
    if (!stored || !tx.commit())
        return RunSave::Refused;
    return RunSave::Stored;
}
