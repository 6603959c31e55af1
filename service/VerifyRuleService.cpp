/*
 * Reads verification rules through the orm layer: all of them, or filtered by substring on name
 * and rule code.
 */
#include "service/VerifyRuleService.h"

#include "model/orm/Orm.h"

QList<VerifyRule> VerifyRuleService::list()
{
    QList<VerifyRule> rules;
    orm::ignore(orm::fetchAll(rules), "empty");
    return rules;
}

QList<VerifyRule> VerifyRuleService::searchRules(QString name, QString ruleCode)
{
    // Filters are bound values; an empty one adds no condition.
    orm::Query query;
    // With both filters empty the query has no condition and returns every rule.
    if (!name.isEmpty())
        query.like(QStringLiteral("name"), QLatin1Char('%') + name + QLatin1Char('%'));
    if (!ruleCode.isEmpty())
        query.like(QStringLiteral("rule_code"), QLatin1Char('%') + ruleCode + QLatin1Char('%'));
    return orm::fetchByQuery<VerifyRule>(query);
}
