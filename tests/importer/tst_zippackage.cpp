// The zip reader of the workbook code (system minizip), and workbooks written
// with libxlsxwriter and read back in the same process: the two share one
// zip library now.

#include "FifoTrap.h"
#include "TestSupport.h"

#include "importer/ExcelHelper.h"
#include "importer/XlsxReader.h"
#include "importer/ZipPackage.h"

#include <QtTest>

#include <xlsxwriter.h>

class TestZipPackage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString script = TestSupport::sourceDir() + QStringLiteral("/tests/importer/tst_zippackage_make.py");
        QCOMPARE(TestSupport::run(TestSupport::debianPython(), {script, dir.path()}), 0);
    }

    void listsAndReadsParts()
    {
        ZipPackage zip(file("three.zip"));
        QVERIFY2(zip.open(10), qPrintable(zip.errorString()));
        QCOMPARE(zip.partNames(), QStringList({"[Content_Types].xml", "xl/workbook.xml", "docProps/app.xml"}));
        QByteArray data;
        QVERIFY(zip.readPart("xl/workbook.xml", 1 << 20, data));
        QCOMPARE(data, "<workbook>" + QByteArray(5000, 'x') + "</workbook>");
        QVERIFY(zip.readPart("docProps/app.xml", 6, data)); // exactly at the cap
        QCOMPARE(data, QByteArray("<app/>"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<int>("maxParts");
        QTest::addColumn<QString>("part"); // empty: opening fails
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("too many parts") << "three.zip" << 2 << QString() << qint64(0) << "more than 2 parts";
        QTest::newRow("not a zip") << "plain.txt" << 10 << QString() << qint64(0) << "not a zip package";
        QTest::newRow("missing file") << "nothing.zip" << 10 << QString() << qint64(0) << "does not exist";
        QTest::newRow("folder") << "." << 10 << QString() << qint64(0) << "not a regular file";
        QTest::newRow("part over its cap") << "three.zip" << 10 << "xl/workbook.xml" << qint64(5000) << "larger than 5000 bytes";
        QTest::newRow("missing part") << "three.zip" << 10 << "xl/other.xml" << qint64(1000) << "cannot be found";
        QTest::newRow("name case differs") << "three.zip" << 10 << "XL/workbook.xml" << qint64(1 << 20) << "cannot be found";
        QTest::newRow("encrypted part") << "encrypted.zip" << 10 << "secret.xml" << qint64(1000) << "encrypted";
        QTest::newRow("checksum mismatch") << "damaged.zip" << 10 << "part.xml" << qint64(1000) << "damaged";
    }

    void refusals()
    {
        QFETCH(QString, package);
        QFETCH(int, maxParts);
        QFETCH(QString, part);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, error);
        ZipPackage zip(file(package));
        if (part.isEmpty()) {
            QVERIFY(!zip.open(maxParts));
            QVERIFY(!zip.isOpen());
        } else {
            QVERIFY2(zip.open(maxParts), qPrintable(zip.errorString()));
            QByteArray data("stale");
            QVERIFY(!zip.readPart(part, maxBytes, data));
            QVERIFY(data.isEmpty());
        }
        QVERIFY2(zip.errorString().contains(error), qPrintable(zip.errorString()));
    }

    // The workbook's path names a FIFO by the time it is opened (another file
    // took its place after the caller looked at it): the package is refused
    // as no regular file at once, without waiting for a writer, and the
    // workbook reader says so in a way its callers can tell apart.
    void fifoIsRefusedWithoutWaiting()
    {
        TestSupport::FifoTrap trap(QStringLiteral("cases.xlsx"));
        QVERIFY(trap.isReady());
        ZipPackage zip(trap.path());
        QVERIFY(!zip.open(10));
        QVERIFY(!zip.isOpen());
        QCOMPARE(zip.errorString(), ZipPackage::notRegularFileText());

        QString err;
        QVERIFY(ExcelHelper::readFromExcel(trap.path(), &err).isEmpty());
        QVERIFY2(ExcelHelper::isNotRegularFile(err), qPrintable(err));
        QVERIFY(!ExcelHelper::isNotRegularFile(QString()));
    }

    // The parts read from one package are capped together as well: each part
    // stays under its own cap, their sum passes the total.
    void totalOfAllPartsIsCapped()
    {
        ZipPackage zip(file("three.zip"));
        QVERIFY2(zip.open(10), qPrintable(zip.errorString()));
        zip.setMaxTotalBytes(5030);
        QByteArray data;
        QVERIFY(zip.readPart("xl/workbook.xml", 1 << 20, data)); // 5021 bytes
        QVERIFY(zip.readPart("docProps/app.xml", 1 << 20, data)); // 6 more
        QCOMPARE(zip.totalBytesRead(), qint64(5027));
        QVERIFY(!zip.readPart("[Content_Types].xml", 1 << 20, data)); // 8 more would pass it
        QVERIFY(data.isEmpty());
        QVERIFY2(zip.errorString().contains("more than 5030 bytes in all"), qPrintable(zip.errorString()));
        QCOMPARE(zip.totalBytesRead(), qint64(5027));
    }

    // Four sheets of blanks, each far under the part cap: reading stops at
    // the workbook's cap with an error, as for any workbook that cannot be
    // read; with the default caps all four are read.
    void workbookTotalIsCapped()
    {
        const QString path = file("blank_sheets.xlsx");
        XlsxReader capped(path, XlsxReader::MAX_PART_BYTES, XlsxReader::MAX_CELLS, 250000);
        QVERIFY2(capped.load(), qPrintable(capped.errorString()));
        QVERIFY(capped.selectSheet("S1"));
        QVERIFY(capped.selectSheet("S2"));
        QVERIFY(!capped.selectSheet("S3"));
        QVERIFY2(capped.errorString().contains("bytes in all"), qPrintable(capped.errorString()));

        XlsxReader whole(path);
        QVERIFY2(whole.load(), qPrintable(whole.errorString()));
        for (const QString& sheet : whole.sheetNames())
            QVERIFY2(whole.selectSheet(sheet), qPrintable(whole.errorString()));
        QCOMPARE(whole.sheetNames().size(), 4);
    }

    // libxlsxwriter called directly (numbers, formulas, a second sheet) and
    // through the template writer, then read back by our reader, all in one
    // process.
    void writeAndReadBackInOneProcess()
    {
        const QString direct = file("direct.xlsx");
        const QByteArray name = QFile::encodeName(direct);
        lxw_workbook* workbook = workbook_new(name.constData());
        QVERIFY(workbook);
        lxw_worksheet* first = workbook_add_worksheet(workbook, "数据");
        lxw_worksheet* second = workbook_add_worksheet(workbook, "Other");
        QCOMPARE(worksheet_write_string(first, 0, 0, "姓名", nullptr), LXW_NO_ERROR);
        QCOMPARE(worksheet_write_string(first, 0, 1, "金额", nullptr), LXW_NO_ERROR);
        QCOMPARE(worksheet_write_string(first, 1, 0, "张三", nullptr), LXW_NO_ERROR);
        QCOMPARE(worksheet_write_number(first, 1, 1, 13800138000.0, nullptr), LXW_NO_ERROR);
        QCOMPARE(worksheet_write_string(second, 0, 0, "h", nullptr), LXW_NO_ERROR);
        QCOMPARE(workbook_close(workbook), LXW_NO_ERROR);

        QString err;
        const ExcelHelper::SheetModel model = ExcelHelper::readFromExcel(direct, &err);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(model.keys(), QStringList({"Other", "数据"}));
        QCOMPARE(model.value("数据").size(), 1);
        QCOMPARE(model.value("数据").first().value("姓名"), QStringLiteral("张三"));
        QCOMPARE(model.value("数据").first().value("金额"), QStringLiteral("13800138000"));

        const QString tmpl = file("template.xlsx");
        QVERIFY(ExcelHelper::exportExcel({{"姓名", "=备注"}, {"李四", "0012"}}, tmpl));
        XlsxReader reader(tmpl);
        QVERIFY2(reader.load(), qPrintable(reader.errorString()));
        QVERIFY(reader.selectSheet(reader.sheetNames().first()));
        QCOMPARE(reader.read(1, 2).toString(), QStringLiteral("=备注"));
        QCOMPARE(reader.read(2, 2).toString(), QStringLiteral("0012"));
    }
};

QTEST_GUILESS_MAIN(TestZipPackage)
#include "tst_zippackage.moc"
