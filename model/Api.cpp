/*
 * Registers Api's single own field, url, as a text column.
 */
#include "model/Api.h"

Api::Api() = default;

Api::~Api() = default;

void Api::ormRegister(orm::Table<Api>& t)
{
    t.text(QStringLiteral("url"), &Api::url);
}
