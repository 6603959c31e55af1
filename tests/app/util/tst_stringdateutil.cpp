/*
 * Table-driven checks for the string and date helpers: unique lowercase hex ids, a test for empty
 * text, cutting text between markers or before the first digit, trimming and replacing in
 * std::string, the current local time stamp, and filling a date format from the numbers found in
 * text, alone or as '~'-separated ranges. Most tests take their cases from a matching _data table
 * of columns and named rows. Empty results are expected as empty, not null, strings, except where
 * a date conversion fails outright.
 */
#include "app/util/DateUtil.h"
#include "app/util/StringUtil.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <string>

namespace
{
// Decodes each literal as UTF-8 so the Chinese text in the rows reaches the helpers as intended.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
}

class TestStringDateUtil : public QObject
{
    Q_OBJECT

private slots:
    void createUuidShape();
    void isEmpty_data();
    void isEmpty();
    void sub_data();
    void sub();
    void subBeforeDigit_data();
    void subBeforeDigit();
    void trim_data();
    void trim();
    void replaceFirstOnly();
    void nowFormat();
    void textConvertDate_data();
    void textConvertDate();
    void textConvertDateRange_data();
    void textConvertDateRange();
};

// 200 ids must each be exactly 32 lowercase hex digits with no repeat among them.
void TestStringDateUtil::createUuidShape()
{
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = StringUtil::createUuid();
        QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
        QVERIFY(!seen.contains(id));
        seen.insert(id);
    }
}

// Only null, empty and a single U+0001 count as empty; two U+0001 characters, a blank or "0" do
// not.
void TestStringDateUtil::isEmpty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("null") << QString() << true;
    QTest::newRow("empty") << QStringLiteral("") << true;
    QTest::newRow("no-id code U+0001") << QString(QChar(0x0001)) << true;
    QTest::newRow("U+0001 twice") << QString(2, QChar(0x0001)) << false;
    QTest::newRow("blank") << QStringLiteral(" ") << false;
    QTest::newRow("zero") << QStringLiteral("0") << false;
    QTest::newRow("an id") << QStringLiteral("0123456789abcdef0123456789abcdef") << false;
}

void TestStringDateUtil::isEmpty()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(StringUtil::isEmpty(text), expected);
}

// The result is the text after the first begin up to the next end after it; a missing marker or an
// empty end gives "". In "end before begin not used", the ';' at index 1 comes before begin and is
// skipped.
void TestStringDateUtil::sub_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");
    QTest::newRow("between") << s("name: Li; age") << s("name: ") << s(";") << s("Li");
    QTest::newRow("missing end") << s("name: Li; age") << s("name: ") << s("#") << s("");
    QTest::newRow("missing begin") << s("name: Li; age") << s("sex: ") << s(";") << s("");
    QTest::newRow("empty end") << s("name: Li; age") << s("name: ") << s("") << s("");
    QTest::newRow("end before begin not used") << s("a;name: Li; age") << s("name: ") << s(";") << s("Li");
    QTest::newRow("case-sensitive") << s("Name: Li;") << s("name: ") << s(";") << s("");
    QTest::newRow("markers adjacent") << s("问：答：问：") << s("答：") << s("问：") << s("");
    QTest::newRow("answer") << s("问：你叫什么？答：张三。问：年龄") << s("你叫什么？") << s("问：") << s("答：张三。");
}

// Also requires that an empty cut comes back as an empty, not null, string.
void TestStringDateUtil::sub()
{
    QFETCH(QString, text);
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QString, expected);
    const QString cut = StringUtil::sub(text, begin, end);
    QCOMPARE(cut, expected);
    QVERIFY(!cut.isNull());
}

// Only ASCII 0 to 9 end the lead: the full-width '１' in "第１号2" is kept, and the cut falls before
// '2'; text with no digit comes back whole.
void TestStringDateUtil::subBeforeDigit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank kept") << s("Room 12B") << s("Room ");
    QTest::newRow("starts with digit") << s("12B") << s("");
    QTest::newRow("no digit") << s("abc") << s("abc");
    QTest::newRow("Chinese") << s("居民身份证110101199003071234") << s("居民身份证");
    QTest::newRow("full-width digit is no digit") << s("第１号2") << s("第１号");
    QTest::newRow("empty") << s("") << s("");
}

void TestStringDateUtil::subBeforeDigit()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString lead = StringUtil::subBeforeDigit(text);
    QCOMPARE(lead, expected);
    QVERIFY(!lead.isNull());
}

// Trim works in place and strips space, tab, newline, carriage return, form feed and vertical tab
// from both ends only, so "a b" keeps its inner blank.
void TestStringDateUtil::trim_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("both ends") << QByteArray("  a b \n") << QByteArray("a b");
    QTest::newRow("blanks only") << QByteArray(" \t") << QByteArray("");
    QTest::newRow("all six") << QByteArray(" \t\n\r\f\vx\v\f\r\n\t ") << QByteArray("x");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("nothing to do") << QByteArray("a") << QByteArray("a");
}

void TestStringDateUtil::trim()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    std::string value = text.toStdString();
    StringUtil::Trim(value);
    QCOMPARE(QByteArray::fromStdString(value), expected);
}

// Replace changes only the first match and returns whether one was found; a miss leaves the text
// as it was, and an empty replacement deletes the match.
void TestStringDateUtil::replaceFirstOnly()
{
    std::string text = "a-b-c";
    QVERIFY(StringUtil::Replace(text, "-", "+"));
    QCOMPARE(QByteArray::fromStdString(text), QByteArray("a+b-c"));
    QVERIFY(!StringUtil::Replace(text, "x", "y"));
    QCOMPARE(QByteArray::fromStdString(text), QByteArray("a+b-c"));
    QVERIFY(StringUtil::Replace(text, "b-c", ""));
    QCOMPARE(QByteArray::fromStdString(text), QByteArray("a+"));
}

// The stamp must be local time in the form yyyy-MM-dd HH:mm:ss.zzz and lie within 5 seconds of the
// clock read just before it.
void TestStringDateUtil::nowFormat()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QString stamp = DateUtil::now();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}$")).match(stamp).hasMatch(),
             qPrintable(stamp));
    const QDateTime parsed = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY(parsed.isValid());
    QVERIFY(qAbs(before.msecsTo(parsed)) < 5000);
}

// Each run of ASCII digits fills the next placeholder in order, padded to two digits: "5月6日" puts
// 05 into yyyy and 06 into MM, leaving dd. A placeholder is replaced every time it appears;
// surplus numbers are dropped, but seven numbers or no ASCII digits give a null result.
void TestStringDateUtil::textConvertDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected"); // null: no result, format unchanged
    QTest::newRow("Chinese date and time") << s("2024年5月6日 9时30分") << s("yyyy-MM-dd HH:mm") << s("2024-05-06 09:30");
    QTest::newRow("all six") << s("2024-12-31 08:05:09") << s("yyyy/MM/dd HH:mm:ss") << s("2024/12/31 08:05:09");
    QTest::newRow("no year: first number is the year") << s("5月6日") << s("yyyy-MM-dd") << s("05-06-dd");
    QTest::newRow("fewer numbers") << s("2024年") << s("yyyy-MM-dd") << s("2024-MM-dd");
    QTest::newRow("placeholder twice") << s("2024年3月") << s("yyyy年MM月（MM）") << s("2024年03月（03）");
    QTest::newRow("more numbers than the format uses") << s("2024年5月6日 9时") << s("yyyyMMdd") << s("20240506");
    QTest::newRow("no digits") << s("二〇二四年五月") << s("yyyy-MM-dd") << QString();
    QTest::newRow("full-width digits") << s("２０２４年") << s("yyyy") << QString();
    QTest::newRow("seven numbers") << s("2024-1-2 3:4:5.6") << s("yyyy-MM-dd") << QString();
}

// format is changed in place to the result on success and left as it was when the result is null.
void TestStringDateUtil::textConvertDate()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    const QString original = format;
    const QString result = DateUtil::textConvertDate(text, format);
    QCOMPARE(result, expected);
    QCOMPARE(result.isNull(), expected.isNull());
    QCOMPARE(format, expected.isNull() ? original : expected);
}

// Dates and formats are split on '~' and converted pair by pair; a part that fails becomes empty,
// and differing part counts make the whole result empty.
void TestStringDateUtil::textConvertDateRange_data()
{
    QTest::addColumn<QString>("dates");
    QTest::addColumn<QString>("formats");
    QTest::addColumn<QString>("expected");
    QTest::newRow("span") << s("2024年5月1日~2024年5月31日") << s("yyyy-MM-dd~yyyy-MM-dd") << s("2024-05-01~2024-05-31");
    QTest::newRow("failed part empty") << s("无~2024年1月2日") << s("yyyy-MM-dd~yyyy-MM-dd") << s("~2024-01-02");
    QTest::newRow("counts differ") << s("2024年5月1日~2024年5月31日") << s("yyyy-MM-dd") << s("");
    QTest::newRow("single") << s("2024/5/1") << s("yyyy.MM.dd") << s("2024.05.01");
    QTest::newRow("empty parts kept") << s("2024年5月1日~") << s("yyyy-MM-dd~yyyy") << s("2024-05-01~");
    QTest::newRow("both empty") << s("") << s("") << s("");
}

// Even a fully empty range must come back as an empty, not null, string.
void TestStringDateUtil::textConvertDateRange()
{
    QFETCH(QString, dates);
    QFETCH(QString, formats);
    QFETCH(QString, expected);
    const QString result = DateUtil::textConvertDateRange(dates, formats);
    QCOMPARE(result, expected);
    QVERIFY(!result.isNull());
}

QTEST_GUILESS_MAIN(TestStringDateUtil)
#include "tst_stringdateutil.moc"
