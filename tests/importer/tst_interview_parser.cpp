// The interview-record parser on text: header cuts, account questions, times
// and places, amount, legal basis, address division and the clue streams.

#include "importer/AddressVo.h"
#include "importer/ClueTypeUtil.h"
#include "importer/CommunicationAccountTypeUtil.h"
#include "importer/DevuRezudSysMgmtService.h"
#include "importer/MoneyAccountTypeUtil.h"
#include "importer/NetAccountTypeUtil.h"
#include "importer/StreamVO.h"

#include "tst_interview_parser_support.h"

#include <QtTest>

namespace
{
// The fixed day given to every parse, so times written without a year resolve the same way on any
// run; in "second time without year gets this year" the end time takes this day's year while the
// start keeps its own.
const QDate TODAY(2024, 6, 1);

// Builds a new service for each call, so fields found in one row cannot carry into the next;
// because add keeps the first value per key (see firstValueWins), a reused service would make
// later rows lose to earlier ones.
QMap<QString, QVariant> parse(const QString& text)
{
    // The path names no file; these tests pass text straight to parseText instead of reading a
    // document.
    DevuRezudSysMgmtService service(QStringLiteral("/nonexistent.pdf"));
    return service.parseText(text, TODAY);
}

// A whole record head with the labels in order, closed by 根据 after the last value; "full header"
// expects each value cut between its label and the next, the ID kind split from its number, and
// both addresses also run through the division lookup.
const char* const FULL_HEADER =
    "被询问人张三性别男年龄35岁出生日期1989年3月2日身份证件种类及号码居民身份证330102198903021234"
    "联系方式13812345678民族汉族政治面貌群众是否人大代表否文化程度大学工作单位杭州某某科技有限公司"
    "现住址浙江省温州市瑞安市安阳街道1号户籍所在地浙江省杭州市富阳区银湖街道2号（户籍地址）根据";

// Keeps the list order in the array, so a comparison checks order and repeated entries as well as
// content.
QJsonArray streams(const QList<StreamVO>& list)
{
    QJsonArray array;
    for (const StreamVO& stream : list)
        array.append(stream.toJson());
    return array;
}
}

// Each data-driven slot has a matching _data function that QtTest runs first to fill the rows
// fetched by column name.
class TestInterviewParser : public QObject
{
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void firstValueWins();
    void address_data();
    void address();
    void clueStream_data();
    void clueStream();
    void streamsInFieldMap();
    void valueObjectsJson();
};

// Each row pairs a record text with the field map expected from parse, written as JSON; rows
// expecting {} check that nothing is found.
void TestInterviewParser::fields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // ---- the head of the record ----
    QTest::newRow("full header") << QString::fromUtf8(FULL_HEADER)
                                 << QString::fromUtf8(R"J({"被询问人":"张三","性别":"男","年龄":"35","出生日期":"1989年3月2日",
        "身份证件种类":"居民身份证","居民身份证号码":"330102198903021234","联系方式":"13812345678","民族":"汉族",
        "政治面貌":"群众","是否是人大代表":"否","文化程度":"大学","工作单位":"杭州某某科技有限公司",
        "现住址":"浙江省温州市瑞安市安阳街道1号","现住址行政区划":"浙江瑞安市",
        "户籍所在行政区划":"浙江富阳市","户籍所在地":"银湖街道2号"})J");
    // Without the kind word the ID number lands under the bare 号码 key and no kind key is set.
    QTest::newRow("id number without kind")
        << QStringLiteral("出生日期1990年1月1日身份证件种类及号码33010219900101123X联系方式")
        << QString::fromUtf8(R"J({"出生日期":"1990年1月1日","号码":"33010219900101123X"})J");
    // The 民族 label is missing, so the value before it and the value after it are both left unset;
    // only 政治面貌, closed by the next label, is kept.
    QTest::newRow("missing label empties both neighbours")
        << QStringLiteral("联系方式13812345678汉族政治面貌群众是否人大代表否")
        << QString::fromUtf8(R"J({"政治面貌":"群众"})J");
    // Blanks, tabs and line breaks inside labels and around values are dropped before cutting, and
    // the 岁 after the age is not part of the value.
    QTest::newRow("labels broken by blanks and line breaks")
        << QStringLiteral("被 询 问 人\n李四\t性\r\n别 女 年\n龄 28 岁\n出生日期")
        << QString::fromUtf8(R"J({"被询问人":"李四","性别":"女","年龄":"28"})J");
    // The ideographic blank U+3000 is not among the dropped blanks, so it stays at the front of
    // the value.
    QTest::newRow("ideographic blank stays") << QStringLiteral("被询问人\u3000王五性别")
                                             << QString::fromUtf8(R"J({"被询问人":"\u3000王五"})J");
    // When the division lookup finds nothing, no division keys are added and 户籍所在地 keeps the whole
    // address instead of a remainder; the ASCII-bracketed note is cut off like the full-width one
    // in FULL_HEADER.
    QTest::newRow("registered address without division")
        << QStringLiteral("现住址北京市朝阳区建国路1号户籍所在地北京市朝阳区建国路(老家)根据")
        << QString::fromUtf8(R"J({"现住址":"北京市朝阳区建国路1号","户籍所在地":"北京市朝阳区建国路"})J");

    // ---- accounts of the victim and of the other party ----
    QTest::newRow("victim qq and bank card")
        << QStringLiteral("问：你的转账信息？答：我用QQ12345678向银行卡6222021234567890转账问：结束")
        << QString::fromUtf8(R"J({"受害人账号类型(QQ)":"QQ","受害人账号(QQ)":"12345678",
        "受害人账号类型(银行卡)":"银行卡","受害人账号(银行卡)":"6222021234567890"})J");
    // Mail and WeChat set only their type key here; no number key for them is expected.
    QTest::newRow("victim phone, mail and wechat")
        << QStringLiteral("问：你的账户信息？答：手机号13812345678邮箱a@b.cn微信wx1问：")
        << QString::fromUtf8(R"J({"受害人账号类型(手机号)":"手机号","受害人账号(手机号)":"13812345678",
        "受害人账号类型(邮箱)":"邮箱","受害人账号类型(微信)":"微信"})J");
    // In the field map the QQ keyword is matched case-sensitively, so lower-case qq gives no
    // account at all.
    QTest::newRow("lower-case qq is no QQ") << QStringLiteral("问：你的转账信息？答：qq12345678问：")
                                            << QStringLiteral("{}");
    // Questions with 你的 fill the victim keys and questions with 对方的 fill the other party's, so one
    // account type can appear under both.
    QTest::newRow("both parties keep their own numbers")
        << QStringLiteral("问：你的转账信息？答：QQ11111111问：对方的账户信息？答：QQ22222222问：")
        << QString::fromUtf8(R"J({"受害人账号类型(QQ)":"QQ","受害人账号(QQ)":"11111111",
        "嫌疑人账号类型(QQ)":"QQ","嫌疑人账号(QQ)":"22222222"})J");
    // Both questions are the victim's; the second QQ number is dropped because the first answer
    // already set the key.
    QTest::newRow("first answer of a party wins")
        << QStringLiteral("问：你的转账信息？答：QQ11111111问：你的账户信息？答：QQ33333333问：")
        << QString::fromUtf8(R"J({"受害人账号类型(QQ)":"QQ","受害人账号(QQ)":"11111111"})J");
    // A type named without any digits still sets its type key.
    QTest::newRow("type stays without number") << QStringLiteral("问：对方的相关信息？答：加了对方QQ问：")
                                               << QString::fromUtf8(R"J({"嫌疑人账号类型(QQ)":"QQ"})J");
    // Under a 相关信息 question the address fills 诈骗网站 only, while under 具体情况 in the next row it goes
    // only into the network stream, so the question wording picks the target.
    QTest::newRow("other party's website")
        << QStringLiteral("问：对方的相关信息？答：对方让我登录网站http://fraud.example.com/login问：")
        << QString::fromUtf8(R"J({"诈骗网站":"http://fraud.example.com/login"})J");
    // The ASCII ? inside the address comes back full-width, the same conversion that lets ASCII
    // punctuation mark questions in the next row.
    QTest::newRow("web address in the network stream")
        << QStringLiteral("问：对方的具体情况？答：诈骗网站https://x.example.com/a?b=1问：")
        << QString::fromUtf8(R"J({"网络流":[{"clueType":"嫌疑人","accountNumber":"https://x.example.com/a？b=1",
        "accountType":"网站URL/IP"}]})J");
    // ASCII 问: and ? are accepted, and the blank between QQ and its number is skipped.
    QTest::newRow("ascii colon and question mark") << QStringLiteral("问:你的转账信息?答:QQ 12345678\n问:")
                                                   << QString::fromUtf8(R"J({"受害人账号类型(QQ)":"QQ","受害人账号(QQ)":"12345678"})J");
    // An answer counts only when a following 问 closes it, so a last answer at the end of the text
    // is ignored.
    QTest::newRow("answer without a following question") << QStringLiteral("问：你的转账信息？答：QQ12345678")
                                                          << QStringLiteral("{}");
    // The money question has no ？ and still counts, and one answer fills both the account keys and
    // the amount.
    QTest::newRow("victim money question without question mark")
        << QStringLiteral("问：你一共被骗多少钱？答：用银行卡6222021234567890转了3000元问：")
        << QString::fromUtf8(R"J({"受害人账号类型(银行卡)":"银行卡","受害人账号(银行卡)":"6222021234567890",
        "涉案金额":"3000"})J");

    // ---- time and place ----
    QTest::newRow("one time with year and a place")
        << QStringLiteral("问：事情发生的时间和地点？答：2023年5月1日10时我在杭州市西湖区家里。问：")
        << QString::fromUtf8(R"J({"案发开始时间":"2023年5月1日10时","案发地点":"杭州市西湖区"})J");
    // Two times become start and end; an end without a year takes TODAY's year, not the start's,
    // also fills 报案时间, and 案发时间 joins start and end with ~.
    QTest::newRow("second time without year gets this year")
        << QStringLiteral("问：具体时间？答：2023年5月1日10时至5月3日14点问：")
        << QString::fromUtf8(R"J({"案发开始时间":"2023年5月1日10时","案发结束时间":"2024年5月3日14点",
        "报案时间":"2024年5月3日14点","案发时间":"2023年5月1日10时~2024年5月3日14点"})J");
    // Only the first two times are used; a third one is ignored.
    QTest::newRow("two times with years, further ones ignored")
        << QStringLiteral("问：具体时间？答：2023年5月1日10时到2023年5月2日9点30分后来6月1日8点问：")
        << QString::fromUtf8(R"J({"案发开始时间":"2023年5月1日10时","案发结束时间":"2023年5月2日9点30分",
        "报案时间":"2023年5月2日9点30分","案发时间":"2023年5月1日10时~2023年5月2日9点30分"})J");
    // A single time without a year is kept as written; only an end time gets a year added.
    QTest::newRow("one time without year stays as written")
        << QStringLiteral("问：事情发生在什么时候？答：5月3日14点我在杭州市西湖区家里。问：")
        << QString::fromUtf8(R"J({"案发开始时间":"5月3日14点","案发地点":"杭州市西湖区"})J");
    // A date needs an hour (时 or 点) to count as a time.
    QTest::newRow("date without hour is no time")
        << QStringLiteral("问：具体地点？答：5月3日在温州市鹿城区。问：")
        << QString::fromUtf8(R"J({"案发地点":"温州市鹿城区"})J");
    // A place needs 市 in the answer.
    QTest::newRow("no city, no place") << QStringLiteral("问：具体地点？答：我在家里。问：") << QStringLiteral("{}");
    // With 市 as the answer's first character there is no name before it, and no place is set.
    QTest::newRow("city too near the start") << QStringLiteral("问：具体地点？答：市区的一家店里问：")
                                             << QStringLiteral("{}");
    // The 具体时间 question wins over 事情发生的时间 although it comes later in the text, so questions are
    // tried in a set order and the first hit is kept.
    QTest::newRow("question order decides, not text order")
        << QStringLiteral("问：事情发生的时间？答：2023年5月1日10时问：具体时间？答：2022年1月1日8时问：")
        << QString::fromUtf8(R"J({"案发开始时间":"2022年1月1日8时"})J");

    // ---- amount and legal basis ----
    QTest::newRow("amount with thousands separator")
        << QStringLiteral("问：你一共被骗了多少钱？答：共被骗5,000元。问：") << QString::fromUtf8(R"J({"涉案金额":"5000"})J");
    // Decimals are kept as written, trailing zero included.
    QTest::newRow("amount with decimals") << QStringLiteral("问：你一共损失多少钱？答：3000.50元问：")
                                          << QString::fromUtf8(R"J({"涉案金额":"3000.50"})J");
    // An amount in 万 is not converted and sets no amount key.
    QTest::newRow("amount in ten-thousands is none") << QStringLiteral("问：你一共损失多少钱？答：5万元问：")
                                                     << QStringLiteral("{}");
    // 块 is accepted as a unit like 元.
    QTest::newRow("amount in kuai") << QStringLiteral("问：一共被骗多少钱？答：现金200块问：")
                                    << QString::fromUtf8(R"J({"涉案金额":"200"})J");
    // Only the first 《…》 title is taken, without its brackets.
    QTest::newRow("legal basis, first title only")
        << QStringLiteral("依据《中华人民共和国治安管理处罚法》第十条和《刑法》")
        << QString::fromUtf8(R"J({"法律依据":"中华人民共和国治安管理处罚法"})J");

    // A null text gives an empty map.
    QTest::newRow("empty text") << QString() << QStringLiteral("{}");
}

void TestInterviewParser::fields()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    COMPARE_FIELDS(parse(text), expected);
}

// add skips empty values and keeps the first non-empty value given for each key.
void TestInterviewParser::firstValueWins()
{
    DevuRezudSysMgmtService service(QString{});
    // A null QVariant, an empty string and a blank-only string are all skipped, so the map stays
    // empty.
    service.add(QStringLiteral("k"), QVariant());
    service.add(QStringLiteral("k"), QString());
    service.add(QStringLiteral("k"), QStringLiteral(" \t"));
    QVERIFY(service.fields().isEmpty());
    service.add(QStringLiteral("k"), QStringLiteral("first"));
    // A later non-empty value does not replace the first.
    service.add(QStringLiteral("k"), QStringLiteral("second"));
    QCOMPARE(service.fields().value(QStringLiteral("k")).toString(), QStringLiteral("first"));

    // A second run over the same text keeps every value of the first.
    const QString text = QStringLiteral("问：具体时间？答：2023年5月1日10时问：");
    // parseText returns the service's gathered fields, so this map also holds k from the add calls
    // above.
    const auto first = service.parseText(text, TODAY);
    // The second text names another time, yet every key keeps the first run's value; this is why
    // parse builds a new service for each text.
    QCOMPARE(service.parseText(QStringLiteral("问：具体时间？答：2020年1月1日1时问："), TODAY), first);
}

// Each row gives an address, the expected xzqh() and the expected detail() from getXzqh.
void TestInterviewParser::address_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("xzqh");
    QTest::addColumn<QString>("detail");

    QTest::newRow("Fuyang") << QStringLiteral("浙江省杭州市富阳区银湖街道") << QStringLiteral("浙江富阳市")
                            << QStringLiteral("银湖街道");
    // Nothing after the district leaves detail null.
    QTest::newRow("Fuyang only") << QStringLiteral("浙江省杭州市富阳区") << QStringLiteral("浙江富阳市") << QString();
    // Like Fuyang, the Lin'an district is mapped to a county-level city name.
    QTest::newRow("Lin'an") << QStringLiteral("浙江省杭州市临安区锦城街道") << QStringLiteral("浙江临安市")
                            << QStringLiteral("锦城街道");
    QTest::newRow("county-level city") << QStringLiteral("浙江省温州市瑞安市安阳街道") << QStringLiteral("浙江瑞安市")
                                       << QStringLiteral("安阳街道");
    QTest::newRow("county") << QStringLiteral("浙江省温州市永嘉县瓯北镇") << QStringLiteral("浙江永嘉县")
                            << QStringLiteral("瓯北镇");
    // The match runs to the last 市 in the string, so 市场路 loses its 市 and detail is 场路.
    QTest::newRow("greedy to the last city") << QStringLiteral("浙江省温州市瑞安市塘下镇市场路")
                                             << QStringLiteral("浙江瑞安市") << QStringLiteral("场路");
    // The autonomous region is shortened to the name before 自治区, and the city district stays in
    // xzqh.
    QTest::newRow("autonomous region") << QStringLiteral("内蒙古自治区呼和浩特市新城区中山路")
                                       << QStringLiteral("内蒙古呼和浩特市新城区") << QStringLiteral("中山路");
    // A district of a prefecture city gives no xzqh, and detail is the whole address.
    QTest::newRow("district of a prefecture city") << QStringLiteral("浙江省杭州市西湖区文三路") << QString()
                                                   << QStringLiteral("浙江省杭州市西湖区文三路");
    // A municipality also gives no xzqh.
    QTest::newRow("municipality") << QStringLiteral("北京市朝阳区建国路") << QString()
                                  << QStringLiteral("北京市朝阳区建国路");
    QTest::newRow("empty") << QString() << QString() << QString();
}

// getXzqh needs no file, so the service path is left empty.
void TestInterviewParser::address()
{
    QFETCH(QString, address);
    QFETCH(QString, xzqh);
    QFETCH(QString, detail);
    DevuRezudSysMgmtService service(QString{});
    const AddressVo vo = service.getXzqh(address);
    QCOMPARE(vo.xzqh(), xzqh);
    QCOMPARE(vo.detail(), detail);
}

// Each row names the stream builder to call, whether the victim's or the other party's questions
// apply, the text, and the expected entries.
void TestInterviewParser::clueStream_data()
{
    QTest::addColumn<QString>("builder");
    QTest::addColumn<bool>("victim");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // {"s": [[number, type], ...]}

    // ---- communication ----
    QTest::newRow("mobile and landline with hyphen")
        << "comm" << false << QStringLiteral("问：对方的具体信息？答：手机号码13812345678、固定电话0571-88888888问：")
        << QString::fromUtf8(R"J({"s":[["13812345678","手机号码"],["057188888888","固定电话"]]})J");
    // Brackets, hyphens and a leading plus are removed from the numbers.
    QTest::newRow("brackets and plus joined")
        << "comm" << false << QStringLiteral("问：对方的详细情况？答：固定电话（0571）8888-8888、网络电话+8613812345678问：")
        << QString::fromUtf8(R"J({"s":[["057188888888","固定电话"],["8613812345678","网络电话"]]})J");
    // Digits inside the type word are also taken, so 400电话 gives a 400 entry before the real
    // number.
    QTest::newRow("400 number takes the type's own digits")
        << "comm" << false << QStringLiteral("问：对方的信息？答：400电话4001234567问：")
        << QString::fromUtf8(R"J({"s":[["400","400电话"],["4001234567","400电话"]]})J");
    QTest::newRow("fifth victim phrasing") << "comm" << true << QStringLiteral("问：你的情况？答：手机号码13812345678问：")
                                           << QString::fromUtf8(R"J({"s":[["13812345678","手机号码"]]})J");
    // 网络电话号码 matches both the 网络电话 rule and the mobile-number rule, and the builder keeps both
    // entries for the same number.
    QTest::newRow("telephone number rule, no duplicates removed")
        << "comm" << true << QStringLiteral("问：你的具体信息？答：电话号码13812345678、网络电话号码13912345678问：")
        << QString::fromUtf8(R"J({"s":[["13812345678","手机号码"],["13912345678","网络电话"],["13912345678","手机号码"]]})J");
    // Only the first question matching the pattern is read; a later matching question adds
    // nothing.
    QTest::newRow("only the first matching question")
        << "comm" << false
        << QStringLiteral("问：对方的情况？答：手机号码13812345678问：对方的具体信息？答：手机号码13912345678问：")
        << QString::fromUtf8(R"J({"s":[["13812345678","手机号码"]]})J");
    // A question outside the pattern gives no entries.
    QTest::newRow("no question, nothing") << "comm" << false << QStringLiteral("问：其他？答：手机号码13812345678问：")
                                          << QString::fromUtf8(R"J({"s":[]})J");
    // A matching question without any type word gives no entries.
    QTest::newRow("no type, nothing") << "comm" << false << QStringLiteral("问：对方的信息？答：不知道问：")
                                      << QString::fromUtf8(R"J({"s":[]})J");

    // ---- money ----
    QTest::newRow("alipay and wechat")
        << "money" << false << QStringLiteral("问：对方的具体信息？答：支付宝账号abc123、微信wx_2023问：")
        << QString::fromUtf8(R"J({"s":[["abc123","支付宝"],["wx_2023","QQ/微信/财付通"]]})J");
    // A card number containing * is not taken.
    QTest::newRow("bank card, masked card dropped")
        << "money" << true << QStringLiteral("问：你的详细信息？答：银行卡6222021234567890、银行卡6222****1234问：")
        << QString::fromUtf8(R"J({"s":[["6222021234567890","银行卡"]]})J");
    // The lower-case qq is taken as its own entry, yet the number after 财付通 is listed once.
    QTest::newRow("lower-case qq counts once")
        << "money" << true << QStringLiteral("问：你的信息？答：qq财付通12345678问：")
        << QString::fromUtf8(R"J({"s":[["qq","QQ/微信/财付通"],["12345678","QQ/微信/财付通"]]})J");

    // ---- network ----
    QTest::newRow("wechat group under both keywords")
        << "net" << false << QStringLiteral("问：对方的具体情况？答：微信群123456问：")
        << QString::fromUtf8(R"J({"s":[["123456","微信"],["123456","微信群"]]})J");
    // Network keywords match in any letter case, and the keyword itself is recorded as an entry.
    QTest::newRow("keyword in any letter case")
        << "net" << false << QStringLiteral("问：对方的具体情况？答：yy号码12345问：")
        << QString::fromUtf8(R"J({"s":[["yy","YY"],["12345","YY"]]})J");
    QTest::newRow("website")
        << "net" << true << QStringLiteral("问：你的详细情况？答：诈骗网站http://a.example.com/x问：")
        << QString::fromUtf8(R"J({"s":[["http://a.example.com/x","网站URL/IP"]]})J");
    // IP addresses come first, then web addresses, and after that the parts split at ； are read in
    // order.
    QTest::newRow("ip first, then web addresses; segments in order")
        << "net" << true << QStringLiteral("问：你的详细情况？答：IP地址1.2.3.4网址http://b.example.cn；QQ号码12345问：")
        << QString::fromUtf8(R"J({"s":[["1.2.3.4","网站URL/IP"],["http://b.example.cn","网站URL/IP"],["QQ","QQ"],["12345","QQ"]]})J");
    // Unlike yy above, the IP keyword is matched case-sensitively.
    QTest::newRow("lower-case ip is no address")
        << "net" << true << QStringLiteral("问：你的详细情况？答：ip1.2.3.4问：") << QString::fromUtf8(R"J({"s":[]})J");
}

// Picks the builder under test by name and gives it the question pattern and clue type of the
// chosen party.
void TestInterviewParser::clueStream()
{
    QFETCH(QString, builder);
    QFETCH(bool, victim);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const QString pattern = victim ? ClueTypeUtil::VICTIM_QUESTION_PATTERN : ClueTypeUtil::SUSPECT_QUESTION_PATTERN;
    const QString clueType = victim ? ClueTypeUtil::VICTIM : ClueTypeUtil::SUSPECT;

    // An entry already in the list stays first and untouched.
    const StreamVO earlier(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"));
    // Starting from a non-empty list checks that builders append to the list rather than replace
    // it.
    QList<StreamVO> list{earlier};
    if (builder == QLatin1String("comm"))
        CommunicationAccountTypeUtil::getCommunicationStream(list, pattern, clueType, text);
    else if (builder == QLatin1String("money"))
        MoneyAccountTypeUtil::getMoneyStream(list, pattern, clueType, text);
    else
        NetAccountTypeUtil::getNetStream(list, pattern, clueType, text);

    // Each expected pair becomes a full entry carrying the row's clue type, after the untouched
    // first entry.
    QJsonArray want{earlier.toJson()};
    for (const QJsonValue& pair : InterviewTest::parseObject(expected).value(QStringLiteral("s")).toArray()) {
        want.append(QJsonObject{{QStringLiteral("clueType"), clueType},
                                {QStringLiteral("accountNumber"), pair.toArray().at(0)},
                                {QStringLiteral("accountType"), pair.toArray().at(1)}});
    }
    const QJsonArray got = streams(list);
    // Prints both arrays compactly so a mismatch shows them in full.
    if (got != want)
        qWarning("actual:   %s\nexpected: %s", QJsonDocument(got).toJson(QJsonDocument::Compact).constData(),
                 QJsonDocument(want).toJson(QJsonDocument::Compact).constData());
    QCOMPARE(got, want);
}

// A full parse also puts the built streams into the field map.
void TestInterviewParser::streamsInFieldMap()
{
    // The other party's accounts come before the victim's in every stream;
    // a stream without entries adds no key.
    const QString text = QStringLiteral("问：你的具体信息？答：手机号码13812345678、支付宝账号me01问："
                                        "对方的具体信息？答：手机号码13912345678、银行卡6222021234567890问：结束");
    // 支付宝 adds no victim key, only a 资金流 entry, and no 网络流 key appears because that stream has no
    // entries.
    COMPARE_FIELDS(parse(text), QString::fromUtf8(R"J({
        "受害人账号类型(手机号)":"手机号","受害人账号(手机号)":"13812345678",
        "嫌疑人账号类型(手机号)":"手机号","嫌疑人账号(手机号)":"13912345678",
        "嫌疑人账号类型(银行卡)":"银行卡","嫌疑人账号(银行卡)":"6222021234567890",
        "通讯流":[{"clueType":"嫌疑人","accountNumber":"13912345678","accountType":"手机号码"},
                  {"clueType":"受害人","accountNumber":"13812345678","accountType":"手机号码"}],
        "资金流":[{"clueType":"嫌疑人","accountNumber":"6222021234567890","accountType":"银行卡"},
                  {"clueType":"受害人","accountNumber":"me01","accountType":"支付宝"}]})J"));
}

void TestInterviewParser::valueObjectsJson()
{
    StreamVO stream(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    // The object has no accountType and gives accountNumber as a number.
    stream.fromJson(QJsonObject{{QStringLiteral("clueType"), QStringLiteral("嫌疑人")},
                                {QStringLiteral("accountNumber"), 12345}});
    QCOMPARE(stream.ClueType(), QStringLiteral("嫌疑人"));
    // A numeric account number is turned into its digits.
    QCOMPARE(stream.AccountNumber(), QStringLiteral("12345"));
    // A key missing from the object clears the field to an empty, non-null string instead of
    // keeping "c".
    QCOMPARE(stream.AccountType(), QStringLiteral(""));
    QVERIFY(!stream.AccountType().isNull());

    AddressVo vo(QStringLiteral("x"), QStringLiteral("y"));
    // For AddressVo a non-string detail is ignored and "y" stays, unlike StreamVO's number above.
    vo.fromJson(QJsonObject{{QStringLiteral("xzqh"), QStringLiteral("浙江瑞安市")}, {QStringLiteral("detail"), 3}});
    QCOMPARE(vo.toJson(), (QJsonObject{{QStringLiteral("xzqh"), QStringLiteral("浙江瑞安市")},
                                       {QStringLiteral("detail"), QStringLiteral("y")}}));
    // A default AddressVo has null fields, not empty ones.
    QVERIFY(AddressVo().xzqh().isNull() && AddressVo().detail().isNull());
}

// Runs every slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestInterviewParser)
#include "tst_interview_parser.moc"
