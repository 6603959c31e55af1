/*
 * Turns field descriptions sent as JSON into stored AnalyzableField rows tied to one step, and
 * reads them back by that step's code, reduced to name and field code for the extension.
 */
#include "service/AnalyzableFieldService.h"

#include "app/util/DateUtil.h"
#include "app/util/StringUtil.h"
#include "model/json/JsonRead.h"
#include "model/orm/Orm.h"

AnalyzableField AnalyzableFieldService::add(QString scriptCode, const QJsonObject& json)
{
    using JsonRead::string;
    AnalyzableField field;
    field.name = string(json, QStringLiteral("name"));
    field.description = string(json, QStringLiteral("description"));
    field.field_Code = string(json, QStringLiteral("fieldCode"));
    field.code = StringUtil::createUuid();
    field.create_date = DateUtil::now();
    field.script_code = scriptCode;
    // The insert's outcome is discarded, so the built field is returned whether or not a row was
    // stored.
    orm::ignore(orm::insert(field), "logged");
    return field;
}

void AnalyzableFieldService::batchAdd(QString scriptCode, const QJsonArray& fields)
{
    for (int i = 0; i < fields.size(); ++i) {
        // Non-object elements are skipped; the rest are stored in array order.
        if (fields.at(i).isObject())
            add(scriptCode, fields.at(i).toObject());
    }
}

QList<AnalyzableField> AnalyzableFieldService::listByScriptId(const QString& scriptCode)
{
    return orm::fetchByQuery<AnalyzableField>(orm::Query().equals(QStringLiteral("script_code"), scriptCode));
}

QList<AnalyzableFieldVo> AnalyzableFieldService::convert(const QList<AnalyzableField>& fields)
{
    QList<AnalyzableFieldVo> result;
    for (const AnalyzableField& field : fields)
        result.append(AnalyzableFieldVo(field.name, field.field_Code));
    return result;
}
