#pragma once

#include "model/Entity.h"

// A verification rule, stored and served to the extension.
class VerifyRule : public Entity
{
public:
    static constexpr const char* ORM_NAME = "VerifyRule";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<VerifyRule>& t);

    VerifyRule();
    VerifyRule(const VerifyRule&) = default;
    VerifyRule& operator=(const VerifyRule&) = default;
    ~VerifyRule() override;

    // JSON form exchanged with the browser extension.
    QJsonObject toJson() const;
    void fromJson(const QJsonObject& json);

    QString expression;
    QString rule_code;
};
