/*
 * Registers DictType's one own field, dict_type_code, as a text column.
 */
#include "model/DictType.h"

DictType::DictType() = default;

DictType::~DictType() = default;

void DictType::ormRegister(orm::Table<DictType>& t)
{
    t.text(QStringLiteral("dict_type_code"), &DictType::dict_type_code);
}
