/*
 * Registers the two own text fields of AnalyzableField as table columns; construction and
 * destruction are left defaulted.
 */
#include "model/AnalyzableField.h"

AnalyzableField::AnalyzableField() = default;

AnalyzableField::~AnalyzableField() = default;

void AnalyzableField::ormRegister(orm::Table<AnalyzableField>& t)
{
    t.text(QStringLiteral("script_code"), &AnalyzableField::script_code);
    t.text(QStringLiteral("field_Code"), &AnalyzableField::field_Code);
}
