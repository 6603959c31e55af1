/*
 * Extracts fields from the text of an interview record into one map where the first value stored
 * for a key is kept. parseText normalises the text and then fills m_fields in a fixed order:
 * header cuts, victim and suspect accounts with any fraud site, incident times and place, legal
 * basis, amount, and last the three clue streams as JSON arrays. Answers are cut from the
 * normalised text by question text. Because add never overwrites, whichever step or question comes
 * first decides a field, and fields from an earlier call on the same object stay.
 */
#include "importer/DevuRezudSysMgmtService.h"

#include "app/util/RegexUtil.h"
#include "app/util/StringUtil.h"
#include "importer/ClueTypeUtil.h"
#include "importer/CommunicationAccountTypeUtil.h"
#include "importer/InterviewVocabulary.h"
#include "importer/MoneyAccountTypeUtil.h"
#include "importer/NetAccountTypeUtil.h"
#include "importer/PdfUtil.h"
#include "importer/StreamVO.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QRegularExpression>

namespace
{
// Keys of the result map; KEY_END_TIME and KEY_REPORT_TIME receive the same value.
const QString KEY_FRAUD_SITE = QStringLiteral("诈骗网站");
const QString KEY_START_TIME = QStringLiteral("案发开始时间");
const QString KEY_END_TIME = QStringLiteral("案发结束时间");
const QString KEY_REPORT_TIME = QStringLiteral("报案时间");
const QString KEY_TIME_SPAN = QStringLiteral("案发时间");
const QString KEY_PLACE = QStringLiteral("案发地点");
const QString KEY_LEGAL_BASIS = QStringLiteral("法律依据");
const QString KEY_AMOUNT = QStringLiteral("涉案金额");
const QString KEY_COMMUNICATION_STREAM = QStringLiteral("通讯流");
const QString KEY_MONEY_STREAM = QStringLiteral("资金流");
const QString KEY_NET_STREAM = QStringLiteral("网络流");

// Printed before and after the normalised text in the debug log to mark where it starts and ends.
const QString CONTENT_RULE = QStringLiteral("------------------content--------------------");

// One account kind of an answer: the word looked for, the key suffixes and
// the extractor of its number (none for kinds whose number is not taken).
struct AccountKind
{
    QString marker;
    QString typeKey;
    QString accountKey;
    QString (*extract)(const QString&);
};

// Built once on first use and shared by every later parse.
const QList<AccountKind>& accountKinds()
{
    static const QList<AccountKind> kinds = {
        {QStringLiteral("QQ"), QStringLiteral("账号类型(QQ)"), QStringLiteral("账号(QQ)"), &RegexUtil::getQQ},
        {QStringLiteral("银行卡"), QStringLiteral("账号类型(银行卡)"), QStringLiteral("账号(银行卡)"),
         &RegexUtil::getBankCardNo},
        {QStringLiteral("手机号"), QStringLiteral("账号类型(手机号)"), QStringLiteral("账号(手机号)"),
         &RegexUtil::getPhoneNo},
        {QStringLiteral("邮箱"), QStringLiteral("账号类型(邮箱)"), QString(), nullptr},
        {QStringLiteral("微信"), QStringLiteral("账号类型(微信)"), QString(), nullptr},
    };
    return kinds;
}

// The answer to `question`: the text from the end of its first occurrence
// to the next question.
QString answerTo(const QString& text, const QString& question)
{
    return StringUtil::sub(text, question, InterviewVocabulary::QUESTION_MARK);
}

// One JSON object per stream entry, in the order the builders appended them.
QJsonArray toJsonArray(const QList<StreamVO>& streams)
{
    QJsonArray array;
    for (const StreamVO& stream : streams)
        array.append(stream.toJson());
    return array;
}

// Only for the debug log: a stream array is shown as compact JSON, anything else by QVariant's
// text conversion.
QString debugText(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QJsonArray>())
        return QString::fromUtf8(QJsonDocument(value.value<QJsonArray>()).toJson(QJsonDocument::Compact));
    return value.toString();
}
}

DevuRezudSysMgmtService::DevuRezudSysMgmtService(const QString& pdfPath)
    : m_pdfPath(pdfPath)
{
}

QMap<QString, QVariant> DevuRezudSysMgmtService::parsePdf()
{
    return parseText(PdfUtil::readText(m_pdfPath), QDate::currentDate());
}

QString DevuRezudSysMgmtService::normalise(const QString& text)
{
    QString result = text;
    // Qt's \s without options is ASCII white space only: an ideographic blank
    // (U+3000) stays.
    result.remove(QRegularExpression(QStringLiteral("\\s+")));
    // The question texts and the "问：" marker use full-width marks, so half-width ones are turned
    // full-width here for them to match.
    result.replace(QStringLiteral("?"), QStringLiteral("？"));
    result.replace(QStringLiteral(":"), QStringLiteral("："));
    // Thousands separators are dropped, so an amount such as "1,000元" reaches the amount pattern
    // as "1000元".
    result.remove(QStringLiteral(","));
    result.remove(QStringLiteral("，"));
    return result;
}

QMap<QString, QVariant> DevuRezudSysMgmtService::parseText(const QString& pdfText, const QDate& today)
{
    // Every later step reads this normalised text, never pdfText.
    const QString text = normalise(pdfText);
    qDebug().noquote() << CONTENT_RULE;
    qDebug().noquote() << text;
    qDebug().noquote() << CONTENT_RULE;

    // The header comes first, so its fields win over any same key set later.
    parseHeader(text);

    // Within each question list an earlier question wins for a key, since add keeps the first
    // value.
    for (const QString& question : InterviewVocabulary::VICTIM_QUESTIONS)
        parseAccInfo(answerTo(text, question), ClueTypeUtil::VICTIM);

    for (const QString& question : InterviewVocabulary::SUSPECT_QUESTIONS) {
        const QString answer = answerTo(text, question);
        parseAccInfo(answer, ClueTypeUtil::SUSPECT);
        // The working text writes every ":" full-width, which would hide the
        // scheme separator of a web address from the URL pattern.
        const QString url = RegexUtil::getUrl(QString(answer).replace(QStringLiteral("：//"), QStringLiteral("://")));
        if (!url.isEmpty())
            add(KEY_FRAUD_SITE, url);
    }

    for (const QString& question : InterviewVocabulary::TIME_PLACE_QUESTIONS)
        parseIncidentTime(answerTo(text, question), today);

    // The first 《…》 title anywhere in the text; the brackets are removed whether or not the match
    // includes them.
    QString legalBasis = RegexUtil::matche(text, QStringLiteral("《(.*?)》"));
    legalBasis.remove(QStringLiteral("《"));
    legalBasis.remove(QStringLiteral("》"));
    add(KEY_LEGAL_BASIS, legalBasis);

    for (const QString& question : InterviewVocabulary::AMOUNT_QUESTIONS)
        parseAmount(answerTo(text, question));

    // Each builder runs for the other party first, then for the victim.
    QList<StreamVO> communication;
    CommunicationAccountTypeUtil::getCommunicationStream(communication, ClueTypeUtil::SUSPECT_QUESTION_PATTERN,
                                                         ClueTypeUtil::SUSPECT, text);
    CommunicationAccountTypeUtil::getCommunicationStream(communication, ClueTypeUtil::VICTIM_QUESTION_PATTERN,
                                                         ClueTypeUtil::VICTIM, text);
    QList<StreamVO> money;
    MoneyAccountTypeUtil::getMoneyStream(money, ClueTypeUtil::SUSPECT_QUESTION_PATTERN, ClueTypeUtil::SUSPECT, text);
    MoneyAccountTypeUtil::getMoneyStream(money, ClueTypeUtil::VICTIM_QUESTION_PATTERN, ClueTypeUtil::VICTIM, text);
    QList<StreamVO> net;
    NetAccountTypeUtil::getNetStream(net, ClueTypeUtil::SUSPECT_QUESTION_PATTERN, ClueTypeUtil::SUSPECT, text);
    NetAccountTypeUtil::getNetStream(net, ClueTypeUtil::VICTIM_QUESTION_PATTERN, ClueTypeUtil::VICTIM, text);

    // An empty stream list leaves its key out instead of storing an empty array.
    if (!communication.isEmpty())
        add(KEY_COMMUNICATION_STREAM, QVariant::fromValue(toJsonArray(communication)));
    if (!money.isEmpty())
        add(KEY_MONEY_STREAM, QVariant::fromValue(toJsonArray(money)));
    if (!net.isEmpty())
        add(KEY_NET_STREAM, QVariant::fromValue(toJsonArray(net)));

    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        qDebug().noquote() << QStringLiteral("Key: ") + it.key() + QStringLiteral(", Value: ") + debugText(it.value());

    // Returned by value; m_fields keeps the same entries for fields().
    return m_fields;
}

void DevuRezudSysMgmtService::parseHeader(const QString& text)
{
    for (const InterviewVocabulary::HeaderCut& cut : InterviewVocabulary::HEADER_CUTS) {
        add(cut.key, StringUtil::sub(text, cut.start, cut.end));

        if (cut.key == QStringLiteral("出生日期")) {
            // The identity document follows the birth date: its kind is the
            // leading text before the first digit, the number the rest.
            const QString id = StringUtil::sub(text, InterviewVocabulary::ID_START, InterviewVocabulary::ID_END);
            // For example an id text "居民身份证123" gives kind "居民身份证", and "123" is stored under
            // "居民身份证号码".
            const QString kind = StringUtil::subBeforeDigit(id);
            add(InterviewVocabulary::ID_KIND_KEY, kind);
            QString number = id;
            if (!kind.isEmpty())
                number.remove(kind);
            // With no kind found the number lands under the bare suffix "号码"; remove() strips
            // every occurrence of the kind, not only the leading one.
            add(kind + InterviewVocabulary::NUMBER_SUFFIX, number);
        }
    }

    const QString current =
        StringUtil::sub(text, InterviewVocabulary::CURRENT_ADDRESS_KEY, InterviewVocabulary::CURRENT_ADDRESS_END);
    add(InterviewVocabulary::CURRENT_ADDRESS_KEY, current);
    // The current address is kept whole; only its division is derived, and when none is recognised
    // the blank division is not stored.
    add(InterviewVocabulary::CURRENT_ADDRESS_XZQH_KEY, getXzqh(current).xzqh());

    // The registered address often carries a remark in brackets; it is not
    // part of the address.
    QString registered =
        StringUtil::sub(text, InterviewVocabulary::REGISTERED_ADDRESS_KEY, InterviewVocabulary::REGISTERED_ADDRESS_END);
    // Full-width bracket first, then ASCII; e.g. "甲省乙市丙县丁村（集体户）" becomes "甲省乙市丙县丁村" before the
    // division is taken.
    int bracket = registered.indexOf(QStringLiteral("（"));
    if (bracket >= 0)
        registered.truncate(bracket);
    bracket = registered.indexOf(QStringLiteral("("));
    if (bracket >= 0)
        registered.truncate(bracket);
    const AddressVo division = getXzqh(registered);
    add(InterviewVocabulary::REGISTERED_ADDRESS_XZQH_KEY, division.xzqh());
    add(InterviewVocabulary::REGISTERED_ADDRESS_KEY, division.detail());
}

void DevuRezudSysMgmtService::add(const QString& key, const QVariant& value)
{
    // Null values and text that is empty after trimming are never stored, so the key stays free
    // for a later, non-blank value.
    if (value.isNull())
        return;
    if (value.userType() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return;
    // Later questions or steps cannot overwrite a field already set.
    if (m_fields.contains(key))
        return;
    m_fields.insert(key, value);
}

void DevuRezudSysMgmtService::parseAccInfo(const QString& answer, const QString& party)
{
    for (const AccountKind& kind : accountKinds()) {
        // One answer can name several kinds; each one found gets its own fields.
        if (!answer.contains(kind.marker))
            continue;
        // The type field holds the marker itself, under the party text followed by the type key,
        // e.g. party + "账号类型(QQ)".
        add(party + kind.typeKey, kind.marker);
        if (kind.extract)
            add(party + kind.accountKey, kind.extract(answer));
    }
}

void DevuRezudSysMgmtService::parseIncidentTime(const QString& answer, const QDate& today)
{
    if (answer.isEmpty())
        return;

    // Only the first two dates are used; the start date is stored as found, without the year
    // completion applied to the end.
    const QStringList dates = RegexUtil::getDate(answer);
    if (!dates.isEmpty())
        add(KEY_START_TIME, dates.at(0));
    if (dates.size() >= 2) {
        QString second = dates.at(1);
        // A second date without "年" gets the year of `today` in front, e.g. "3月5日" becomes that
        // year followed by "年3月5日".
        if (!second.contains(QStringLiteral("年")))
            second = QStringLiteral("%1年").arg(today.year()) + second;
        add(KEY_END_TIME, second);
        add(KEY_REPORT_TIME, second);
        add(KEY_TIME_SPAN, dates.at(0) + QStringLiteral("~") + second);
    }

    const QString place = addressOfCrime(answer);
    if (!place.isEmpty())
        add(KEY_PLACE, place);
}

QString DevuRezudSysMgmtService::addressOfCrime(const QString& answer)
{
    const int city = answer.indexOf(QStringLiteral("市"));
    // Needs at least three characters before the first "市": "我在杭州市西湖区家里。" has it at index 4, so
    // the cut starts at index 2 as "杭州市西湖区家里。", and removing the filler words leaves "杭州市西湖区".
    if (city <= 2)
        return QString();
    QString place = answer.mid(city - 2);
    // Words are removed everywhere in the cut, also inside the place name; "家里" goes before "家" so
    // that no lone "里" is left behind.
    for (const QString& word : {QStringLiteral("家里"), QStringLiteral("家"), QStringLiteral("我"),
                                QStringLiteral("在"), QStringLiteral("。")})
        place.remove(word);
    return place;
}

void DevuRezudSysMgmtService::parseAmount(const QString& answer)
{
    // Digits with an optional decimal part directly before "元" or "块"; the lookahead keeps the
    // unit out of the match, so "被骗5000元" gives "5000".
    const QString amount = RegexUtil::matche(answer, QStringLiteral("(\\d+(\\.\\d+)?)\\s*(?=元|块)"));
    if (!amount.isEmpty())
        add(KEY_AMOUNT, amount.trimmed());
}

AddressVo DevuRezudSysMgmtService::getXzqh(QString address)
{
    static const QString FU_YANG = QStringLiteral("浙江省杭州市富阳区");
    static const QString LIN_AN = QStringLiteral("浙江省杭州市临安区");
    const QString province = QStringLiteral("省");
    const QString city = QStringLiteral("市");

    // Stays empty when no rule below recognises a division; the address is then returned whole as
    // detail.
    QString xzqh;
    if (address.contains(FU_YANG)) {
        // Fuyang and Lin'an became districts of Hangzhou; the division list
        // still names the former county-level cities.
        xzqh = QStringLiteral("浙江富阳市");
        address.remove(FU_YANG);
    } else if (address.contains(LIN_AN)) {
        xzqh = QStringLiteral("浙江临安市");
        address.remove(LIN_AN);
    } else {
        // E.g. "甲省乙市丙县丁村" matches "甲省乙市丙县": the unit is "丙县", the division "甲丙县", and "丁村" is left
        // as detail.
        const QString county = RegexUtil::matche(address, QStringLiteral("([一-龥]+省)([一-龥]+市)([一-龥]+[市|县])"));
        if (!county.isEmpty()) {
            // Province without "省", then the county-level unit after the
            // prefecture city.
            QString unit = county.mid(county.indexOf(city) + 1);
            // When the text after the prefecture city holds more than one "市", only the part up to
            // the first one is kept as the unit.
            const int unitCity = unit.indexOf(city);
            if (unitCity >= 0)
                unit.truncate(unitCity + 1);
            xzqh = county.left(county.indexOf(province)) + unit;
            address.remove(county);
        } else {
            // E.g. "甲自治区乙县丙村" gives division "甲乙县" and leaves "丙村" as detail.
            const QString region =
                RegexUtil::matche(address, QStringLiteral("([一-龥]+自治区)([一-龥]+[县|区|地区|旗])"));
            if (!region.isEmpty()) {
                xzqh = region;
                xzqh.remove(QStringLiteral("自治区"));
                address.remove(region);
            }
        }
    }
    // The address passed on has the matched division text removed, so it serves as both address
    // and detail.
    return convertAddress(address, xzqh, address);
}

AddressVo DevuRezudSysMgmtService::convertAddress(const QString& address, const QString& xzqh, const QString& detail)
{
    // Without a division the address is all detail; with one, an empty detail falls back to the
    // address.
    if (xzqh.isEmpty())
        return AddressVo(QString(), address);
    return AddressVo(xzqh, detail.isEmpty() ? address : detail);
}
