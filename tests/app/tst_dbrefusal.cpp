// The whole program start in a child process, with a database file it cannot
// use: one box names the file and the cause, the program ends with a
// non-zero status before anything is served, and the file is left as it was.

#include "ProgramChild.h"
#include "TestSupport.h"

#include "app/AppContext.h"
#include "app/Startup.h"
#include "ui/shell/BotWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>


namespace
{
// Set only by main's child branch and read by installAnswerer. The startup function therefore does
// nothing in the parent.
bool g_child = false;

// In the child: answers every modal box (reporting it, line breaks as "\n")
// and ends the program should its main window come up.
void installAnswerer()
{
    if (!g_child)
        return;
    // The timer is owned by qApp and fires every 20 ms for the life of the child.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        // After answering a box, the tick returns, so the main-window check waits for the next
        // tick.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            TestSupport::reportLine(QStringLiteral("BOX:%1|%2").arg(box->windowTitle(), box->text().replace('\n', QStringLiteral("\\n"))));
            box->done(QMessageBox::Ok);
            return;
        }
        // Reaching the main window is the failing outcome. Exit code 0 then fails the non-zero
        // check, and the "MAINWINDOW" line breaks the comparison of reported lines.
        if (theAppContext && theAppContext->botWindow && theAppContext->botWindow->isVisible()) {
            TestSupport::reportLine(QStringLiteral("MAINWINDOW"));
            QCoreApplication::exit(0);
        }
    });
    timer->start(20);
}
Q_COREAPP_STARTUP_FUNCTION(installAnswerer)

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

class TestStartupDbCheck : public QObject
{
    Q_OBJECT

private slots:
    void unusableDatabaseEndsTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        // The kind selects how the database path is spoiled; the cause is the text the box must
        // show for it.
        QTest::newRow("not a database") << "text" << "file is not a database";
        QTest::newRow("read-only database") << "readonly" << "attempt to write a readonly database";
        QTest::newRow("a folder") << "folder" << "not a file";
    }

    void unusableDatabaseEndsTheStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        TestSupport::TempHome home;
        // The database location inside the temporary home that the child will use.
        const QString dataDir = home.path() + QStringLiteral("/.orvin/orvin-velmora/data");
        const QString path = dataDir + QStringLiteral("/VelmoraDB.db");
        QVERIFY(QDir().mkpath(dataDir));
        if (kind == QLatin1String("text")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("姓名,电话\n张三,13800138000\n");
        } else if (kind == QLatin1String("readonly")) {
            // A real database whose header marks it read-only for every writer.
            QCOMPARE(TestSupport::run(QStringLiteral("sqlite3"), {path, QStringLiteral("CREATE TABLE kept(x); INSERT INTO kept VALUES (1);")}), 0);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The byte is changed after sqlite3 has closed the file. The rest of the file stays as
            // sqlite3 wrote it.
            QVERIFY(file.seek(18));
            QCOMPARE(file.write("\x03", 1), qint64(1));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        // Read before the child starts, so the comparison at the end shows whether the program
        // changed the file.
        const QByteArray before = contentOf(path);

        QProcess child;
        child.setProcessEnvironment(TestSupport::childEnvironment(home));
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QString::number(TestSupport::freeTcpPort()),
                     QString::number(TestSupport::freeTcpPort()), QString::number(TestSupport::freeUdpPort())});
        QVERIFY(child.waitForStarted(10000));
        // A hanging child is killed and the row fails, rather than blocking the whole run.
        if (!child.waitForFinished(40000)) {
            child.kill();
            child.waitForFinished();
            QFAIL("the program did not end");
        }
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY(child.exitCode() != 0);
        QStringList lines;
        // Only box and main-window reports count; any other output from the child is ignored.
        for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n'))
            if (line.startsWith(QStringLiteral("BOX:")) || line.startsWith(QStringLiteral("MAINWINDOW")))
                lines << line;
        // Exactly one box, with the path and cause filled in and its line break written as "\n",
        // and no main window.
        QCOMPARE(lines, QStringList{QStringLiteral("BOX:错误|数据库文件无法使用：%1\\n原因：%2").arg(path, cause)});
        QCOMPARE(contentOf(path), before);
        // No rollback journal may be left beside the file either.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }
};

int main(int argc, char** argv)
{
    // The child gets "--child" and three ports (command, WebSocket, UDP).
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0) {
        g_child = true;
        return TestSupport::runProgramAsChild(argv);
    }
    QCoreApplication app(argc, argv);
    TestStartupDbCheck test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbrefusal.moc"
