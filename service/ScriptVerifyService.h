#pragma once

#include "model/ScriptVerify.h"

#include <QString>

// The check (dictionary or rule) attached to a step. Holds no state.
class ScriptVerifyService
{
public:
    ScriptVerifyService() = default;

    // The step's first check row, or a default row (exist() false).
    ScriptVerify getByScriptId(const QString& scriptCode);

    // Stores the step's check: updates its first check row in place or adds a
    // new one. Nothing is stored (and a default row is returned) when the type
    // or id is empty, or when the type is not exactly "dictionaries" or
    // "rules", or the named dictionary or rule is missing or has no name.
    ScriptVerify save(QString scriptCode, QString type, QString id);
};
