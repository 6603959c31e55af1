/*
 * Stores and reads the table heads of recorded steps through the orm layer. add builds a row from
 * the extension's JSON and then sets its id, date and owning codes itself, and batchAdd feeds add
 * one array element at a time. The list and delete calls select rows by step code, or by flow code
 * plus type. Write results go to orm::ignore with the tag "logged" and are not passed to the
 * caller.
 */
#include "service/ScriptParamService.h"

#include "app/util/DateUtil.h"
#include "app/util/StringUtil.h"
#include "model/orm/Orm.h"

ScriptParam ScriptParamService::add(QString flowCode, QString scriptCode, const QJsonObject& head)
{
    ScriptParam param;
    // fromJson runs first, so the four assignments below take precedence over any id, date or
    // codes carried in the JSON.
    param.fromJson(head);
    // Ids, dates and owners never come from the extension's JSON.
    param.code = StringUtil::createUuid();
    param.create_date = DateUtil::now();
    param.script_code = scriptCode;
    param.flow_code = flowCode;
    orm::ignore(orm::insert(param), "logged");
    return param;
}

void ScriptParamService::batchAdd(QString flowCode, QString scriptCode, const QJsonArray& heads)
{
    for (int i = 0; i < heads.size(); ++i) {
        if (heads.at(i).isObject())
            add(flowCode, scriptCode, heads.at(i).toObject());
    }
}

QList<ScriptParam> ScriptParamService::listByScriptId(const QString& scriptCode)
{
    return orm::fetchByQuery<ScriptParam>(orm::Query().equals(QStringLiteral("script_code"), scriptCode));
}

bool ScriptParamService::delByScriptId(const QString& scriptCode)
{
    // True means heads were found; each delete's own result goes to orm::ignore.
    const QList<ScriptParam> heads = listByScriptId(scriptCode);
    if (heads.isEmpty())
        return false;
    for (const ScriptParam& head : heads)
        orm::ignore(orm::deleteById(head), "logged");
    return true;
}

QList<ScriptParam> ScriptParamService::listByFlowAndType(const QString& flowCode, const QString& type)
{
    return orm::fetchByQuery<ScriptParam>(
        orm::Query().equals(QStringLiteral("flow_code"), flowCode).equals(QStringLiteral("type"), type));
}
