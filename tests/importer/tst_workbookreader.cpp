// The workbook reader of the run dialog, on its worker thread: a read that
// throws (out of memory on a huge workbook, or any other exception) comes
// back as a workbook that cannot be read, the worker is joined and the next
// read works; a FIFO that takes the workbook's place after the reader looked
// at the path is told as no regular file, without waiting for a writer.

#include "importer/ExcelHelper.h"
#include "importer/WorkbookReader.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <new>
#include <stdexcept>

#include <sys/stat.h>

class TestWorkbookReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString workbook;

    static WorkbookReader::Result resultOf(const QSignalSpy& spy, int index = 0)
    {
        return spy.at(index).first().value<WorkbookReader::Result>();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<WorkbookReader::Result>();
        QVERIFY(dir.isValid());
        workbook = dir.filePath(QStringLiteral("cases.xlsx"));
        QVERIFY(ExcelHelper::exportExcel({{QStringLiteral("姓名")}, {QStringLiteral("张三")}}, workbook));
    }

    void throwingReadIsAReadError_data()
    {
        QTest::addColumn<bool>("outOfMemory");
        QTest::addColumn<QString>("reason");
        QTest::newRow("out of memory") << true << QStringLiteral("out of memory");
        QTest::newRow("another exception") << false << QStringLiteral("unexpected sheet");
    }

    void throwingReadIsAReadError()
    {
        QFETCH(bool, outOfMemory);
        QFETCH(QString, reason);
        bool throwing = true;
        WorkbookReader reader(nullptr, [&throwing, outOfMemory](const QString& path, QString* err,
                                                               QMap<QString, QStringList>* headers,
                                                               const std::atomic_bool* cancel) {
            if (throwing) {
                if (outOfMemory)
                    throw std::bad_alloc();
                throw std::runtime_error("unexpected sheet");
            }
            return ExcelHelper::readFromExcel(path, err, headers, cancel);
        });
        QSignalSpy done(&reader, &WorkbookReader::finished);
        reader.read(workbook);
        QTRY_COMPARE(done.size(), 1);
        const WorkbookReader::Result failed = resultOf(done);
        QCOMPARE(failed.path, workbook);
        QVERIFY(!failed.notRegularFile);
        QVERIFY2(failed.error.contains(reason), qPrintable(failed.error));
        QVERIFY(failed.sheets.isEmpty());
        QVERIFY(!reader.isReading()); // the worker was joined

        // The program goes on: the same reader reads the workbook next time.
        throwing = false;
        reader.read(workbook);
        QTRY_COMPARE(done.size(), 2);
        const WorkbookReader::Result read = resultOf(done, 1);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QCOMPARE(read.sheets.first().first().value(QStringLiteral("姓名")), QStringLiteral("张三"));
        QVERIFY(!reader.isReading());
    }

    // The path is a regular file when the reader looks at it; a FIFO takes
    // its place before the workbook is opened. Nothing waits for a writer
    // (none ever comes here), and the result says what the user is told of
    // a FIFO chosen directly.
    void fifoSwappedInAfterTheCheck()
    {
        const QString path = dir.filePath(QStringLiteral("swapped.xlsx"));
        QVERIFY(QFile::copy(workbook, path));
        WorkbookReader reader(nullptr, [](const QString& given, QString* err, QMap<QString, QStringList>* headers,
                                          const std::atomic_bool* cancel) {
            QFile::remove(given);
            if (::mkfifo(QFile::encodeName(given).constData(), 0600) != 0)
                return ExcelHelper::SheetModel();
            return ExcelHelper::readFromExcel(given, err, headers, cancel);
        });
        QSignalSpy done(&reader, &WorkbookReader::finished);
        reader.read(path);
        QTRY_COMPARE(done.size(), 1);
        const WorkbookReader::Result result = resultOf(done);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode)); // the swap did happen
        QVERIFY2(result.notRegularFile, qPrintable(result.error));
        QVERIFY(result.sheets.isEmpty());
        QVERIFY(!reader.isReading());
        reader.stop(); // nothing left to join
    }
};

QTEST_MAIN(TestWorkbookReader)
#include "tst_workbookreader.moc"
