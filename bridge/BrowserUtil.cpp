#include "bridge/BrowserUtil.h"

#include "app/util/AppPaths.h"
#include "app/util/DetachedProcess.h"
#include "app/util/MessagePresenter.h"
#include "bridge/BridgeLog.h"
#include "bridge/ExecutableFinder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <spdlog/spdlog.h>

const QString BrowserUtil::BROWSER_QAX = QStringLiteral("qax");
const QString BrowserUtil::BROWSER_HT = QStringLiteral("ht");
const QString BrowserUtil::BROWSER_CHROM = QStringLiteral("chrome");
const QString BrowserUtil::BROWSER_360 = QStringLiteral("360");
const QString BrowserUtil::BROWSER_DEFAULT = QStringLiteral("default");

namespace
{
const char* const GTK_MODULES_VAR = "GTK_MODULES";
// A process name is at most 15 bytes; more is never read.
constexpr qint64 PROC_NAME_MAX_BYTES = 64;

QStringList defaultQaxInstallPaths()
{
    const QString exe = QString::fromLatin1(BrowserNames::QAX_EXECUTABLE);
    return {QString::fromLatin1(BrowserNames::QAX_INSTALL_ROOT) + QString::fromLatin1(BrowserNames::QAX_VENDOR_DIR)
                + QLatin1Char('/') + exe + QLatin1Char('/') + exe,
            QString::fromLatin1(BrowserNames::QAX_PACKAGE_ROOT) + QString::fromLatin1(BrowserNames::QAX_PACKAGE_DIR)
                + QStringLiteral("/files/") + exe};
}

QStringList& qaxPaths()
{
    static QStringList paths = defaultQaxInstallPaths();
    return paths;
}

QString& procTable()
{
    static QString folder = QString::fromLatin1(BrowserNames::PROC_DIR);
    return folder;
}
}

QString BrowserUtil::processTable()
{
    return procTable();
}

void BrowserUtil::setProcessTable(const QString& procDir)
{
    procTable() = procDir;
}

QString BrowserUtil::getPluginPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(AppPaths::EXTENSION_DIR_NAME);
}

QStringList BrowserUtil::qaxInstallPaths()
{
    return qaxPaths();
}

void BrowserUtil::setQaxInstallPaths(const QStringList& paths)
{
    qaxPaths() = paths;
}

bool BrowserUtil::isSafeAddress(const QString& url)
{
    if (url.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : url) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QStringList BrowserUtil::browserArguments(const QString& url)
{
    QStringList arguments{QLatin1String(BrowserNames::LOAD_EXTENSION_ARG) + getPluginPath()};
    if (isSafeAddress(url))
        arguments << url;
    else
        spdlog::warn("BrowserUtil: address refused for the browser command line: {}",
                     BridgeLog::clip(url).toStdString());
    return arguments;
}

bool BrowserUtil::startProcess(const QString& program, const QStringList& arguments)
{
    DetachedProcess process(program, arguments);
    process.setVariable(GTK_MODULES_VAR, QByteArray(""));
    const bool started = process.start();
    if (!started)
        qDebug() << "@BrowserUtil::startProcess() could not start" << program;
    return started;
}

void BrowserUtil::openBrowser(QString& browserType, const QString& url)
{
    Q_UNUSED(browserType)
    if (QSysInfo::kernelType() == QLatin1String(BrowserNames::WINDOWS_KERNEL)) {
        openWinChrome(url);
        return;
    }
    if (!openQAXBrowser(url))
        open360Browser(url);
}

bool BrowserUtil::openQAXBrowser(const QString& url)
{
    QString executable;
    for (const QString& candidate : qaxPaths()) {
        if (QFile::exists(candidate)) {
            executable = candidate;
            break;
        }
    }
    if (executable.isEmpty())
        executable = ExecutableFinder().findExecutable(QString::fromLatin1(BrowserNames::QAX_EXECUTABLE));
    if (executable.isEmpty())
        return false;
    return startProcess(executable, browserArguments(url));
}

bool BrowserUtil::openFoundBrowser(const QString& executableName, const QString& notFoundText, const QString& url)
{
    const QString executable = ExecutableFinder().findExecutable(executableName);
    if (executable.isEmpty()) {
        MessagePresenter::critical(nullptr, QStringLiteral("错误"), notFoundText, MessagePresenter::Ok);
        return false;
    }
    return startProcess(executable, browserArguments(url));
}

bool BrowserUtil::open360Browser(const QString& url)
{
    return openFoundBrowser(QString::fromLatin1(BrowserNames::BROWSER_360_EXECUTABLE),
                            QStringLiteral("未找到360安全浏览器！"), url);
}

bool BrowserUtil::openHTBrowser(const QString& url)
{
    return openFoundBrowser(QString::fromLatin1(BrowserNames::HT_EXECUTABLE), QStringLiteral("未找到红莲花安全浏览器！"),
                            url);
}

bool BrowserUtil::openChrome(const QString& url)
{
    return openFoundBrowser(QString::fromLatin1(BrowserNames::CHROMIUM_EXECUTABLE), QStringLiteral("未找到chrome浏览器！"),
                            url);
}

bool BrowserUtil::openDefaultBrowser(const QString& url)
{
    return startProcess(QString::fromLatin1(BrowserNames::DEFAULT_EXECUTABLE), browserArguments(url));
}

bool BrowserUtil::openWinChrome(const QString& url)
{
    const QString path = ExecutableFinder().findWinChromePath();
    if (path.isEmpty())
        return false;
    return startProcess(path, browserArguments(url));
}

bool BrowserUtil::isBrowserRunning(QString& browserType, const QString& procDir)
{
    Q_UNUSED(browserType)
    if (processExist(QString::fromLatin1(BrowserNames::BROWSER_360_PROCESS), procDir))
        return true;
    return processExist(QString::fromLatin1(BrowserNames::QAX_EXECUTABLE), procDir);
}

bool BrowserUtil::processExist(const QString& processName, const QString& procDir)
{
    // The process folders are those named by a number; a process that ends
    // meanwhile simply has no name file any more.
    const QStringList entries = QDir(procDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& pid : entries) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number)
            continue;
        QFile file(procDir + QLatin1Char('/') + pid + QLatin1Char('/') + QLatin1String(BrowserNames::PROC_NAME_FILE));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(file.read(PROC_NAME_MAX_BYTES)).trimmed();
        if (name.contains(processName)) {
            qDebug() << "进程名：" << processName << ";进程ID：" << pid;
            return true;
        }
    }
    return false;
}

void BrowserUtil::windowraise(QString& browserType)
{
    browserType = browserType.toLower();
    const QString title = QString::fromUtf8(BrowserNames::QAX_WINDOW_TITLE);
    startProcess(QString::fromLatin1(BrowserNames::XDOTOOL),
                 {QStringLiteral("search"), QStringLiteral("--name"), title, QStringLiteral("windowraise")});
    startProcess(QString::fromLatin1(BrowserNames::WMCTRL), {QStringLiteral("-a"), title});
}
