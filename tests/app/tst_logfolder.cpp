// The log folder under a to-do list that refills again and again (every
// activation of its window refills it, several lines per row): the folder
// stays within its limit and the newest lines are always in the month's file.

#include "TestSupport.h"

#include "app/AppCore.h"
#include "model/Project.h"
#include "model/SQLiteHelper.h"
#include "model/orm/Orm.h"
#include "ui/lists/TodoTaskForm.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <spdlog/spdlog.h>

namespace
{
qint64 logFolderBytes(const QString& dir, QStringList* names)
{
    qint64 total = 0;
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files)) {
        total += info.size();
        names->append(info.fileName());
    }
    return total;
}
}

class TestLogFolder : public QObject
{
    Q_OBJECT

private slots:
    void manyRefillsStayWithinTheFolderLimit();
};

void TestLogFolder::manyRefillsStayWithinTheFolderLimit()
{
    TestSupport::TempHome home;
    SQLiteHelper::init();
    const int rows = 300;
    {
        orm::Transaction tx;
        for (int i = 0; i < rows; ++i) {
            Project project;
            project.code = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
            project.name = QStringLiteral("工作项%1").arg(i);
            project.flow_name = QStringLiteral("采集流程");
            project.type = QStringLiteral("todo");
            project.send_status = QStringLiteral("1");
            QVERIFY(orm::insert(project));
        }
        QVERIFY(tx.commit());
    }

    // The real limits scaled down a thousand times: 200 KB for the folder,
    // 20 KB per file. One refill of 300 rows logs about 60 KB.
    const QString logDir = home.path() + QStringLiteral("/logs");
    const qint64 folderMax = 200 * 1000;
    AppCore::GetInstance()->InitLogger(logDir, folderMax, 20 * 1000);
    {
        TodoTaskForm form(nullptr);
        for (int refill = 0; refill < 40; ++refill)
            form.refresh();
    }
    spdlog::info("refills done");
    AppCore::GetInstance()->UnInitLogger();

    QStringList names;
    const qint64 total = logFolderBytes(logDir, &names);
    QVERIFY2(total <= folderMax, qPrintable(QString::number(total) + QLatin1Char(' ') + names.join(' ')));
    const QString month = AppCore::logFilePath(logDir, QDate::currentDate());
    QVERIFY(names.contains(QFileInfo(month).fileName()));
    QVERIFY2(names.size() > 2, qPrintable(names.join(' '))); // older lines rolled into numbered files

    QFile file(month);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QVERIFY2(lines.last().endsWith("refills done"), lines.last().constData());
    // The last refill's last row, just before it.
    bool lastRow = false;
    for (const QByteArray& line : lines)
        lastRow = lastRow || line.contains(QStringLiteral("待办任务 填充数据 row:%1 ").arg(rows - 1).toUtf8());
    QVERIFY(lastRow);
}

QTEST_MAIN(TestLogFolder)
#include "tst_logfolder.moc"
