#pragma once

#include "model/Entity.h"

// Stored table kept for existing databases; nothing reads or writes it.
class ParsingField : public Entity
{
public:
    static constexpr const char* ORM_NAME = "ParsingField";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<ParsingField>& t);

    ParsingField();
    ParsingField(const ParsingField&) = default;
    ParsingField& operator=(const ParsingField&) = default;
    ~ParsingField() override;

    QString expression;
};
