/*
 * Registers Dict's value and its dict_type_id field as text columns.
 */
#include "model/Dict.h"

Dict::Dict() = default;

Dict::~Dict() = default;

void Dict::ormRegister(orm::Table<Dict>& t)
{
    t.text(QStringLiteral("value"), &Dict::value);
    t.text(QStringLiteral("dict_type_id"), &Dict::dict_type_id);
}
