#pragma once

#include "model/InstallPath.h"

#include <QList>
#include <QString>

// The remembered browser executables (table InstallPath). Holds no state.
class InstallPathService
{
public:
    InstallPathService() = default;

    // Adds a row with a new id; true when it was stored.
    bool save(const QString& name, const QString& path);

    // The first row of that name, or a default InstallPath (exist() false).
    InstallPath getByName(const QString& name);

    // Every row of that name, oldest first.
    QList<InstallPath> listByName(const QString& name);
};
