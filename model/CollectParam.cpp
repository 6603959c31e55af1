/*
 * Registers CollectParam's four own fields as text columns; col_index is a QString, so it is
 * stored as text rather than a number.
 */
#include "model/CollectParam.h"

CollectParam::CollectParam() = default;

CollectParam::~CollectParam() = default;

void CollectParam::ormRegister(orm::Table<CollectParam>& t)
{
    t.text(QStringLiteral("flow_code"), &CollectParam::flow_code);
    t.text(QStringLiteral("script_code"), &CollectParam::script_code);
    t.text(QStringLiteral("col_index"), &CollectParam::col_index);
    t.text(QStringLiteral("col_value"), &CollectParam::col_value);
}
