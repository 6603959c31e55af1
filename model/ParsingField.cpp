/*
 * Maps ParsingField's expression field to a text column of the same name.
 */
#include "model/ParsingField.h"

ParsingField::ParsingField() = default;

ParsingField::~ParsingField() = default;

void ParsingField::ormRegister(orm::Table<ParsingField>& t)
{
    t.text(QStringLiteral("expression"), &ParsingField::expression);
}
