#pragma once

#include <QDir>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>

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

    // The parts of findExecutable, for a caller that runs the search itself
    // on a worker thread. The remembered path of the name whose file is still
    // there, else empty (GUI thread: it reads the database).
    QString rememberedPath(const QString& name);
    // Whether a search for the name found nothing less than the expiry ago.
    static bool recentlyMissed(const QString& name);
    // Records a search's outcome: a found path is remembered, a miss (empty
    // path) is not searched again until the expiry. GUI thread.
    void recordSearch(const QString& name, const QString& path);
    // The search of the roots in turn: the first match, else empty. It reads
    // only the file system, so any thread may run it; it gives up (empty)
    // once `cancel` is set, which it looks at before each folder entry, so a
    // folder of any size is left at once (logged with the folder and the
    // entries read from it).
    static QString searchRootsFor(const QString& name, const QStringList& roots,
                                  const std::atomic_bool* cancel = nullptr);

    // Depth-first search of the folder: its own files first, then each
    // sub-folder in turn. A symbolic link to a folder is not entered, so the
    // search stays inside the folder's own tree and ends on link cycles.
    QString findInDirectory(const QString& name, const QDir& folder);

    QString findWinChromePath();

    // The folders searched, in order ("/opt/" then "/usr/" unless set).
    static QStringList searchRoots();
    // Replaces the roots and forgets which searches found nothing.
    static void setSearchRoots(const QStringList& roots);
    // How long a search that found nothing is remembered; tests shorten it.
    static void setMissExpiryMs(int ms);

private:
    static QString searchFolder(const QByteArray& name, const QByteArray& folder,
                                QSet<QPair<quint64, quint64>>& visited, const std::atomic_bool* cancel);

    static QStringList roots;
    // Names whose search found nothing, with when (monotonic clock, ms).
    static QHash<QString, qint64> notFound;
    static int missExpiryMs;
};
