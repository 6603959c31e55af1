#pragma once

#include <QDir>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Finds a browser executable by its file name: first among the remembered
// install paths, then by a depth-first search of the search roots; on Windows
// Chrome from its default path or the registry.
class ExecutableFinder
{
public:
    static constexpr int MISS_EXPIRY_MS = 60000;

    ExecutableFinder() = default;

    // The remembered path of the name, else the result of a search (which is
    // remembered); empty when nothing was found. A name whose search found
    // nothing is not searched again for MISS_EXPIRY_MS, so that a browser
    // installed meanwhile is found by a later launch.
    QString findExecutable(const QString& name);

    // Depth-first search of the folder: its own files first, then each
    // sub-folder in turn. Folders reached a second time (through symbolic
    // links) are not entered again.
    QString findInDirectory(const QString& name, const QDir& folder);

    QString findWinChromePath();

    // The folders searched, in order ("/opt/" then "/usr/" unless set).
    static QStringList searchRoots();
    // Replaces the roots and forgets which searches found nothing.
    static void setSearchRoots(const QStringList& roots);
    // How long a search that found nothing is remembered; tests shorten it.
    static void setMissExpiryMs(int ms);

private:
    QString searchFolder(const QString& name, const QDir& folder, QSet<QString>& visited);

    static QStringList roots;
    // Names whose search found nothing, with when (monotonic clock, ms).
    static QHash<QString, qint64> notFound;
    static int missExpiryMs;
};
