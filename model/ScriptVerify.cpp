/*
 * Maps a step's check to three text columns; verify_type holds one of VerifyTypeConst's values.
 */
#include "model/ScriptVerify.h"

ScriptVerify::ScriptVerify() = default;

ScriptVerify::~ScriptVerify() = default;

void ScriptVerify::ormRegister(orm::Table<ScriptVerify>& t)
{
    t.text(QStringLiteral("script_id"), &ScriptVerify::script_id);
    t.text(QStringLiteral("verify_id"), &ScriptVerify::verify_id);
    t.text(QStringLiteral("verify_type"), &ScriptVerify::verify_type);
}
