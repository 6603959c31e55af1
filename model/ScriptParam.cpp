/*
 * Maps ScriptParam's six text fields to columns of the same names, col_index included, so its
 * decimal value is stored as text.
 */
#include "model/ScriptParam.h"

ScriptParam::ScriptParam() = default;

ScriptParam::~ScriptParam() = default;

void ScriptParam::ormRegister(orm::Table<ScriptParam>& t)
{
    t.text(QStringLiteral("flow_code"), &ScriptParam::flow_code);
    t.text(QStringLiteral("script_code"), &ScriptParam::script_code);
    t.text(QStringLiteral("type"), &ScriptParam::type);
    t.text(QStringLiteral("col_index"), &ScriptParam::col_index);
    t.text(QStringLiteral("source_code"), &ScriptParam::source_code);
    t.text(QStringLiteral("source_name"), &ScriptParam::source_name);
}
