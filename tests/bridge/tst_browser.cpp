#include "ExtensionClient.h"
#include "FlowLinks.h"
#include "SpdlogCapture.h"
#include "TestSupport.h"

#include "app/util/AppPaths.h"
#include "bridge/BridgeOutsideChannel.h"
#include "bridge/BrowserLauncher.h"
#include "bridge/BrowserUtil.h"
#include "bridge/ExecutableFinder.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/FlowService.h"
#include "service/InstallPathService.h"

#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// A folder kept in memory on most Linux systems.
const char* const MEMORY_FOLDER = "/dev/shm";
}

// Browser discovery and launching against stand-in executables: every
// browser, ps, xdotool and wmctrl here is a shell script that records its
// arguments and environment.
class TestBrowser : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::StandInBin> bin;
    QString work;     // scratch folder of the test
    QString records;  // where stand-ins write what they saw
    QStringList savedInstallPaths;
    QStringList savedRoots;

    // A stand-in that records its arguments (NUL-separated) and whether and
    // how GTK_MODULES was set, into records/<tag>.args and .env. The .args
    // file appears last and atomically, so its presence means "done".
    QString recorderBody(const QString& tag) const
    {
        const QString base = records + QLatin1Char('/') + tag;
        return QStringLiteral(
                   "if [ \"${GTK_MODULES+set}\" = set ]; then printf 'set:%s' \"$GTK_MODULES\" > '%1.env';"
                   " else printf unset > '%1.env'; fi\n"
                   "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1.tmp'\n"
                   "mv '%1.tmp' '%1.args'")
            .arg(base);
    }

    QString writeExecutable(const QString& path, const QString& body, bool executable = true)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        file.close();
        file.setPermissions(executable ? (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
                                       : (QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        return path;
    }

    // Waits for the stand-in's record; the arguments, and the GTK_MODULES state.
    bool waitForRecord(const QString& tag, QStringList* args, QString* env = nullptr)
    {
        const QString argsPath = records + QLatin1Char('/') + tag + QStringLiteral(".args");
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(argsPath) && timer.elapsed() < 20000)
            QTest::qWait(20);
        QFile file(argsPath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QList<QByteArray> parts = file.readAll().split('\0');
        parts.removeLast(); // after the last terminator
        args->clear();
        for (const QByteArray& part : parts)
            args->append(QString::fromUtf8(part));
        if (env) {
            QFile envFile(records + QLatin1Char('/') + tag + QStringLiteral(".env"));
            envFile.open(QIODevice::ReadOnly);
            *env = QString::fromUtf8(envFile.readAll());
        }
        return true;
    }

    int installPathRows()
    {
        QList<InstallPath> rows;
        if (!orm::fetchAll(rows))
            return -1;
        return rows.size();
    }

    // A tree of `folders` folders with `perFolder` empty files each under
    // `root`; false when a file could not be made.
    static bool makeTree(const QString& root, int folders, int perFolder)
    {
        for (int d = 0; d < folders; ++d) {
            const QByteArray dir = QStringLiteral("%1/d%2").arg(root).arg(d).toLocal8Bit();
            if (!QDir().mkpath(QString::fromLocal8Bit(dir)))
                return false;
            for (int f = 0; f < perFolder; ++f) {
                const int fd = ::open((dir + "/f" + QByteArray::number(f)).constData(), O_CREAT | O_WRONLY, 0644);
                if (fd < 0)
                    return false;
                ::close(fd);
            }
        }
        return true;
    }

    // Whether this program holds the folder open (a walk reading it).
    static bool hasFolderOpen(const QString& folder)
    {
        const QString fds = QStringLiteral("/proc/self/fd");
        for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd) == folder)
                return true;
        }
        return false;
    }

    void addFlow(const QString& code, const QString& type, const QString& url)
    {
        dao::model::Flow flow;
        flow.code = code;
        flow.name = code;
        flow.type = type;
        flow.system_url = url;
        flow.browser_type = BrowserUtil::BROWSER_QAX;
        QVERIFY(SQLiteHelper::add(flow));
    }

    QString pluginArg() const
    {
        return QStringLiteral("--load-extension=") + QCoreApplication::applicationDirPath() + QLatin1Char('/')
            + QLatin1String(AppPaths::EXTENSION_DIR_NAME);
    }

private slots:
    void initTestCase()
    {
        savedInstallPaths = BrowserUtil::qaxInstallPaths();
        savedRoots = ExecutableFinder::searchRoots();
    }

    void cleanupTestCase()
    {
        BrowserUtil::setQaxInstallPaths(savedInstallPaths);
        ExecutableFinder::setSearchRoots(savedRoots);
    }

    void init()
    {
        home.reset(new TestSupport::TempHome());
        bin.reset(new TestSupport::StandInBin());
        work = home->path() + QStringLiteral("/work");
        records = home->path() + QStringLiteral("/records");
        QDir().mkpath(work);
        QDir().mkpath(records);
        SQLiteHelper::init(home->path() + QStringLiteral("/db/VelmoraDB.db"));
        // Nothing installed unless a test puts it there.
        BrowserUtil::setQaxInstallPaths({work + QStringLiteral("/opt/vendor/qaxbrowser/qaxbrowser"),
                                         work + QStringLiteral("/opt/apps/pkg/files/qaxbrowser")});
        QDir().mkpath(work + QStringLiteral("/root1"));
        QDir().mkpath(work + QStringLiteral("/root2"));
        ExecutableFinder::setSearchRoots({work + QStringLiteral("/root1/"), work + QStringLiteral("/root2/")});
        qputenv("GTK_MODULES", "canberra-gtk-module");
    }

    void cleanup()
    {
        qunsetenv("GTK_MODULES");
        bin.reset();
        home.reset();
    }

    void qaxAtPackagePathStartsWithoutSearch()
    {
        TestSupport::MessageAnswerer answerer;
        writeExecutable(BrowserUtil::qaxInstallPaths().at(1), recorderBody(QStringLiteral("qax")));
        // A copy in a search root must not be needed.
        writeExecutable(work + QStringLiteral("/root1/qaxbrowser"), recorderBody(QStringLiteral("searched")));

        QString type = QStringLiteral("QAX");
        BrowserUtil::openBrowser(type, QStringLiteral("http://10.1.2.3:8080/case?id=5&x=y"));

        QStringList args;
        QString env;
        QVERIFY(waitForRecord(QStringLiteral("qax"), &args, &env));
        QCOMPARE(args, QStringList({pluginArg(), QStringLiteral("http://10.1.2.3:8080/case?id=5&x=y")}));
        QCOMPARE(env, QStringLiteral("set:"));
        QCOMPARE(type, QStringLiteral("QAX")); // openBrowser does not touch the type
        QCOMPARE(installPathRows(), 0);
        QVERIFY(answerer.requests.isEmpty());
        QVERIFY(!QFile::exists(records + QStringLiteral("/searched.args")));
    }

    void unsafeAddressIsLeftOut_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("switch") << QStringLiteral("--remote-debugging-port=9222");
        QTest::newRow("dash") << QStringLiteral("-http://x");
        QTest::newRow("space") << QStringLiteral("http://x --user-data-dir=/tmp/x");
        QTest::newRow("tab") << QStringLiteral("http://x\t--incognito");
        QTest::newRow("newline") << QStringLiteral("http://x\n--incognito");
        QTest::newRow("control") << QStringLiteral("http://x") + QChar(0x01);
        QTest::newRow("wide space") << QStringLiteral("http://x") + QChar(0x3000) + QStringLiteral("y");
    }

    void unsafeAddressIsLeftOut()
    {
        QFETCH(QString, url);
        writeExecutable(BrowserUtil::qaxInstallPaths().at(0), recorderBody(QStringLiteral("qax")));
        QVERIFY(BrowserUtil::openQAXBrowser(url));
        QStringList args;
        QVERIFY(waitForRecord(QStringLiteral("qax"), &args));
        QCOMPARE(args, QStringList{pluginArg()});
    }

    void neitherBrowserShowsOneBox()
    {
        TestSupport::MessageAnswerer answerer;
        QString type = BrowserUtil::BROWSER_QAX;
        BrowserUtil::openBrowser(type, QStringLiteral("http://x"));
        QCOMPARE(answerer.requests.size(), 1);
        QCOMPARE(answerer.requests.first().kind, MessagePresenter::Kind::Critical);
        QCOMPARE(answerer.requests.first().title, QStringLiteral("错误"));
        QCOMPARE(answerer.requests.first().text, QStringLiteral("未找到360安全浏览器！"));
        QCOMPARE(installPathRows(), 0);
    }

    void fallsBackTo360FoundBySearch()
    {
        TestSupport::MessageAnswerer answerer;
        const QString exe = writeExecutable(work + QStringLiteral("/root2/apps/files/")
                                                + QLatin1String(BrowserNames::BROWSER_360_EXECUTABLE),
                                            recorderBody(QStringLiteral("360")));
        QVERIFY(BrowserUtil::open360Browser(QStringLiteral("http://y")));
        QStringList args;
        QString env;
        QVERIFY(waitForRecord(QStringLiteral("360"), &args, &env));
        QCOMPARE(args, QStringList({pluginArg(), QStringLiteral("http://y")}));
        QCOMPARE(env, QStringLiteral("set:"));
        QVERIFY(answerer.requests.isEmpty());
        const InstallPath remembered =
            InstallPathService().getByName(QLatin1String(BrowserNames::BROWSER_360_EXECUTABLE));
        QVERIFY(remembered.exist());
        QCOMPARE(remembered.path, exe);
    }

    void searchIsDepthFirstAndExact()
    {
        const QString root = work + QStringLiteral("/tree");
        writeExecutable(root + QStringLiteral("/a/qaxbrowser"), QString(), false); // not executable
        writeExecutable(root + QStringLiteral("/a/xqaxbrowser"), QString());
        writeExecutable(root + QStringLiteral("/a/qaxbrowser2"), QString());
        writeExecutable(root + QStringLiteral("/a/deeper/qaxbrowser.sh"), QString());
        const QString hit = writeExecutable(root + QStringLiteral("/b/c/qaxbrowser"), QString());
        // Cycles through symbolic links to parent folders.
        QVERIFY(QFile::link(root, root + QStringLiteral("/a/up")));
        QVERIFY(QFile::link(root + QStringLiteral("/b"), root + QStringLiteral("/b/c/loop")));

        ExecutableFinder finder;
        QCOMPARE(finder.findInDirectory(QStringLiteral("qaxbrowser"), QDir(root)), hit);
        QCOMPARE(finder.findInDirectory(QStringLiteral("missing"), QDir(root)), QString());

        // A folder's own files come before its sub-folders.
        const QString top = writeExecutable(root + QStringLiteral("/qaxbrowser"), QString());
        QCOMPARE(finder.findInDirectory(QStringLiteral("qaxbrowser"), QDir(root)), top);
    }

    void rememberedPaths()
    {
        InstallPathService service;
        const QString gone = work + QStringLiteral("/gone/qaxbrowser");
        const QString there = writeExecutable(work + QStringLiteral("/there/qaxbrowser"), QString());
        QVERIFY(service.save(QStringLiteral("qaxbrowser"), gone));
        QVERIFY(service.save(QStringLiteral("qaxbrowser"), there));
        QCOMPARE(service.getByName(QStringLiteral("qaxbrowser")).path, gone);
        QVERIFY(!service.getByName(QStringLiteral("other")).exist());

        // The first remembered row whose file exists is used; no search runs.
        const QString searched = writeExecutable(work + QStringLiteral("/root1/qaxbrowser"), QString());
        QCOMPARE(ExecutableFinder().findExecutable(QStringLiteral("qaxbrowser")), there);
        QCOMPARE(installPathRows(), 2);

        // Once no remembered file exists, the search runs and its result is added.
        QFile::remove(there);
        QCOMPARE(ExecutableFinder().findExecutable(QStringLiteral("qaxbrowser")), searched);
        QCOMPARE(installPathRows(), 3);
        QCOMPARE(ExecutableFinder().findExecutable(QStringLiteral("qaxbrowser")), searched);
        QCOMPARE(installPathRows(), 3);
    }

    void failedSearchIsNotRepeated()
    {
        QCOMPARE(ExecutableFinder().findExecutable(QStringLiteral("qaxbrowser")), QString());
        const QString late = writeExecutable(work + QStringLiteral("/root1/qaxbrowser"), QString());
        QCOMPARE(ExecutableFinder().findExecutable(QStringLiteral("qaxbrowser")), QString());
        // New roots forget the failures.
        ExecutableFinder::setSearchRoots(ExecutableFinder::searchRoots());
        QCOMPARE(ExecutableFinder().findExecutable(QStringLiteral("qaxbrowser")), late);
    }

    void missExpiresAndALaterLaunchSearchesAgain()
    {
        ExecutableFinder::setMissExpiryMs(ExecutableFinder::MISS_EXPIRY_MS);
        TestSupport::MessageAnswerer answerer;
        QString type = BrowserUtil::BROWSER_QAX;
        BrowserUtil::openBrowser(type, QStringLiteral("http://z"));
        QCOMPARE(answerer.requests.size(), 1);

        // Installed after the miss: a launch at once still goes by the miss.
        writeExecutable(work + QStringLiteral("/root2/later/qaxbrowser"), recorderBody(QStringLiteral("late")));
        BrowserUtil::openBrowser(type, QStringLiteral("http://z"));
        QCOMPARE(answerer.requests.size(), 2);
        QCOMPARE(answerer.requests.last().text, QStringLiteral("未找到360安全浏览器！"));

        // Once the miss has expired (its time shortened to none), the next
        // launch searches and finds it.
        ExecutableFinder::setMissExpiryMs(0);
        BrowserUtil::openBrowser(type, QStringLiteral("http://z"));
        ExecutableFinder::setMissExpiryMs(ExecutableFinder::MISS_EXPIRY_MS);
        QStringList args;
        QVERIFY(waitForRecord(QStringLiteral("late"), &args));
        QCOMPARE(args, QStringList({pluginArg(), QStringLiteral("http://z")}));
        QCOMPARE(answerer.requests.size(), 2);
        QCOMPARE(installPathRows(), 1); // the hit is remembered
    }

    // The process table read from a fixture folder: one folder per process
    // holding its name. A "ps" on PATH that would never end is not run.
    void runningBrowser_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("running");
        QTest::newRow("none") << QStringList{QStringLiteral("systemd"), QStringLiteral("bash")} << false;
        QTest::newRow("360") << QStringList{QStringLiteral("systemd"), QStringLiteral("browser360")} << true;
        QTest::newRow("qax") << QStringList{QStringLiteral("qaxbrowser-bin")} << true;
        QTest::newRow("case") << QStringList{QStringLiteral("QAXBROWSER")} << false;
        QTest::newRow("empty") << QStringList() << false;
    }

    void runningBrowser()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, running);
        const QString proc = work + QStringLiteral("/proc");
        for (int i = 0; i < names.size(); ++i) {
            const QString folder = proc + QLatin1Char('/') + QString::number(100 + i);
            QVERIFY(QDir().mkpath(folder));
            QFile comm(folder + QStringLiteral("/comm"));
            QVERIFY(comm.open(QIODevice::WriteOnly));
            comm.write(names.at(i).toUtf8() + '\n');
        }
        // Not a process: its name is not read.
        QVERIFY(QDir().mkpath(proc + QStringLiteral("/sys")));
        QFile other(proc + QStringLiteral("/sys/comm"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("browser360\n");
        other.close();
        bin->add(QStringLiteral("ps"), QStringLiteral("exec sleep 60"));

        QElapsedTimer clock;
        clock.start();
        QString type = BrowserUtil::BROWSER_CHROM;
        QCOMPARE(BrowserUtil::isBrowserRunning(type, proc), running);
        QVERIFY2(clock.elapsed() < 5000, "the process list was waited for");
        QCOMPARE(TestSupport::runningFrom(bin->dirPath()), 0);
    }

    // The real process table: this test program is found by its own name.
    void runningProcessFound()
    {
        const QString own = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
        QVERIFY(BrowserUtil::processExist(own));
        QVERIFY(!BrowserUtil::processExist(QStringLiteral("no-such-process-name")));
    }

    void windowRaise()
    {
        bin->add(QStringLiteral("xdotool"), recorderBody(QStringLiteral("xdotool")));
        bin->add(QStringLiteral("wmctrl"), recorderBody(QStringLiteral("wmctrl")));
        QString type = QStringLiteral("QAX");
        BrowserUtil::windowraise(type);
        QCOMPARE(type, QStringLiteral("qax"));
        QStringList args;
        QString env;
        QVERIFY(waitForRecord(QStringLiteral("xdotool"), &args, &env));
        QCOMPARE(args, QStringList({QStringLiteral("search"), QStringLiteral("--name"),
                                    QStringLiteral("奇安信可信浏览器"), QStringLiteral("windowraise")}));
        QCOMPARE(env, QStringLiteral("set:"));
        QVERIFY(waitForRecord(QStringLiteral("wmctrl"), &args));
        QCOMPARE(args, QStringList({QStringLiteral("-a"), QStringLiteral("奇安信可信浏览器")}));
    }

    // While a launch looks for the browser in a tree of 200,000 files, the
    // search runs on a worker: the command port answers at once and the event
    // loop keeps running. The not-found box appears when the search ends.
    // Quitting meanwhile cancels the search and joins its thread.
    void searchLeavesTheProgramResponsive()
    {
        TestSupport::MessageAnswerer answerer;
        // In memory when the system offers it: 200,000 files on a busy disk
        // take minutes to make.
        const QString parent = QDir(QLatin1String(MEMORY_FOLDER)).exists() ? QLatin1String(MEMORY_FOLDER) : work;
        QTemporaryDir tree(parent + QStringLiteral("/velmora-tree-XXXXXX"));
        QVERIFY(tree.isValid());
        QVERIFY(makeTree(tree.path(), 400, 500));
        ExecutableFinder::setSearchRoots({tree.path() + QLatin1Char('/'), work + QStringLiteral("/root1/")});
        HttpCommandTable::registerAll(*HttpServer::getInstance());
        const quint16 port = TestSupport::freeTcpPort();
        HttpServer::getInstance()->start(port);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(5);

        BrowserLauncher* launcher = BrowserLauncher::instance();
        QSignalSpy served(launcher, &BrowserLauncher::served);
        launcher->open({QStringLiteral("http://x")}, BrowserUtil::BROWSER_QAX);
        QVERIFY(launcher->isSearching());
        QVERIFY(answerer.requests.isEmpty());

        int answeredDuringSearch = 0;
        qint64 slowest = 0;
        int ticksDuringSearch = 0;
        const int ticksAtStart = ticks;
        while (launcher->isSearching()) {
            QElapsedTimer clock;
            clock.start();
            const QJsonObject reply = TestSupport::postCommand(port, QStringLiteral("listDictType"), QJsonObject());
            const qint64 took = clock.elapsed();
            if (!launcher->isSearching())
                break;
            QCOMPARE(reply.value(QStringLiteral("code")).toInt(), 200);
            slowest = qMax(slowest, took);
            ++answeredDuringSearch;
            ticksDuringSearch = ticks - ticksAtStart;
        }
        QTRY_COMPARE_WITH_TIMEOUT(served.size(), 1, 120000);
        QVERIFY(answeredDuringSearch >= 1);
        // Answers came while the search ran (a held loop would give none);
        // how quickly is the machine's affair.
        qInfo() << "slowest answer during the search:" << slowest << "ms";
        QVERIFY(ticksDuringSearch > 0);
        QCOMPARE(answerer.requests.size(), 1);
        QCOMPARE(answerer.requests.first().text, QStringLiteral("未找到360安全浏览器！"));

        // The end of the program while a search runs.
        ExecutableFinder::setSearchRoots(ExecutableFinder::searchRoots()); // forget the misses
        launcher->open({QStringLiteral("http://x")}, BrowserUtil::BROWSER_QAX);
        QVERIFY(launcher->isSearching());
        launcher->shutdown();
        // Joined, and nothing more is served or said (that the cancel is seen
        // inside a folder: cancelInsideOneBigFolder).
        QVERIFY(!launcher->isSearching());
        QCoreApplication::processEvents();
        QCOMPARE(served.size(), 1);
        QCOMPARE(answerer.requests.size(), 1);
        HttpServer::getInstance()->stop();
    }

    // The walk does not follow symbolic links to folders: a link out of the
    // root is not searched, and link cycles (to a parent, to itself) end. A
    // link to an executable file is a match like the file itself.
    void walkStaysInsideItsRoot()
    {
        const QString root = work + QStringLiteral("/root1");
        const QString outside = work + QStringLiteral("/outside");
        const QString away = writeExecutable(outside + QStringLiteral("/deep/qaxbrowser"), QString());
        QVERIFY(QFile::link(outside, root + QStringLiteral("/out")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b")));
        QVERIFY(QFile::link(root, root + QStringLiteral("/a/b/back")));
        QVERIFY(QFile::link(work, root + QStringLiteral("/a/up")));
        QVERIFY(QFile::link(root + QStringLiteral("/a/self"), root + QStringLiteral("/a/self")));

        ExecutableFinder finder;
        QCOMPARE(finder.findInDirectory(QStringLiteral("qaxbrowser"), QDir(root)), QString());
        QCOMPARE(ExecutableFinder::searchRootsFor(QStringLiteral("qaxbrowser"), ExecutableFinder::searchRoots()),
                 QString());

        const QString linked = root + QStringLiteral("/a/b/qaxbrowser");
        QVERIFY(QFile::link(away, linked));
        QCOMPARE(finder.findInDirectory(QStringLiteral("qaxbrowser"), QDir(root)), linked);
        QVERIFY(QFile::remove(linked));
        const QString inside = writeExecutable(root + QStringLiteral("/a/b/c/qaxbrowser"), QString());
        QCOMPARE(finder.findInDirectory(QStringLiteral("qaxbrowser"), QDir(root)), inside);
    }

    // A cancel is seen inside a folder, however many entries it holds: the
    // end of the program while the walk reads one folder of 200,000 files
    // leaves the folder at the next entry (and says after how many), instead
    // of reading it out before looking at the cancel again.
    void cancelInsideOneBigFolder()
    {
        TestSupport::MessageAnswerer answerer;
        const QString parent = QDir(QLatin1String(MEMORY_FOLDER)).exists() ? QLatin1String(MEMORY_FOLDER) : work;
        QTemporaryDir tree(parent + QStringLiteral("/velmora-flat-XXXXXX"));
        QVERIFY(tree.isValid());
        QVERIFY(makeTree(tree.path(), 1, 200000));
        const QString big = tree.path() + QStringLiteral("/d0");
        int entries = 0;
        if (DIR* dir = ::opendir(QFile::encodeName(big).constData())) {
            while (::readdir(dir))
                ++entries;
            ::closedir(dir);
        }
        QVERIFY(entries >= 200000);
        ExecutableFinder::setSearchRoots({big + QLatin1Char('/')});
        BrowserLauncher* launcher = BrowserLauncher::instance();
        QSignalSpy served(launcher, &BrowserLauncher::served);
        TestSupport::SpdlogCapture log;
        const QString cancelledHere = QStringLiteral("cancelled in %1 after ").arg(big);

        // The walk is caught while it has the big folder open (which it has
        // for as long as it reads it); a walk that ended first, or read the
        // folder out before the cancel reached it, is tried again.
        long readBeforeCancel = -1;
        for (int attempt = 0; attempt < 5 && readBeforeCancel < 0; ++attempt) {
            ExecutableFinder::setSearchRoots(ExecutableFinder::searchRoots()); // forget the misses
            const int servedBefore = served.size();
            launcher->open({QStringLiteral("http://x")}, BrowserUtil::BROWSER_QAX);
            QVERIFY(launcher->isSearching());
            bool caught = false;
            QElapsedTimer watch; // only a guard against looking for ever
            watch.start();
            while (!caught && watch.elapsed() < 60000) {
                caught = hasFolderOpen(big);
                if (!caught && served.size() > servedBefore)
                    break; // ended before it was caught
                if (!caught)
                    QCoreApplication::processEvents();
            }
            if (!caught) {
                QTRY_COMPARE(served.size(), servedBefore + 1);
                continue;
            }
            launcher->shutdown();
            QVERIFY(!launcher->isSearching());
            const QStringList said = log.lines().filter(cancelledHere);
            QVERIFY2(said.size() <= 1, qPrintable(said.join(QLatin1Char('\n'))));
            if (said.isEmpty())
                continue; // the last entry was read before the cancel came
            const QString tail = said.first().mid(said.first().indexOf(cancelledHere) + cancelledHere.size());
            readBeforeCancel = tail.section(QLatin1Char(' '), 0, 0).toLong();
        }
        QVERIFY2(readBeforeCancel >= 0, "the walk was never cancelled inside the folder");
        QVERIFY2(readBeforeCancel < entries, qPrintable(QString::number(readBeforeCancel)));
        QCoreApplication::processEvents();
        QVERIFY(!launcher->isSearching());
    }

    // An enter flow that opens the pages of its collect flows too: with no
    // browser anywhere, one start shows one box. A second start within the
    // miss's lifetime searches no more and again shows one box.
    void oneBoxPerRunStart()
    {
        TestSupport::MessageAnswerer answerer;
        BridgeOutsideChannel::install();
        addFlow(QStringLiteral("E"), FlowTypeConst::ENTER, QStringLiteral("http://enter"));
        addFlow(QStringLiteral("C1"), FlowTypeConst::COLLECT, QStringLiteral("http://one"));
        addFlow(QStringLiteral("C2"), FlowTypeConst::COLLECT, QStringLiteral("http://two"));
        TestSupport::storeFlowLinks(QStringLiteral("E"), {QStringLiteral("C1"), QStringLiteral("C2")});
        BrowserLauncher* launcher = BrowserLauncher::instance();
        QSignalSpy served(launcher, &BrowserLauncher::served);

        FlowService().startFlow(QStringLiteral("E"), {}, false);
        QTRY_COMPARE(served.size(), 1);
        QCOMPARE(answerer.requests.size(), 1);
        QCOMPARE(answerer.requests.first().text, QStringLiteral("未找到360安全浏览器！"));

        FlowService().startFlow(QStringLiteral("E"), {}, false);
        QVERIFY(!launcher->isSearching()); // the miss is remembered
        QTRY_COMPARE(served.size(), 2);
        QCOMPARE(answerer.requests.size(), 2);
        OutsideChannel::install(nullptr);
    }

    // A browser found by the search opens once the search has ended, at
    // every address of the start, and the find is remembered.
    void browserFoundBySearchOpensAfterwards()
    {
        TestSupport::MessageAnswerer answerer;
        // Each start of the stand-in leaves one file holding its address.
        const QString exe = writeExecutable(
            work + QStringLiteral("/root2/deep/er/qaxbrowser"),
            QStringLiteral("printf '%s' \"$2\" > \"%1/o.$$.tmp\"\nmv \"%1/o.$$.tmp\" \"%1/o.$$.url\"").arg(records));
        bin->add(QStringLiteral("xdotool"), recorderBody(QStringLiteral("xdotool")));
        BrowserLauncher* launcher = BrowserLauncher::instance();
        QSignalSpy served(launcher, &BrowserLauncher::served);
        launcher->open({QStringLiteral("http://a"), QStringLiteral("http://b")}, BrowserUtil::BROWSER_QAX);
        QTRY_COMPARE(served.size(), 1);
        QStringList args;
        QVERIFY(waitForRecord(QStringLiteral("xdotool"), &args)); // raised after the launch
        QTRY_COMPARE(QDir(records).entryList({QStringLiteral("*.url")}).size(), 2);
        QStringList addresses;
        for (const QString& name : QDir(records).entryList({QStringLiteral("*.url")})) {
            QFile file(records + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            addresses << QString::fromUtf8(file.readAll());
        }
        addresses.sort();
        QCOMPARE(addresses, QStringList({QStringLiteral("http://a"), QStringLiteral("http://b")}));
        QVERIFY(answerer.requests.isEmpty());
        QCOMPARE(InstallPathService().getByName(QStringLiteral("qaxbrowser")).path, exe);
    }

    void missingToolFailsQuietly()
    {
        QVERIFY(!BrowserUtil::startProcess(work + QStringLiteral("/no-such-tool"), {}));
    }
};

QTEST_GUILESS_MAIN(TestBrowser)
#include "tst_browser.moc"
