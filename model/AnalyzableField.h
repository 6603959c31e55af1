/*
 * Declares AnalyzableField, an Entity with two QString fields that ormRegister maps to text
 * columns under the key ORM_NAME at version 0; it declares no JSON form.
 */
#pragma once

#include "model/Entity.h"

// A field to analyse in a recorded step.
class AnalyzableField : public Entity
{
public:
    static constexpr const char* ORM_NAME = "AnalyzableField";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<AnalyzableField>& t);

    AnalyzableField();
    AnalyzableField(const AnalyzableField&) = default;
    AnalyzableField& operator=(const AnalyzableField&) = default;
    ~AnalyzableField() override;

    QString script_code;
    QString field_Code;
};
