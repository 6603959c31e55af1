/*
 * Attaches one check to a step. getByScriptId reads the step's first check row. save first loads
 * the named dictionary or rule through SQLiteHelper to prove it exists and has a name, then either
 * reuses that row or gives it a fresh id and date. Every refusal returns a default ScriptVerify
 * rather than an error.
 */
#include "service/ScriptVerifyService.h"

#include "app/util/DateUtil.h"
#include "app/util/StringUtil.h"
#include "model/DictType.h"
#include "model/SQLiteHelper.h"
#include "model/VerifyRule.h"
#include "model/VerifyTypeConst.h"

ScriptVerify ScriptVerifyService::getByScriptId(const QString& scriptCode)
{
    const QList<ScriptVerify> rows =
        orm::fetchByQuery<ScriptVerify>(orm::Query().equals(QStringLiteral("script_id"), scriptCode));
    return rows.isEmpty() ? ScriptVerify() : rows.first();
}

ScriptVerify ScriptVerifyService::save(QString scriptCode, QString type, QString id)
{
    if (StringUtil::isEmpty(type) || StringUtil::isEmpty(id))
        return ScriptVerify();

    // The check must name an existing dictionary or rule that has a name.
    QString targetName;
    // A type other than these two constants leaves targetName empty, so it is refused below in the
    // same way as a missing target.
    if (type == VerifyTypeConst::DICT) {
        DictType dict;
        dict.code = id;
        if (SQLiteHelper::get(dict))
            targetName = dict.name;
    } else if (type == VerifyTypeConst::RULE) {
        VerifyRule rule;
        rule.code = id;
        if (SQLiteHelper::get(rule))
            targetName = rule.name;
    }
    if (targetName.isEmpty())
        return ScriptVerify();

    // A step keeps one check: its first row is updated in place.
    ScriptVerify row = getByScriptId(scriptCode);
    row.script_id = scriptCode;
    row.verify_id = id;
    row.verify_type = type;
    // Only a new row gets an id and a creation date. An existing row keeps both, so its record
    // stays the same one.
    if (!row.exist()) {
        row.code = StringUtil::createUuid();
        row.create_date = DateUtil::now();
    }
    orm::ignore(orm::save(row), "logged");
    return row;
}
