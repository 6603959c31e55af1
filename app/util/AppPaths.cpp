#include "app/util/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AppPaths
{
QString home()
{
    return QDir::homePath();
}

QString logDir()
{
    return home() + QLatin1String(LOG_DIR);
}

QString dataDir()
{
    return home() + QLatin1String(DB_DIR);
}

QString databasePath()
{
    return dataDir() + QLatin1Char('/') + QLatin1String(DB_FILE_NAME);
}

bool ensurePrivateDir(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo(clean).isDir())
        return true;
    // Create each missing level ourselves so every new level gets owner-only rights.
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !QFileInfo(parent).isDir() && !ensurePrivateDir(parent))
        return false;
    if (!QDir().mkdir(clean) && !QFileInfo(clean).isDir())
        return false;
    QFile::setPermissions(clean, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}
}
