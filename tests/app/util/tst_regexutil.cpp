/*
 * Checks RegexUtil's pattern constants and extraction helpers against Chinese interview text.
 * Every listed constant must compile, and the header pattern must name its groups in a fixed
 * order. Each helper runs over data rows that cover boundaries, numbers removed before a search,
 * and empty input. Where a list helper has a single-value twin, the test expects the twin to equal
 * the list's first item and to be null when the list is empty. Helpers that fill a map are checked
 * for the keys they add, the keys they overwrite and the keys they keep, and for leaving the map
 * unchanged when nothing matches.
 */
#include "app/util/RegexUtil.h"

#include <QDate>
#include <QRegularExpression>
#include <QtTest>

namespace
{
// Collects the Qt messages written while it lives.
class MessageCapture
{
public:
    // Keeps the handler that was installed before so the destructor can put it back. It clears the
    // shared list, so each capture starts with no messages.
    MessageCapture() { previous = qInstallMessageHandler(&MessageCapture::handle); messages().clear(); }
    // Puts back the earlier handler (normally the test framework's). The list is not cleared here.
    ~MessageCapture() { qInstallMessageHandler(previous); }
    // The list is a function-local static because handle is a plain static function with no object
    // to reach, which is the only kind qInstallMessageHandler accepts.
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }

private:
    // Type and context are ignored, so tests compare only the message text.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { messages() << text; }
    QtMessageHandler previous = nullptr;
};

// Reads the bytes as UTF-8, so the Chinese literals in this file come out right only if the source
// is compiled as UTF-8.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a QStringList in the given order, each literal read as UTF-8 the same way s() does.
QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}
}

class TestRegexUtil : public QObject
{
    Q_OBJECT

private slots:
    void everyPatternConstantCompiles_data();
    void everyPatternConstantCompiles();
    void headerPatternNamesItsFields();

    void matcheAllReportsBadPattern();

    void phoneNumbers_data();
    void phoneNumbers();
    void identityCards_data();
    void identityCards();
    void bankCards_data();
    void bankCards();
    void qqNumbers_data();
    void qqNumbers();
    void dates_data();
    void dates();
    void digitRuns_data();
    void digitRuns();
    void accountNumbers_data();
    void accountNumbers();
    void ips_data();
    void ips();
    void urls_data();
    void urls();
    void uuids_data();
    void uuids();
    void reportTime_data();
    void reportTime();
    void addresses_data();
    void addresses();
    void personNames_data();
    void personNames();

    void accountInfoOfAnAnswer();
    void incidentTimeOfAnAnswer();
    void incidentWithoutDateIsAPlace();
    void amountOfAnAnswer_data();
    void amountOfAnAnswer();
    void interviewHeader();
};

// Each row is named after its constant, so a pattern that fails to compile is reported by name.
void TestRegexUtil::everyPatternConstantCompiles_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::newRow("PHONE_REGEX") << RegexUtil::PHONE_REGEX;
    QTest::newRow("ID_CARD_REGEX") << RegexUtil::ID_CARD_REGEX;
    QTest::newRow("BANK_CARD_NO_REGEX") << RegexUtil::BANK_CARD_NO_REGEX;
    QTest::newRow("QQ_REGEX") << RegexUtil::QQ_REGEX;
    QTest::newRow("TIME_REGEX") << RegexUtil::TIME_REGEX;
    QTest::newRow("ADDRESS_REGEX") << RegexUtil::ADDRESS_REGEX;
    QTest::newRow("PERSON_NAME_REGEX") << RegexUtil::PERSON_NAME_REGEX;
    QTest::newRow("PERSON_FX_REGEX") << RegexUtil::PERSON_FX_REGEX;
    QTest::newRow("REGEX") << RegexUtil::REGEX;
    QTest::newRow("Q_TEMPLETE") << RegexUtil::Q_TEMPLETE;
}

void TestRegexUtil::everyPatternConstantCompiles()
{
    QFETCH(QString, pattern);
    QVERIFY(!pattern.isEmpty());
    const QRegularExpression re(pattern);
    // On failure, the message gives Qt's error text and the offset in the pattern where parsing
    // stopped.
    QVERIFY2(re.isValid(), qPrintable(re.errorString() + QStringLiteral(" at ") + QString::number(re.patternErrorOffset())));
}

void TestRegexUtil::headerPatternNamesItsFields()
{
    // namedCaptureGroups gives one entry per capturing group in order, with an empty name for
    // group 0 and for any unnamed group. The single leading "" therefore also shows that no
    // unnamed group sits among the named ones.
    const QStringList names = QRegularExpression(RegexUtil::REGEX).namedCaptureGroups();
    const QStringList expected = list({"", "被询问人", "性别", "年龄", "出生日期", "身份证件种类", "身份证号码", "联系方式", "民族",
                                       "政治面貌", "是否是人大代表", "文化程度", "工作单位", "现住址", "户籍所在地"});
    QCOMPARE(names, expected);
    // The template's slot stays literal text for its user to fill.
    QVERIFY(RegexUtil::Q_TEMPLETE.contains(QStringLiteral("{%0}")));
}

// matcheAll and matche take the text first and the pattern second, while parseList takes the
// pattern first. With the invalid pattern "(" the first two give an empty list and a null string
// and log one message each, while parseList gives an empty list and logs nothing. With a valid
// pattern, parseList("b+", "abbcb") gives "bb" then "b".
void TestRegexUtil::matcheAllReportsBadPattern()
{
    MessageCapture capture;
    QVERIFY(RegexUtil::matcheAll(QStringLiteral("a(b"), QStringLiteral("(")).isEmpty());
    QVERIFY(RegexUtil::matche(QStringLiteral("a(b"), QStringLiteral("(")).isNull());
    QCOMPARE(MessageCapture::messages().size(), 2);
    QCOMPARE(MessageCapture::messages().first(), s("RegexUtil::matcheAll() regex失败 ("));

    MessageCapture::messages().clear();
    QVERIFY(RegexUtil::parseList(QStringLiteral("("), QStringLiteral("a(b")).isEmpty());
    QVERIFY(MessageCapture::messages().isEmpty());
    QCOMPARE(RegexUtil::parseList(QStringLiteral("b+"), QStringLiteral("abbcb")), list({"bb", "b"}));
}

// A digit in front does not block a match (213812345678 yields 13812345678). A digit or letter
// right after the number blocks it, while a Chinese character after it does not. The second digit
// must not be 2.
void TestRegexUtil::phoneNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << s("手机13812345678") << list({"13812345678"});
    QTest::newRow("digit in front") << s("213812345678") << list({"13812345678"});
    QTest::newRow("digit behind") << s("138123456789") << QStringList();
    QTest::newRow("letter behind") << s("13812345678abc") << QStringList();
    QTest::newRow("Chinese behind is a boundary") << s("电话13812345678号") << list({"13812345678"});
    QTest::newRow("second digit 2") << s("12812345678") << QStringList();
    QTest::newRow("two") << s("13812345678，15912345678") << list({"13812345678", "15912345678"});
    QTest::newRow("empty") << QString() << QStringList();
}

void TestRegexUtil::phoneNumbers()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(RegexUtil::getPhoneNos(text), expected);
    // When nothing is found, getPhoneNo must return a null string, not just an empty one.
    const QString first = RegexUtil::getPhoneNo(text);
    if (expected.isEmpty())
        QVERIFY(first.isNull());
    else
        QCOMPARE(first, expected.first());
}

// A 15-digit number reads as 6 area digits, 2 year digits, 2 month digits, 2 day digits and 3
// more. So 110101 90 03 07 123 is taken, while 110101 90 13 07 123, with month 13, is not.
void TestRegexUtil::identityCards_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("18 digits") << s("身份证110101199003071234号") << list({"110101199003071234"});
    QTest::newRow("check X") << s("11010119900307123X") << list({"11010119900307123X"});
    QTest::newRow("15 digits") << s("老证110101900307123") << list({"110101900307123"});
    QTest::newRow("month 13") << s("110101901307123") << QStringList();
    // No boundaries: a run of digits may hold a shorter card number.
    QTest::newRow("inside a longer run") << s("9110101900307123") << list({"110101900307123"});
    QTest::newRow("none") << s("无证件") << QStringList();
}

void TestRegexUtil::identityCards()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(RegexUtil::getCardNos(text), expected);
    // For an empty list, expected.value(0) is a null QString. This line and the next together
    // require null, not merely equal text.
    QCOMPARE(RegexUtil::getCardNo(text), expected.value(0));
    QCOMPARE(RegexUtil::getCardNo(text).isNull(), expected.isEmpty());
}

// The 18-digit identity number is taken out before the search, so only the 16-digit card remains.
// A 19-digit run gives its first 16 digits, a blank in front of the number stays in the result,
// and two finds are joined with ", ".
void TestRegexUtil::bankCards_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("identity card removed first") << s("身份证110101199003071234，银行卡6217000000000000")
                                                 << s("6217000000000000");
    QTest::newRow("19 digits give the first 16") << s("6217000000000000123") << s("6217000000000000");
    QTest::newRow("blank in front kept") << s("卡号 6217000000000000") << s(" 6217000000000000");
    QTest::newRow("two joined") << s("6217000000000000，6217000000000001") << s("6217000000000000, 6217000000000001");
    QTest::newRow("none") << s("没有卡号123") << QString();
}

void TestRegexUtil::bankCards()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString found = RegexUtil::getBankCardNo(text);
    QCOMPARE(found, expected);
    QCOMPARE(found.isEmpty(), expected.isEmpty());
}

// Mobile numbers, identity numbers and bank card numbers are taken out before the search. Five
// digits (12345) are enough, four (1234) are not, and two finds are joined with ", ".
void TestRegexUtil::qqNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mobile removed first") << s("QQ 12345678 手机13812345678") << s("12345678");
    QTest::newRow("cards removed first") << s("QQ号987654321，身份证110101199003071234，卡6217000000000000")
                                         << s("987654321");
    QTest::newRow("two") << s("QQ 12345 和 678901") << s("12345, 678901");
    QTest::newRow("too short") << s("QQ 1234") << QString();
}

void TestRegexUtil::qqNumbers()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString found = RegexUtil::getQQ(text);
    QCOMPARE(found, expected);
    QCOMPARE(found.isEmpty(), expected.isEmpty());
}

// Without a year, an hour is needed: "5月3日" alone gives nothing, while "5月3日12时" matches. Blanks
// between the hour and the minutes stay in the match, and a span joined by 至 gives two matches in
// text order.
void TestRegexUtil::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("full") << s("2023年5月10日下午3点20分") << list({"2023年5月10日下午3点20分"});
    QTest::newRow("no hour: day digit read as hour") << s("2023年5月10日") << list({"2023年5月10"});
    QTest::newRow("no year") << s("5月3日12时") << list({"5月3日12时"});
    QTest::newRow("no year, no hour") << s("5月3日") << QStringList();
    QTest::newRow("evening with blank minutes") << s("5月3日晚上8点 30分") << list({"5月3日晚上8点 30分"});
    QTest::newRow("span") << s("从2023年5月1日10时至5月3日12时") << list({"2023年5月1日10时", "5月3日12时"});
}

void TestRegexUtil::dates()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(RegexUtil::getDate(text), expected);
}

// Only ASCII digits form runs. Full-width digits and Chinese numerals give nothing, and the runs
// come back in text order.
void TestRegexUtil::digitRuns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("date") << s("2024年5月6日 9时30分") << list({"2024", "5", "6", "9", "30"});
    QTest::newRow("full-width and Chinese numerals") << s("１２五") << QStringList();
    QTest::newRow("empty") << QString() << QStringList();
}

void TestRegexUtil::digitRuns()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(RegexUtil::parseArabicNumbers(text), expected);
}

// Line feeds are removed before splitting, so "abc123\n456" becomes one token, and the label 账号 in
// front is not part of it. A token without a digit, such as "abc", is still kept when a digit
// appears later in the text, but text with no digit at all gives nothing. A number masked with
// asterisks is dropped.
void TestRegexUtil::accountNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("masked dropped") << s("卡号6222****1234") << QStringList();
    QTest::newRow("digit later in the text") << s("abc def1") << list({"abc", "def1"});
    QTest::newRow("line feed removed") << s("账号abc123\n456") << list({"abc123456"});
    QTest::newRow("no digit") << s("abc") << QStringList();
    QTest::newRow("mail and number") << s("邮箱a.b@x.com 号1") << list({"a.b@x.com", "1"});
}

void TestRegexUtil::accountNumbers()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(RegexUtil::getAccountNumbers(text), expected);
}

void TestRegexUtil::ips_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("values not examined") << s("ip 192.168.1.1 和 999.1.1.1") << list({"192.168.1.1", "999.1.1.1"});
    QTest::newRow("four digits") << s("1234.1.1.1") << QStringList();
    QTest::newRow("five parts") << s("1.2.3.4.5") << list({"1.2.3.4"});
    QTest::newRow("none") << s("无") << QStringList();
}

void TestRegexUtil::ips()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(RegexUtil::getIps(text), expected);
}

void TestRegexUtil::urls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("runs to white space") << s("见http://a.com/x中文，好 下一个https://b.cn")
                                         << list({"http://a.com/x中文，好", "https://b.cn"});
    QTest::newRow("other scheme") << s("ftp://x.cn") << QStringList();
    QTest::newRow("empty") << QString() << QStringList();
}

void TestRegexUtil::urls()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(RegexUtil::getUrls(text), expected);
    QCOMPARE(RegexUtil::getUrl(text), expected.value(0));
    QCOMPARE(RegexUtil::getUrl(text).isNull(), expected.isEmpty());
}

// The whole text must be the UUID: 8-4-4-4-12 with hyphens or 32 hex digits without them, in
// either case. Braces, 31 or 33 digits, or a non-hex character give false.
void TestRegexUtil::uuids_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("hyphenated") << s("123e4567-e89b-12d3-a456-426614174000") << true;
    QTest::newRow("upper case") << s("123E4567-E89B-12D3-A456-426614174000") << true;
    QTest::newRow("32 digits") << s("123e4567e89b12d3a456426614174000") << true;
    QTest::newRow("braces") << s("{123e4567-e89b-12d3-a456-426614174000}") << false;
    QTest::newRow("31 digits") << s("123e4567e89b12d3a45642661417400") << false;
    QTest::newRow("33 digits") << s("123e4567e89b12d3a4564266141740001") << false;
    QTest::newRow("not hex") << s("123e4567e89b12d3a45642661417400g") << false;
}

void TestRegexUtil::uuids()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(RegexUtil::isUuid(text), expected);
}

// Only the start time, the part before 至, is returned, and blanks between its parts are kept. The
// month must have two digits, so "5月" gives a null result.
void TestRegexUtil::reportTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("compact") << s("询问时间2023年05月10日09时30分至2023年05月10日10时30分")
                             << s("2023年05月10日09时30分");
    QTest::newRow("blanks inside kept")
        << s("时间 2023 年 05 月 10 日 09 时 30 分 至 2023年05月10日10时30分")
        << s("2023 年 05 月 10 日 09 时 30 分");
    QTest::newRow("one-digit month") << s("时间2023年5月10日09时30分至2023年05月10日10时30分") << QString();
}

void TestRegexUtil::reportTime()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString found = RegexUtil::getReportTime(text);
    QCOMPARE(found, expected);
    // A missing time must be null rather than empty, matching the null expected value.
    QCOMPARE(found.isNull(), expected.isNull());
}

// The result starts after a leading word such as the 在 in the first row and ends at 号. Text with
// neither a leading word nor a 号 gives nothing, and two addresses come back in text order.
void TestRegexUtil::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("full") << s("我在浙江省杭州市西湖区文三路100号上班") << list({"浙江省杭州市西湖区文三路100号"});
    QTest::newRow("two") << s("他去文三路1号，又到学院路28号") << list({"文三路1号", "学院路28号"});
    QTest::newRow("lead word inside removed too") << s("来到大道5号") << list({"大道5号"});
    QTest::newRow("no lead word") << s("浙江省杭州市文三路100号") << QStringList();
    QTest::newRow("no house number") << s("在文三路") << QStringList();
}

void TestRegexUtil::addresses()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(RegexUtil::getAddresss(text), expected);
    QCOMPARE(RegexUtil::getAddress(text), expected.value(0));
    QCOMPARE(RegexUtil::getAddress(text).isNull(), expected.isEmpty());
}

// A name must be followed by an opening bracket, full-width or ASCII, or in the 王 row by a comma.
// The compound surname 欧阳 is accepted, and "张客服（" gives nothing.
void TestRegexUtil::personNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("full-width bracket") << s("被询问人张三（男）") << list({"张三"});
    QTest::newRow("ASCII bracket") << s("李四(女)") << list({"李四"});
    QTest::newRow("compound surname") << s("欧阳明月（") << list({"欧阳明月"});
    QTest::newRow("surname before 客") << s("张客服（") << QStringList();
    QTest::newRow("王 before a comma") << s("王小明，男") << list({"王小明"});
    QTest::newRow("two") << s("张三（男）、李四(女)") << list({"张三", "李四"});
    QTest::newRow("no bracket") << s("张三说") << QStringList();
}

void TestRegexUtil::personNames()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(RegexUtil::getPersonNames(text), expected);
    QCOMPARE(RegexUtil::getPersonName(text), expected.value(0));
    QCOMPARE(RegexUtil::getPersonName(text).isNull(), expected.isEmpty());
}

void TestRegexUtil::accountInfoOfAnAnswer()
{
    // The pattern captures the answer between 答： and the next 问：, here
    // "我的QQ是12345678，手机号13812345678，还有微信".
    const QString pattern = s("问：你的账号\\s*答：(.+?)问：");
    const QString text = s("问：你的账号 答：我的QQ是12345678，手机号13812345678，还有微信问：下一个");

    QMap<QString, QVariant> map;
    map.insert(s("受害人账号(QQ)"), s("旧值"));
    map.insert(s("其他"), s("留着"));
    // For each account kind found in the answer, two keys are written: "<role>账号类型(kind)" holding
    // the kind, and "<role>账号(kind)" holding its number. Here the role is 受害人.
    RegexUtil::getAccInfo(map, s("受害人"), pattern, text);

    QCOMPARE(map.value(s("受害人账号类型(QQ)")).toString(), s("QQ"));
    // The earlier value 旧值 is overwritten with the number found.
    QCOMPARE(map.value(s("受害人账号(QQ)")).toString(), s("12345678"));
    QCOMPARE(map.value(s("受害人账号类型(手机号)")).toString(), s("手机号"));
    QCOMPARE(map.value(s("受害人账号(手机号)")).toString(), s("13812345678"));
    QCOMPARE(map.value(s("受害人账号类型(微信)")).toString(), s("微信"));
    QVERIFY(map.contains(s("受害人账号(微信)")));
    // 微信 is named without a number, so its value must be a QString variant holding a null string.
    // An invalid variant would also give a null toString, which this line rules out.
    QCOMPARE(map.value(s("受害人账号(微信)")).userType(), int(QMetaType::QString));
    QVERIFY(map.value(s("受害人账号(微信)")).toString().isNull());
    QVERIFY(!map.contains(s("受害人账号类型(银行卡)")));
    QVERIFY(!map.contains(s("受害人账号类型(邮箱)")));
    QCOMPARE(map.value(s("其他")).toString(), s("留着"));

    // No match, or an empty answer: the map stays as it was.
    const QMap<QString, QVariant> before = map;
    // The three calls cover an answer that does not match, an answer of blanks only, and the
    // invalid pattern "(".
    RegexUtil::getAccInfo(map, s("嫌疑人"), pattern, s("没有问题"));
    RegexUtil::getAccInfo(map, s("嫌疑人"), pattern, s("问：你的账号 答：  问："));
    RegexUtil::getAccInfo(map, s("嫌疑人"), s("("), text);
    QCOMPARE(map, before);
}

void TestRegexUtil::incidentTimeOfAnAnswer()
{
    const QString pattern = s("答：(.*)");
    QMap<QString, QVariant> map;
    // The span 2023年5月1日10时至5月3日12时 gives the start as written. The yearless end gets the current
    // year in front, and 案发时间 joins start and end with "~". From 在我家街5号 the place taken is "街5号".
    RegexUtil::getIncidentTime(map, pattern, s("答：2023年5月1日10时至5月3日12时，在我家街5号"));

    const QString end = QDate::currentDate().toString(QStringLiteral("yyyy")) + s("年5月3日12时");
    QCOMPARE(map.value(s("案发开始时间")).toString(), s("2023年5月1日10时"));
    QCOMPARE(map.value(s("案发结束时间")).toString(), end);
    QCOMPARE(map.value(s("案发时间")).toString(), s("2023年5月1日10时~") + end);
    QCOMPARE(map.value(s("案发地点")).toString(), s("街5号"));

    // An end that names its year keeps it; without an address no place is set.
    map.clear();
    RegexUtil::getIncidentTime(map, pattern, s("答：2023年5月1日10时至2024年1月3日8点在家"));
    QCOMPARE(map.value(s("案发结束时间")).toString(), s("2024年1月3日8点"));
    QVERIFY(!map.contains(s("案发地点")));

    // One date only: no end and no span.
    map.clear();
    RegexUtil::getIncidentTime(map, pattern, s("答：5月3日14点"));
    // QMap::keys comes back sorted; here it must hold the start key alone.
    QCOMPARE(map.keys(), QStringList{s("案发开始时间")});
}

void TestRegexUtil::incidentWithoutDateIsAPlace()
{
    QMap<QString, QVariant> map;
    // With no date in the answer, the trimmed answer is stored as the place and nothing else is
    // written.
    RegexUtil::getIncidentTime(map, s("答：(.*)"), s("答：  在杭州西湖边  "));
    QCOMPARE(map.size(), 1);
    QCOMPARE(map.value(s("案发地点")).toString(), s("在杭州西湖边"));

    map.clear();
    // When the answer pattern does not match, nothing is written.
    RegexUtil::getIncidentTime(map, s("答：(.*)"), s("没有答"));
    QVERIFY(map.isEmpty());
}

// The first number before 元 or 块 is taken, so "300" wins over the later "500元". A 万 between number
// and 元 gives nothing.
void TestRegexUtil::amountOfAnAnswer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("yuan") << s("答：被骗了5000元") << s("5000");
    QTest::newRow("kuai") << s("答：给了他300块钱，后来又500元") << s("300");
    QTest::newRow("wan before yuan") << s("答：5万元") << QString();
    QTest::newRow("no answer") << s("没有") << QString();
}

void TestRegexUtil::amountOfAnAnswer()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QMap<QString, QVariant> map;
    RegexUtil::getAmount(map, s("答：(.*)"), text);
    if (expected.isNull()) {
        QVERIFY(map.isEmpty());
    } else {
        QCOMPARE(map.size(), 1);
        QCOMPARE(map.value(s("涉案金额")).toString(), expected);
    }
}

void TestRegexUtil::interviewHeader()
{
    const QString header = s("被询问人 张三 性别 男 年龄 30 岁 出生日期 1990年3月7日 身份证件种类及号码 居民身份"
                             "110101199003071234 联系方式 13812345678 民族 汉族 政治面貌 群众 是否人大代表 否 "
                             "文化程度 大学 工作单位 某公司 现住址 杭州市 户籍所在地 杭州市");
    // With a null pattern, the header text is parsed by field name. Thirteen keys are expected,
    // some with a trailing underscore and some without. 身份证件种类及号码 yields only the digits under
    // 身份证号码.
    const QMap<QString, QVariant> fields = RegexUtil::parseDictionary(QString(), header);
    const QStringList keys = list({"被询问人_", "性别_", "年龄", "出生日期", "身份证号码", "联系方式", "民族_",
                                   "政治面貌_", "是否人大代表_", "文化程度_", "工作单位_", "现住址_", "户籍所在地_"});
    QCOMPARE(fields.size(), keys.size());
    for (const QString& key : keys)
        QVERIFY2(fields.contains(key), qPrintable(key));
    QCOMPARE(fields.value(s("被询问人_")).toString(), s("张三"));
    QCOMPARE(fields.value(s("年龄")).toString(), s("30"));
    QCOMPARE(fields.value(s("身份证号码")).toString(), s("110101199003071234"));
    QCOMPARE(fields.value(s("是否人大代表_")).toString(), s("否"));
    QCOMPARE(fields.value(s("现住址_")).toString(), s("杭州市"));
    // The last field is lazy and open-ended, so it captures nothing.
    QCOMPARE(fields.value(s("户籍所在地_")).toString(), QString());

    // A header holding only its first field gives an empty map, not a partial one.
    QVERIFY(RegexUtil::parseDictionary(QString(), s("被询问人 张三")).isEmpty());
}

QTEST_GUILESS_MAIN(TestRegexUtil)
#include "tst_regexutil.moc"
