/*
 * Registers Handbook's two own fields, system_title and system_url, as text columns.
 */
#include "model/Handbook.h"

Handbook::Handbook() = default;

Handbook::~Handbook() = default;

void Handbook::ormRegister(orm::Table<Handbook>& t)
{
    t.text(QStringLiteral("system_title"), &Handbook::system_title);
    t.text(QStringLiteral("system_url"), &Handbook::system_url);
}
