/*
 * Declares DictType, an Entity whose only own field, dict_type_code, is registered as a text
 * column at version 0; it declares no JSON form.
 */
#pragma once

#include "model/Entity.h"

// A dictionary (a named set of values).
class DictType : public Entity
{
public:
    static constexpr const char* ORM_NAME = "DictType";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<DictType>& t);

    DictType();
    DictType(const DictType&) = default;
    DictType& operator=(const DictType&) = default;
    ~DictType() override;

    QString dict_type_code;
};
