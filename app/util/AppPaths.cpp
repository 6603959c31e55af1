/*
 * Builds the program's paths from the home folder, which is read on every call. singleInstanceKey
 * appends the effective uid, so each user of the machine gets a separate key. ensurePrivateDir
 * recurses up to the first ancestor that exists, then creates each missing level on the way back
 * with owner-only rights. It also tightens an existing folder that this user owns if the group or
 * others have any right on it.
 */
#include "app/util/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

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

QString tempDir()
{
    return home() + QLatin1String(TEMP_DIR);
}

QString databasePath()
{
    return dataDir() + QLatin1Char('/') + QLatin1String(DB_FILE_NAME);
}

QString singleInstanceKey()
{
    // For example, uid 1000 gives "velmora-1000".
    return QLatin1String(SINGLE_INSTANCE_KEY) + QLatin1Char('-') + QString::number(::geteuid());
}

QString singleInstanceDir()
{
    return home() + QLatin1String(DATA_ROOT);
}

namespace
{
const QFileDevice::Permissions OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions OTHERS = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
}

bool ensurePrivateDir(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QFileInfo existing(clean);
    if (existing.isDir()) {
        // Made by an earlier version, by hand, or with a wide umask: the log
        // and the database still hold personal data.
        if (existing.ownerId() == ::geteuid() && (existing.permissions() & OTHERS))
            QFile::setPermissions(clean, OWNER_ONLY);
        return true;
    }
    // Create each missing level ourselves so every new level gets owner-only rights.
    const QString parent = QFileInfo(clean).path();
    // parent != clean ends the recursion at the root, since the parent of "/" is "/" itself.
    if (parent != clean && !QFileInfo(parent).isDir() && !ensurePrivateDir(parent))
        return false;
    // A failed mkdir still succeeds when the folder exists afterwards, for instance because
    // another process created it in between.
    if (!QDir().mkdir(clean) && !QFileInfo(clean).isDir())
        return false;
    QFile::setPermissions(clean, OWNER_ONLY);
    return true;
}
}
