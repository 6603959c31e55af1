#pragma once

#include "model/VerifyRule.h"

#include <QList>
#include <QString>

// Verification rules (table VerifyRule). Holds no state.
class VerifyRuleService
{
public:
    VerifyRuleService() = default;

    // Every rule, in insertion order.
    QList<VerifyRule> list();

    // Rules whose name / rule_code contain the filter (SQL LIKE, "%" and "_"
    // act as wildcards); an empty filter is no condition.
    QList<VerifyRule> searchRules(QString name, QString ruleCode);
};
