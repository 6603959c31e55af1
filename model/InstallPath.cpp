/*
 * Maps InstallPath's one extra field, path, to a text column.
 */
#include "model/InstallPath.h"

InstallPath::InstallPath() = default;

InstallPath::~InstallPath() = default;

void InstallPath::ormRegister(orm::Table<InstallPath>& t)
{
    t.text(QStringLiteral("path"), &InstallPath::path);
}
