#include "bridge/ExecutableFinder.h"

#include "service/InstallPathService.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <spdlog/spdlog.h>

#include <memory>

#include <dirent.h>
#include <sys/stat.h>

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
    const QByteArray fileName = QFile::encodeName(name);
    for (const QString& root : searchRoots) {
        QDir dir(root);
        if (!dir.exists())
            continue;
        QSet<QPair<quint64, quint64>> visited;
        const QString result = searchFolder(fileName, QFile::encodeName(dir.absolutePath()), visited, cancel);
        if (!result.isEmpty())
            return result;
    }
    return QString();
}

QString ExecutableFinder::findInDirectory(const QString& name, const QDir& folder)
{
    QSet<QPair<quint64, quint64>> visited;
    return searchFolder(QFile::encodeName(name), QFile::encodeName(folder.absolutePath()), visited, nullptr);
}

namespace
{
struct FolderCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool isCancelled(const std::atomic_bool* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}
}

QString ExecutableFinder::searchFolder(const QByteArray& name, const QByteArray& folder,
                                       QSet<QPair<quint64, quint64>>& visited, const std::atomic_bool* cancel)
{
    if (isCancelled(cancel))
        return QString();
    // The folder's entries are read one at a time, so that a cancel is seen
    // inside a folder of any size.
    const std::unique_ptr<DIR, FolderCloser> dir(::opendir(folder.constData()));
    if (!dir)
        return QString();
    // A folder reached a second time (a bind mount of one of its parents) is
    // searched once only.
    struct stat self;
    if (::fstat(::dirfd(dir.get()), &self) != 0)
        return QString();
    const QPair<quint64, quint64> identity(quint64(self.st_dev), quint64(self.st_ino));
    if (visited.contains(identity))
        return QString();
    visited.insert(identity);

    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    QList<QByteArray> subFolders;
    long entries = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isCancelled(cancel)) {
            spdlog::info("ExecutableFinder: search for {} cancelled in {} after {} entries", name.constData(),
                         folder.constData(), entries);
            return QString();
        }
        ++entries;
        // Hidden entries (and "." and "..") are not searched.
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray path = prefix + entry->d_name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::lstat(path.constData(), &info) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_DIR) {
            subFolders.append(path);
            continue;
        }
        // A file of the name, or a link to one, is a match when it can be
        // run; a link to a folder is never entered.
        if (name == entry->d_name) {
            const QFileInfo file(QFile::decodeName(path));
            if (file.isFile() && file.isExecutable())
                return file.absoluteFilePath();
        }
    }

    for (const QByteArray& sub : subFolders) {
        const QString result = searchFolder(name, sub, visited, cancel);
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
