#include "bridge/BrowserUtil.h"

#include "app/util/AppPaths.h"
#include "app/util/MessagePresenter.h"
#include "bridge/BridgeLog.h"
#include "bridge/ExecutableFinder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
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
const char* const WINDOWS_KERNEL = "winnt";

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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(GTK_MODULES_VAR), QString(""));
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    const bool started = process.startDetached();
    if (!started)
        qDebug() << "@BrowserUtil::startProcess() could not start" << program;
    return started;
}

void BrowserUtil::openBrowser(QString& browserType, const QString& url)
{
    Q_UNUSED(browserType)
    if (QSysInfo::kernelType() == QLatin1String(WINDOWS_KERNEL)) {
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

bool BrowserUtil::isBrowserRunning(QString& browserType)
{
    Q_UNUSED(browserType)
    if (processExist(QString::fromLatin1(BrowserNames::BROWSER_360_PROCESS)))
        return true;
    return processExist(QString::fromLatin1(BrowserNames::QAX_EXECUTABLE));
}

bool BrowserUtil::processExist(const QString& processName)
{
    QProcess process;
    process.start(QString::fromLatin1(BrowserNames::PS), {QStringLiteral("-e")});
    if (!process.waitForStarted(BrowserNames::PS_TIMEOUT_MS))
        return false;
    if (!process.waitForFinished(BrowserNames::PS_TIMEOUT_MS)) {
        process.kill();
        process.waitForFinished();
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (!line.contains(processName))
            continue;
        const QStringList pieces = line.split(whiteSpace, Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) {
            qDebug() << "进程名：" << processName << ";进程ID：" << pieces.first();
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

// ---- opening without freezing the program -------------------------------------

BrowserLauncher* BrowserLauncher::instance()
{
    static QPointer<BrowserLauncher> launcher;
    if (!launcher) {
        launcher = new BrowserLauncher(QCoreApplication::instance());
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, launcher.data(),
                         &BrowserLauncher::shutdown);
    }
    return launcher.data();
}

BrowserLauncher::BrowserLauncher(QObject* parent) : QObject(parent) {}

BrowserLauncher::~BrowserLauncher()
{
    shutdown();
}

void BrowserLauncher::shutdown()
{
    cancel = true;
    if (worker) {
        worker->wait(); // the walk stops at the next folder
        delete worker;
        worker = nullptr;
    }
    waiting.clear();
}

void BrowserLauncher::open(const QStringList& urls, const QString& browserType, bool raise)
{
    Opening opening;
    opening.urls = urls;
    opening.browserType = browserType;
    opening.raise = raise;
    serve(opening);
}

void BrowserLauncher::serve(const Opening& opening)
{
    if (QSysInfo::kernelType() == QLatin1String(WINDOWS_KERNEL)) {
        for (const QString& url : opening.urls)
            BrowserUtil::openWinChrome(url);
        finish(opening);
        return;
    }

    const bool qax = opening.stage == QAX_STAGE;
    const QString name = QString::fromLatin1(qax ? BrowserNames::QAX_EXECUTABLE : BrowserNames::BROWSER_360_EXECUTABLE);
    QString executable;
    if (qax) {
        for (const QString& candidate : qaxPaths()) {
            if (QFile::exists(candidate)) {
                executable = candidate;
                break;
            }
        }
    }
    ExecutableFinder finder;
    if (executable.isEmpty())
        executable = finder.rememberedPath(name);
    if (executable.isEmpty() && !ExecutableFinder::recentlyMissed(name)) {
        // Served again when the search has ended.
        waiting.append(opening);
        if (!worker)
            startSearch(name);
        return;
    }

    if (executable.isEmpty()) {
        if (qax) {
            Opening next = opening;
            next.stage = STAGE_360;
            serve(next);
            return;
        }
        // One box for the whole opening, however many addresses it has. It
        // is shown without waiting: it may follow a search that a request of
        // the extension started, and nothing here depends on its answer.
        MessagePresenter::notify(MessagePresenter::Kind::Critical, nullptr, QStringLiteral("错误"),
                                 QStringLiteral("未找到360安全浏览器！"));
        finish(opening);
        return;
    }

    QStringList failed;
    for (const QString& url : opening.urls) {
        if (!BrowserUtil::startProcess(executable, BrowserUtil::browserArguments(url)))
            failed << url;
    }
    if (qax && !failed.isEmpty()) {
        // The QAX browser would not start: these addresses go to the 360 browser.
        Opening next = opening;
        next.urls = failed;
        next.stage = STAGE_360;
        serve(next);
        return;
    }
    finish(opening);
}

void BrowserLauncher::finish(const Opening& opening)
{
    if (opening.raise) {
        QString type = opening.browserType;
        BrowserUtil::windowraise(type);
    }
    emit served();
}

void BrowserLauncher::startSearch(const QString& name)
{
    cancel = false;
    const int search = ++searchNumber;
    const QStringList roots = ExecutableFinder::searchRoots();
    worker = QThread::create([this, search, name, roots] {
        const QString path = ExecutableFinder::searchRootsFor(name, roots, &cancel);
        const bool cancelled = cancel.load();
        // Back to the GUI thread; dropped with this object if it is gone.
        QMetaObject::invokeMethod(
            this, [this, search, name, path, cancelled] { onSearchDone(search, name, path, cancelled); },
            Qt::QueuedConnection);
    });
    worker->start();
}

void BrowserLauncher::onSearchDone(int search, const QString& name, const QString& path, bool cancelled)
{
    if (!worker || search != searchNumber)
        return; // shut down meanwhile
    worker->wait(); // it has posted its result: only its return is left
    delete worker;
    worker = nullptr;
    if (cancelled) {
        waiting.clear();
        return;
    }
    ExecutableFinder().recordSearch(name, path);
    QList<Opening> again;
    again.swap(waiting);
    for (const Opening& opening : again)
        serve(opening);
}
