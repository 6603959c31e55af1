#include "importer/ExcelHelper.h"
#include "importer/XlsxReader.h"

#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using Rows = QList<QMap<QString, QString> >;
Q_DECLARE_METATYPE(Rows)

namespace
{
// One line per row: "{key=value, ...}", so a failed comparison shows the rows.
QString show(const Rows& rows)
{
    QStringList lines;
    for (const auto& row : rows) {
        QStringList pairs;
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            pairs << it.key() + QLatin1Char('=') + it.value();
        lines << QLatin1Char('{') + pairs.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    return lines.join(QLatin1Char('\n'));
}

QString fixtureScript()
{
    return TestSupport::sourceDir() + QStringLiteral("/tests/importer/tst_excelhelper_fixtures.py");
}

QString committedFixture(const QString& name)
{
    return TestSupport::sourceDir() + QStringLiteral("/tests/importer/fixtures/") + name;
}

using R = QMap<QString, QString>;
}

class TstExcelHelper : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString fixture(const QString& name) const { return dir.filePath(name); }

    // The workbook as openpyxl reads it: sheet names and [cell, value, type].
    QJsonObject openpyxlDump(const QString& path)
    {
        QByteArray out;
        const int code = TestSupport::run(TestSupport::debianPython(), {fixtureScript(), QStringLiteral("dump"), path}, &out);
        if (code != 0) {
            qWarning() << out;
            return QJsonObject();
        }
        return QJsonDocument::fromJson(out).object();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QByteArray out;
        const int code = TestSupport::run(TestSupport::debianPython(),
                                          {fixtureScript(), QStringLiteral("make"), dir.path()}, &out);
        QVERIFY2(code == 0, out.constData());
    }

    void sheetOrder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("workbookOrder");
        QTest::newRow("openpyxl") << QStringLiteral("openpyxl.xlsx")
                                  << QStringList{"Zeta", "Alpha", "数据", "Empty", "HeaderOnly", "Offset", "Lower"};
        QTest::newRow("handmade") << QStringLiteral("handmade.xlsx") << QStringList{"Second", "Hand"};
        QTest::newRow("libreoffice") << QStringLiteral(":libreoffice.xlsx") << QStringList{"Zulu", "数据", "Alpha"};
    }

    // The reader keeps the workbook's order; the sheet model is keyed, so it
    // comes back in the order of the names, every sheet present.
    void sheetOrder()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, workbookOrder);
        const QString path = file.startsWith(QLatin1Char(':')) ? committedFixture(file.mid(1)) : fixture(file);
        XlsxReader reader(path);
        QVERIFY2(reader.load(), qPrintable(reader.errorString()));
        QCOMPARE(reader.sheetNames(), workbookOrder);

        QString err = QStringLiteral("stale");
        const ExcelHelper::SheetModel model = ExcelHelper::readFromExcel(path, &err);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QStringList sorted = workbookOrder;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(model.keys(), sorted);
    }

    void sheetModel_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<Rows>("expected");

        // Every kind of value openpyxl writes; a blank row; two columns named
        // 名称 (the right one wins); a value under an empty header (left out);
        // phone and ID numbers stored as numbers come back as their digits
        // (an 18-digit ID keeps the 16 digits a number cell can hold, as the
        // file stores "1.101051990010112e+17").
        QTest::newRow("openpyxl kinds") << "openpyxl.xlsx" << "Zeta" << Rows{
            R{{"姓名", "张三"}, {"电话", "13800138000"}, {"身份证", "110105199001011200"}, {"金额", "1234"},
              {"小数", "0.1"}, {"是否", "true"}, {"日期", "2024-03-15"}, {"时间", "10:30:00.000"},
              {"日期时间", "2024-03-15T10:30:05.000"}, {"公式", "=D2*2"}, {"错误", "#N/A"}, {"名称", "右"},
              {"自定义日期", "2024-03-15"}},
            R{},
            R{{"姓名", "李四"}, {"电话", "15912345678"}, {"身份证", "1.5e+20"}, {"金额", "-42"}, {"小数", "1e-07"},
              {"是否", "false"}, {"日期", "1999-12-31"}, {"时间", "23:59:59.000"}, {"公式", "=SUM(D2:D4)"},
              {"错误", "#DIV/0!"}, {"名称", "3"}, {"自定义日期", "45366"}}};
        QTest::newRow("openpyxl plain") << "openpyxl.xlsx" << "Alpha"
                                        << Rows{R{{"编号", "A-001"}, {"备注", "第一行"}}, R{{"编号", "2"}, {"备注", "第二行"}}};
        QTest::newRow("openpyxl unicode name") << "openpyxl.xlsx" << "数据" << Rows{R{{"列", "值"}}};
        QTest::newRow("empty sheet") << "openpyxl.xlsx" << "Empty" << Rows{};
        QTest::newRow("header only") << "openpyxl.xlsx" << "HeaderOnly" << Rows{};
        // Used range C1:E4: all three columns are read, not A to C.
        QTest::newRow("range from C1") << "openpyxl.xlsx" << "Offset" << Rows{
            R{{"姓名", "王五"}, {"电话", "13700000001"}, {"备注", "一"}},
            R{{"姓名", "赵六"}, {"电话", "13700000002"}, {"备注", "二"}},
            R{{"姓名", "钱七"}, {"电话", "13700000003"}, {"备注", "三"}}};
        // Used range B3:D10 without headers: rows 2 to 10, all without cells.
        QTest::newRow("range from B3") << "openpyxl.xlsx" << "Lower" << Rows{R{}, R{}, R{}, R{}, R{}, R{}, R{}, R{}, R{}};

        // Written by hand: x: prefixes, 1904 dates, inline strings, a row and
        // cells without references, rich text with a phonetic run, an escaped
        // carriage return, formulas with and without saved results (shared
        // ones too), an empty saved text, ISO date cells, cells out of order.
        QTest::newRow("handmade") << "handmade.xlsx" << "Hand" << Rows{
            R{{"名称", "甲"}, {"值", "13800138000"}, {"日期", "1904-01-02"}, {"公式", "甲x"}, {"富文本", "粗 体"}},
            R{},
            R{{"名称", "line1\r\nline2"}, {"值", "false"}, {"日期", "2027-03-16T12:00:00.000"}, {"公式", "=B4*2"},
              {"富文本", "#REF!"}},
            R{{"名称", "4"}, {"值", "2"}, {"公式", "=B5*10+$B$5"}, {"富文本", ""}},
            R{{"名称", "5"}, {"值", "2024-03-15T08:00:00.000"}, {"日期", "2024-03-16"}, {"公式", "=B6*10+$B$5"},
              {"富文本", "2.5"}},
            R{{"名称", "a7"}, {"日期", "c7"}}};
        QTest::newRow("handmade relative target") << "handmade.xlsx" << "Second" << Rows{R{{"h", "1.5"}}};

        // Written by LibreOffice Calc: its own shared strings, styles and
        // date formats, formulas with saved results.
        QTest::newRow("libreoffice") << ":libreoffice.xlsx" << "Zulu" << Rows{
            R{{"姓名", "张三"}, {"电话", "13800138000"}, {"日期", "2024-03-15"}, {"时间", "10:30:00.000"},
              {"日期时间", "2024-03-15T10:30:05.000"}, {"布尔", "1"}, {"公式", "27600276000"}, {"富文本", "粗体"},
              {"小数", "0.25"}, {"百分比", "0.5"}, {"中文日期", "2024-03-15"}, {"文本公式", "张三先生"}},
            R{},
            R{{"姓名", "李四"}, {"电话", "15912345678"}, {"日期", "1999-12-31"}, {"公式", "29712483678"},
              {"富文本", "普通"}, {"小数", "-3.5"}, {"文本公式", ""}}};
        QTest::newRow("libreoffice header only") << ":libreoffice.xlsx" << "数据" << Rows{};
        QTest::newRow("libreoffice last sheet") << ":libreoffice.xlsx" << "Alpha" << Rows{R{{"编号", "A-001"}}};
    }

    void sheetModel()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(Rows, expected);
        const QString path = file.startsWith(QLatin1Char(':')) ? committedFixture(file.mid(1)) : fixture(file);
        QString err;
        const ExcelHelper::SheetModel model = ExcelHelper::readFromExcel(path, &err);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(model.contains(sheet));
        const Rows actual = model.value(sheet);
        if (actual != expected)
            qWarning().noquote() << "\nread:\n" << show(actual) << "\nexpected:\n" << show(expected);
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
    }

    void firstRows()
    {
        const auto first = ExcelHelper::readFirstRowFromExcel(fixture("openpyxl.xlsx"));
        QCOMPARE(first.size(), 7);
        QCOMPARE(first.value("Alpha"), (R{{"编号", "A-001"}, {"备注", "第一行"}}));
        QVERIFY(first.contains("Empty"));
        QVERIFY(first.value("Empty").isEmpty());
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing file") << "does-not-exist.xlsx";
        QTest::newRow("folder") << ".";
        QTest::newRow("old .xls") << "legacy.xls";
        QTest::newRow("password-protected") << "encrypted.xlsx";
        QTest::newRow("text file") << "text.xlsx";
        QTest::newRow("zip without workbook") << "no_workbook.xlsx";
        QTest::newRow("truncated") << "truncated.xlsx";
        QTest::newRow("broken sheet XML") << "broken_xml.xlsx";
        QTest::newRow("missing sheet part") << "missing_sheet.xlsx";
        QTest::newRow("reference past the grid") << "bad_reference.xlsx";
        QTest::newRow("sheet part past the size cap") << "bomb.xlsx";
    }

    // Every workbook that cannot be loaded gives no sheets and a reason; the
    // caller shows the box whose texts loadFailureMessage gives.
    void loadFailures()
    {
        QFETCH(QString, file);
        const QString path = fixture(file);
        QTest::ignoreMessage(QtDebugMsg, "Failed to load Excel file.");
        QString err;
        const ExcelHelper::SheetModel model = ExcelHelper::readFromExcel(path, &err);
        QVERIFY(model.isEmpty());
        QVERIFY(!err.isEmpty());

        const ExcelHelper::Message message = ExcelHelper::loadFailureMessage(path);
        QCOMPARE(message.title, QStringLiteral("错误"));
        QCOMPARE(message.text, QStringLiteral("Failed to load Excel file:") + path);
    }

    // A read whose cancel flag is set gives no sheets and says it was
    // cancelled; an unset flag changes nothing.
    void cancelledRead()
    {
        std::atomic_bool cancel(false);
        QString err;
        QMap<QString, QStringList> headers;
        const ExcelHelper::SheetModel whole =
            ExcelHelper::readFromExcel(fixture("openpyxl.xlsx"), &err, &headers, &cancel);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(whole, ExcelHelper::readFromExcel(fixture("openpyxl.xlsx")));
        QVERIFY(!ExcelHelper::isCancelled(err));

        cancel = true;
        QTest::ignoreMessage(QtDebugMsg, "Failed to load Excel file.");
        const ExcelHelper::SheetModel none =
            ExcelHelper::readFromExcel(fixture("openpyxl.xlsx"), &err, &headers, &cancel);
        QVERIFY(none.isEmpty());
        QVERIFY(headers.isEmpty());
        QVERIFY2(ExcelHelper::isCancelled(err), qPrintable(err));
    }

    void caps()
    {
        // A part larger than the cap fails cleanly, also when its size is
        // only found out while inflating.
        XlsxReader smallParts(fixture("openpyxl.xlsx"), 400);
        QVERIFY(!smallParts.load() || !smallParts.selectSheet("Zeta"));
        QVERIFY(smallParts.errorString().contains("larger than"));

        // The count of cells is capped over the whole workbook.
        XlsxReader fewCells(fixture("openpyxl.xlsx"), XlsxReader::MAX_PART_BYTES, 45);
        QVERIFY(fewCells.load());
        QVERIFY(fewCells.selectSheet("Zeta")); // 41 cells
        QVERIFY(!fewCells.selectSheet("Alpha"));
        QVERIFY(fewCells.errorString().contains("cells"));
    }

    void rowRanges_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("openpyxl") << "openpyxl.xlsx";
        QTest::newRow("handmade") << "handmade.xlsx";
        QTest::newRow("libreoffice") << ":libreoffice.xlsx";
    }

    // A large sheet is read in row ranges by several readers at once; split
    // into ranges of a few rows, every sheet reads as with one reader (rows
    // without numbers, rows out of order and shared formulas included).
    void rowRanges()
    {
        if (QThread::idealThreadCount() < 2)
            QSKIP("one processor: sheets are read by one reader");
        QFETCH(QString, file);
        const QString path = file.startsWith(QLatin1Char(':')) ? committedFixture(file.mid(1)) : fixture(file);
        const auto dumpAll = [&](int chunkBytes) {
            XlsxReader doc(path);
            doc.setParallelChunkBytes(chunkBytes);
            QStringList lines;
            if (!doc.load())
                return QStringList{doc.errorString()};
            for (const QString& sheet : doc.sheetNames()) {
                if (!doc.selectSheet(sheet))
                    return QStringList{doc.errorString()};
                lines << QStringLiteral("%1 %2:%3 %4:%5").arg(sheet).arg(doc.firstRow()).arg(doc.lastRow())
                                                          .arg(doc.firstColumn()).arg(doc.lastColumn());
                for (int r = 1; r <= doc.lastRow(); ++r) {
                    for (int c = 1; c <= doc.lastColumn(); ++c) {
                        const QVariant shown = doc.read(r, c);
                        const QVariant value = ExcelHelper::readCellValue(doc, r, c);
                        if (!shown.isNull() || !value.isNull())
                            lines << QStringLiteral("%1,%2 %3 %4 %5").arg(r).arg(c).arg(shown.typeName(),
                                                                                         shown.toString(),
                                                                                         value.toString());
                    }
                }
            }
            return lines;
        };
        const QStringList one = dumpAll(0);
        const QStringList ranges = dumpAll(16);
        QVERIFY(one.size() > 3);
        QCOMPARE(ranges, one);
    }

    // A formula cell gives its saved result, the formula only without one;
    // read() shows the formula as a spreadsheet's edit line would.
    void readCellValue()
    {
        XlsxReader doc(committedFixture("libreoffice.xlsx"));
        QVERIFY(doc.load());
        QVERIFY(doc.selectSheet("Zulu"));
        QCOMPARE(ExcelHelper::readCellValue(doc, 2, 7).toLongLong(), 27600276000LL);
        QCOMPARE(doc.read(2, 7).toString(), QStringLiteral("=B2*2"));
        QCOMPARE(ExcelHelper::readCellValue(doc, 2, 3).toDate(), QDate(2024, 3, 15));
        QVERIFY(ExcelHelper::readCellValue(doc, 3, 1).isNull());
        QVERIFY(ExcelHelper::readCellValue(doc, 2, 99).isNull());
        QCOMPARE(doc.firstRow(), 1);
        QCOMPARE(doc.lastRow(), 4);
        QCOMPARE(doc.lastColumn(), 12);
    }

    void cellText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("phone as double") << QVariant(13800138000.0) << "13800138000";
        QTest::newRow("whole double") << QVariant(3.0) << "3";
        QTest::newRow("negative zero") << QVariant(-0.0) << "0";
        QTest::newRow("fraction") << QVariant(0.1) << "0.1";
        QTest::newRow("huge") << QVariant(1e300) << "1e+300";
        QTest::newRow("text") << QVariant(QStringLiteral("1.0")) << "1.0";
        QTest::newRow("bool") << QVariant(true) << "true";
    }

    void cellText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(ExcelHelper::cellText(value), text);
    }

    // The template reads back, through our reader and through openpyxl, as
    // text cells from A1 on; a name beginning with "=" stays text.
    void exportTemplate()
    {
        const QString path = dir.filePath("template.xlsx");
        const QList<QStringList> rows{{"姓名", "=SUM(A1:A2)", "电话"}, {}, {"", "x"}};
        QVERIFY(ExcelHelper::exportExcel(rows, path));

        XlsxReader doc(path);
        QVERIFY2(doc.load(), qPrintable(doc.errorString()));
        QCOMPARE(doc.sheetNames().size(), 1);
        QVERIFY(doc.selectSheet(doc.sheetNames().first()));
        QCOMPARE(doc.read(1, 1).toString(), QStringLiteral("姓名"));
        QCOMPARE(doc.read(1, 2).toString(), QStringLiteral("=SUM(A1:A2)"));
        QVERIFY(!doc.cellAt(1, 2)->hasFormula);
        QCOMPARE(doc.read(1, 3).toString(), QStringLiteral("电话"));
        QVERIFY(doc.cellAt(2, 1) == nullptr);
        QVERIFY(doc.cellAt(3, 1) == nullptr);
        QCOMPARE(doc.read(3, 2).toString(), QStringLiteral("x"));

        const QJsonObject dump = openpyxlDump(path);
        QCOMPARE(dump.value("sheets").toArray().size(), 1);
        const QString sheet = dump.value("sheets").toArray().first().toString();
        const QJsonArray cells = dump.value("cells").toObject().value(sheet).toArray();
        const QJsonArray expected{QJsonArray{"A1", "姓名", "s"}, QJsonArray{"B1", "=SUM(A1:A2)", "s"},
                                  QJsonArray{"C1", "电话", "s"}, QJsonArray{"B3", "x", "s"}};
        QCOMPARE(QJsonDocument(cells).toJson(QJsonDocument::Compact),
                 QJsonDocument(expected).toJson(QJsonDocument::Compact));
    }

    void exportEdges()
    {
        // No rows: a workbook without cells.
        const QString empty = dir.filePath("empty-template.xlsx");
        QVERIFY(ExcelHelper::exportExcel({}, empty));
        const ExcelHelper::SheetModel model = ExcelHelper::readFromExcel(empty);
        QCOMPARE(model.size(), 1);
        QVERIFY(model.first().isEmpty());
        QCOMPARE(openpyxlDump(empty).value("cells").toObject().begin().value().toArray().size(), 0);

        // A folder that does not exist: not saved.
        const QString nowhere = dir.filePath("no-such-folder/template.xlsx");
        QVERIFY(!ExcelHelper::exportExcel({{"a"}}, nowhere));
        QVERIFY(!QFile::exists(nowhere));

        // A text longer than a cell can hold: reported, no half-written file.
        const QString tooLong = dir.filePath("too-long.xlsx");
        QVERIFY(!ExcelHelper::exportExcel({{"a", QString(40000, QLatin1Char('x'))}}, tooLong));
        QVERIFY(!QFile::exists(tooLong));
    }
};

QTEST_GUILESS_MAIN(TstExcelHelper)
#include "tst_excelhelper.moc"
