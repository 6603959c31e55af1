#include "bridge/ExecutableFinder.h"

#include "service/InstallPathService.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <spdlog/spdlog.h>

namespace
{
const char* const SEARCH_ROOT_OPT = "/opt/";
const char* const SEARCH_ROOT_USR = "/usr/";

const char* const WIN_CHROME_DEFAULT_PATH = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
const char* const WIN_CHROME_USER_KEY = "HKEY_CURRENT_USER\\Software\\Google\\Chrome\\BLBeacon";
const char* const WIN_CHROME_MACHINE_KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Google\\Chrome\\BLBeacon";
const char* const WIN_CHROME_PATH_VALUE = "path";
}

QStringList ExecutableFinder::roots = {QLatin1String(SEARCH_ROOT_OPT), QLatin1String(SEARCH_ROOT_USR)};
QHash<QString, qint64> ExecutableFinder::notFound;
int ExecutableFinder::missExpiryMs = ExecutableFinder::MISS_EXPIRY_MS;

namespace
{
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}
}

void ExecutableFinder::setMissExpiryMs(int ms)
{
    missExpiryMs = ms;
}

QStringList ExecutableFinder::searchRoots()
{
    return roots;
}

void ExecutableFinder::setSearchRoots(const QStringList& newRoots)
{
    roots = newRoots;
    notFound.clear();
}

QString ExecutableFinder::findExecutable(const QString& name)
{
    const QString remembered = rememberedPath(name);
    if (!remembered.isEmpty())
        return remembered;
    if (recentlyMissed(name))
        return QString();
    const QString result = searchRootsFor(name, roots);
    recordSearch(name, result);
    return result;
}

QString ExecutableFinder::rememberedPath(const QString& name)
{
    // Several rows may remember the name (one per search that found it); the
    // first whose file is still there wins.
    for (const InstallPath& remembered : InstallPathService().listByName(name)) {
        if (!remembered.path.isEmpty() && QFile::exists(remembered.path))
            return remembered.path;
    }
    return QString();
}

bool ExecutableFinder::recentlyMissed(const QString& name)
{
    const auto miss = notFound.constFind(name);
    if (miss == notFound.constEnd())
        return false;
    if (monotonicMs() - miss.value() < missExpiryMs)
        return true;
    notFound.erase(miss);
    return false;
}

void ExecutableFinder::recordSearch(const QString& name, const QString& path)
{
    if (!path.isEmpty()) {
        InstallPathService().save(name, path);
        return;
    }
    spdlog::info("ExecutableFinder::findExecutable() {} not found", name.toStdString());
    notFound.insert(name, monotonicMs());
}

QString ExecutableFinder::searchRootsFor(const QString& name, const QStringList& searchRoots,
                                         const std::atomic_bool* cancel)
{
    for (const QString& root : searchRoots) {
        QDir dir(root);
        if (!dir.exists())
            continue;
        QSet<QString> visited;
        const QString result = searchFolder(name, dir, visited, cancel);
        if (!result.isEmpty())
            return result;
    }
    return QString();
}

QString ExecutableFinder::findInDirectory(const QString& name, const QDir& folder)
{
    QSet<QString> visited;
    return searchFolder(name, folder, visited, nullptr);
}

QString ExecutableFinder::searchFolder(const QString& name, const QDir& folder, QSet<QString>& visited,
                                       const std::atomic_bool* cancel)
{
    if (cancel && cancel->load())
        return QString();
    // A folder reached again through a symbolic link (a cycle, or a second
    // way into the same tree) is searched once only.
    const QString canonical = QFileInfo(folder.absolutePath()).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return QString();
    visited.insert(canonical);

    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        if (file.isExecutable() && file.fileName() == name)
            return file.absoluteFilePath();
    }

    const QFileInfoList dirs = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& sub : dirs) {
        const QString result = searchFolder(name, QDir(sub.absoluteFilePath()), visited, cancel);
        if (!result.isEmpty())
            return result;
    }
    return QString();
}

QString ExecutableFinder::findWinChromePath()
{
    const QString defaultPath = QString::fromLatin1(WIN_CHROME_DEFAULT_PATH);
    if (QFile::exists(defaultPath)) {
        qDebug() << "Chrome found at the default path:" << defaultPath;
        return defaultPath;
    }
#ifdef Q_OS_WIN
    const QString userPath = QSettings(QString::fromLatin1(WIN_CHROME_USER_KEY), QSettings::NativeFormat)
                                 .value(QLatin1String(WIN_CHROME_PATH_VALUE))
                                 .toString();
    if (!userPath.isEmpty()) {
        qDebug() << "Chrome found through the per-user key:" << userPath;
        return userPath;
    }
    const QString machinePath = QSettings(QString::fromLatin1(WIN_CHROME_MACHINE_KEY), QSettings::NativeFormat)
                                    .value(QLatin1String(WIN_CHROME_PATH_VALUE))
                                    .toString();
    if (!machinePath.isEmpty()) {
        qDebug() << "Chrome found through the machine-wide key:" << machinePath;
        return machinePath;
    }
#else
    Q_UNUSED(WIN_CHROME_USER_KEY)
    Q_UNUSED(WIN_CHROME_MACHINE_KEY)
    Q_UNUSED(WIN_CHROME_PATH_VALUE)
#endif
    return QString();
}
