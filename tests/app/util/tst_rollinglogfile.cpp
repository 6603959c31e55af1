// The log file that rolls: the month's file keeps its name and the newest
// lines, older lines move to numbered files, and the log's files together
// stay within the folder's limit however much is written.

#include "app/util/RollingLogFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// The log's name parts; the month's file is named from STAMP, and folderBytes matches the same
// prefix and suffix, so changing one of these means changing that pattern too.
const char* const PREFIX = "file-velmora-";
const char* const STAMP = "202405";
const char* const SUFFIX = ".log";

// Gives an empty array when the file can't be opened, so a missing rolled file compares as empty
// instead of stopping the test here.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates or truncates the file and fills it with size 'x' bytes; a failed QVERIFY returns only
// from this helper, so the failure is recorded and the caller goes on.
void writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(int(size), 'x')) == size);
}

// Only files matching the log's pattern count, including numbered ones such as
// file-velmora-202405.1.log; other files in the folder, like notes.txt, are ignored.
qint64 folderBytes(const QString& dir, QStringList* names = nullptr)
{
    qint64 total = 0;
    for (const QFileInfo& info : QDir(dir).entryInfoList({QStringLiteral("file-velmora-*.log")}, QDir::Files)) {
        total += info.size();
        if (names)
            names->append(info.fileName());
    }
    return total;
}

void addLine(RollingLogFile& file, const QByteArray& line)
{
    file.add(line.constData(), std::size_t(line.size()));
}
}

class TestRollingLogFile : public QObject
{
    Q_OBJECT

private slots:
    void manyLinesStayWithinTheFolderLimit();
    void openEmptiesTheMonthAndTrimsTheOldest_data();
    void openEmptiesTheMonthAndTrimsTheOldest();
    void lineLongerThanTheFileIsCut();
};

// Each line is 11 bytes ("line " plus five digits plus newline), so 20000 lines make 220,000 bytes
// against a 20,000-byte folder limit, forcing many rolls and trims.
void TestRollingLogFile::manyLinesStayWithinTheFolderLimit()
{
    QTemporaryDir dir;
    const qint64 folderMax = 20000;
    const qint64 fileMax = 4000;
    RollingLogFile file(dir.path().toStdString(), PREFIX, STAMP, SUFFIX, folderMax, fileMax);
    QVERIFY(file.open());
    std::atomic<bool> closing{false};
    const int lines = 20000; // 220 KB, eleven times the limit
    for (int i = 0; i < lines; ++i) {
        addLine(file, QByteArray("line ") + QByteArray::number(i).rightJustified(5, '0') + '\n');
        // Writes at i = 0, 37, 74 and so on, so up to 37 lines (407 bytes) wait between writes;
        // the failure message names the line reached.
        if (i % 37 == 0) {
            QVERIFY(file.write(closing));
            QVERIFY2(folderBytes(dir.path()) <= folderMax, qPrintable(QString::number(i)));
        }
    }
    QVERIFY(file.write(closing));
    QStringList names;
    QVERIFY(folderBytes(dir.path(), &names) <= folderMax);

    // Read from the oldest numbered file to the month's own: one unbroken
    // run of whole lines that ends with the last line written.
    const QString month = QString::fromStdString(file.path());
    QVERIFY(QFile::exists(QString::fromStdString(file.rolledPath(1))));
    // Probes consecutive numbers upward from 1, so the highest index is found only if the
    // numbering has no gaps.
    int oldest = 1;
    while (QFile::exists(QString::fromStdString(file.rolledPath(oldest + 1))))
        ++oldest;
    // names holds every matching file, so equality means nothing matches except rolled files 1 to
    // oldest and the month's own file.
    QCOMPARE(names.size(), oldest + 1);
    QByteArray all;
    // Higher numbers hold older lines, as lineLongerThanTheFileIsCut shows with "first" in file 2,
    // so the files are joined from the highest index down.
    for (int index = oldest; index >= 1; --index) {
        const QByteArray part = readFile(QString::fromStdString(file.rolledPath(index)));
        QVERIFY(part.endsWith('\n'));
        QVERIFY(part.size() <= fileMax);
        all += part;
    }
    all += readFile(month);
    // The text ends with a newline, so the split leaves one empty last element; every other
    // element is a whole line.
    const QList<QByteArray> rows = all.split('\n');
    QCOMPARE(rows.last(), QByteArray());
    int next = rows.first().mid(5).toInt();
    QVERIFY(next > 0); // the oldest lines went
    for (int i = 0; i < rows.size() - 1; ++i)
        QCOMPARE(rows[i], QByteArray("line ") + QByteArray::number(next++).rightJustified(5, '0'));
    QCOMPARE(next, lines);
}

// Example: in "oldest month goes first" three 3000-byte files make 9000, above the 6000 left for
// other files; dropping 202402 leaves 6000, which fits. notes.txt stays because it doesn't match
// the log's pattern.
void TestRollingLogFile::openEmptiesTheMonthAndTrimsTheOldest_data()
{
    QTest::addColumn<QStringList>("present"); // name:size
    QTest::addColumn<QStringList>("kept");

    // Limits below: folder 10,000, file 4,000, so 6,000 for the other files.
    QTest::newRow("older months within the limit")
        << QStringList{"file-velmora-202403.log:3000", "file-velmora-202404.log:2000", "notes.txt:50000"}
        << QStringList{"file-velmora-202403.log", "file-velmora-202404.log", "file-velmora-202405.log", "notes.txt"};
    QTest::newRow("oldest month goes first")
        << QStringList{"file-velmora-202402.log:3000", "file-velmora-202403.log:3000", "file-velmora-202404.log:3000"}
        << QStringList{"file-velmora-202403.log", "file-velmora-202404.log", "file-velmora-202405.log"};
    QTest::newRow("within a month the highest number first")
        << QStringList{"file-velmora-202404.2.log:2500", "file-velmora-202404.1.log:2500",
                       "file-velmora-202404.log:2500"}
        << QStringList{"file-velmora-202404.1.log", "file-velmora-202404.log", "file-velmora-202405.log"};
    QTest::newRow("the month's numbered files start over")
        << QStringList{"file-velmora-202405.log:3000", "file-velmora-202405.1.log:3000",
                       "file-velmora-202405.2.log:3000"}
        << QStringList{"file-velmora-202405.log"};
    QTest::newRow("an older month larger than the limit")
        << QStringList{"file-velmora-202401.log:260000", "file-velmora-202404.log:1000"}
        << QStringList{"file-velmora-202404.log", "file-velmora-202405.log"};
}

// entryList sorts by name and kept is sorted too, so rows may list files in any order; the month's
// file appears in every kept list, since open creates it when absent and leaves it empty.
void TestRollingLogFile::openEmptiesTheMonthAndTrimsTheOldest()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, kept);
    QTemporaryDir dir;
    for (const QString& file : present) {
        const QStringList parts = file.split(QLatin1Char(':'));
        writeFile(dir.path() + QLatin1Char('/') + parts[0], parts[1].toLongLong());
    }
    RollingLogFile file(dir.path().toStdString(), PREFIX, STAMP, SUFFIX, 10000, 4000);
    QVERIFY(file.open());
    QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    kept.sort();
    QCOMPARE(names, kept);
    QCOMPARE(QFileInfo(QString::fromStdString(file.path())).size(), 0);
}

// With a 1000-byte file limit, the 5001-byte line is cut to 999 'y' plus its newline, exactly 1000
// bytes, and each of the three lines ends up in its own file.
void TestRollingLogFile::lineLongerThanTheFileIsCut()
{
    QTemporaryDir dir;
    RollingLogFile file(dir.path().toStdString(), PREFIX, STAMP, SUFFIX, 10000, 1000);
    QVERIFY(file.open());
    std::atomic<bool> closing{false};
    addLine(file, "first\n");
    addLine(file, QByteArray(5000, 'y') + '\n');
    addLine(file, "last\n");
    QVERIFY(file.write(closing));
    QCOMPARE(readFile(QString::fromStdString(file.rolledPath(2))), QByteArray("first\n"));
    QCOMPARE(readFile(QString::fromStdString(file.rolledPath(1))), QByteArray(999, 'y') + '\n');
    QCOMPARE(readFile(QString::fromStdString(file.path())), QByteArray("last\n"));
}

QTEST_GUILESS_MAIN(TestRollingLogFile)
#include "tst_rollinglogfile.moc"
