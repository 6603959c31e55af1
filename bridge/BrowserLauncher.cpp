#include "bridge/BrowserLauncher.h"

#include "app/util/MessagePresenter.h"
#include "bridge/BrowserUtil.h"
#include "bridge/ExecutableFinder.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSysInfo>
#include <QThread>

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
        worker->wait(); // the walk stops at its next folder entry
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
    if (QSysInfo::kernelType() == QLatin1String(BrowserNames::WINDOWS_KERNEL)) {
        for (const QString& url : opening.urls)
            BrowserUtil::openWinChrome(url);
        finish(opening);
        return;
    }

    const bool qax = opening.stage == QAX_STAGE;
    const QString name = QString::fromLatin1(qax ? BrowserNames::QAX_EXECUTABLE : BrowserNames::BROWSER_360_EXECUTABLE);
    QString executable;
    if (qax) {
        for (const QString& candidate : BrowserUtil::qaxInstallPaths()) {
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
