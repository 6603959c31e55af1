#pragma once

#include <QString>

// The kind of check tied to a step, stored in ScriptVerify.verify_type.
class VerifyTypeConst
{
public:
    VerifyTypeConst();

    static const QString DICT; // "dictionaries"
    static const QString RULE; // "rules"
};
