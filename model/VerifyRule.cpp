/*
 * Maps VerifyRule's expression and rule_code to text columns of the same names.
 */
#include "model/VerifyRule.h"

VerifyRule::VerifyRule() = default;

VerifyRule::~VerifyRule() = default;

void VerifyRule::ormRegister(orm::Table<VerifyRule>& t)
{
    t.text(QStringLiteral("expression"), &VerifyRule::expression);
    t.text(QStringLiteral("rule_code"), &VerifyRule::rule_code);
}
