/*
 * Extracts numbers, times, places, names, links and account details from Chinese text with regular
 * expressions, and fills QMaps from question-and-answer records. Public patterns are QString
 * constants; patterns used only inside the operations are UTF-8 literals that rx() turns into
 * QRegularExpression. Each single-value getter returns the first hit of its list counterpart, so
 * the two agree. The QMap fillers first take an answer out of the text with the caller's question
 * pattern (group 1) through answerOf, then run the getters on that answer and insert results under
 * fixed keys.
 */
#include "app/util/RegexUtil.h"

#include <QDate>
#include <QDebug>
#include <QRegularExpression>

// The code-point escape of these patterns is PCRE's \x{hhhh}: the Chinese
// character classes span U+4E00 to U+9FA5.
const QString RegexUtil::PHONE_REGEX = QStringLiteral(R"RX(1[3-9]\d{9}\b)RX");
// Two alternatives: 18 characters (6 digits with a non-zero first, a year starting 18, 19 or 20,
// month 01–12, day, 3 digits, then a digit or X), or 15 digits with a two-digit year.
const QString RegexUtil::ID_CARD_REGEX = QStringLiteral(R"RX([1-9]\d{5}(18|19|20)\d{2}((0[1-9])|(10|11|12))(([0-2][1-9])|10|20|30|31)\d{3}([0-9]|X)|[1-9]\d{5}\d{2}((0[1-9])|(10|11|12))(([0-2][1-9])|10|20|30|31)\d{3})RX");
// The alternation binds loosely: either optional whitespace then 16 digits, or 19 digits then
// optional whitespace, and the whitespace belongs to the match.
const QString RegexUtil::BANK_CARD_NO_REGEX = QStringLiteral(R"RX(\s?\d{16}|\d{19}\s?)RX");
// 5 to 10 digits with a non-zero first, without anchors or word boundaries, so any such run inside
// a longer number matches; getQQ removes longer numbers first.
const QString RegexUtil::QQ_REGEX = QStringLiteral(R"RX([1-9]\d{4,9})RX");
// The first alternative starts with four digits (年 optional), the second starts at the month and
// also accepts 晚上; both need month, day and hour digits, with units, minutes and the period words
// optional.
const QString RegexUtil::TIME_REGEX = QStringLiteral(R"RX((\d{4}年?\d{1,2}月\d{1,2}(日|号)?(上午|下午)?\d{1,2}(点|时)?(\d{1,2}分)?|\d{1,2}月\d{1,2}(日|号)?(上午|下午|晚上)?\d{1,2}(点|时)?( \d{1,2}分)?))RX");
// Must begin with one of 在, 去, 到 or 来 and end with a road or street part, digits and 号; the
// province, city and district parts are optional, and the leading word stays in the match.
const QString RegexUtil::ADDRESS_REGEX = QStringLiteral(R"RX((?:在|去|到|来)([\x{4e00}-\x{9fa5}]+省)?([\x{4e00}-\x{9fa5}]+市)?([\x{4e00}-\x{9fa5}]+[区县])?([\x{4e00}-\x{9fa5}]+[路街道])\d+号)RX");
// A listed surname not followed by 客, 机 or 司机, then 1 to 6 characters and an opening parenthesis
// (full-width or ASCII), or one or more 王 then 2 to 6 characters and a full-width comma; the
// closing mark stays in the match.
const QString RegexUtil::PERSON_NAME_REGEX = QStringLiteral(R"RX(((王|李|张|刘|陈|杨|黄|赵|吴|周|徐|孙|马|朱|胡|郭|何|高|林|罗|郑|梁|谢|宋|唐|许|韩|冯|邓|曹|彭|曾|肖|田|董|袁|潘|于|蒋|蔡|余|杜|叶|程|苏|魏|吕|丁|任|沈|姚|卢|姜|崔|钟|谭|陆|汪|范|金|石|廖|贾|夏|韦|傅|方|白|邹|孟|熊|秦|邱|江|尹|薛|闫|段|雷|侯|龙|史|黎|贺|顾|毛|郝|龚|邵|万|钱|覃|武|戴|孔|汤|庞|樊|兰|殷|施|陶|洪|翟|安|颜|倪|严|牛|温|芦|季|俞|章|鲁|葛|伍|申|尤|毕|聂|柴|焦|向|柳|邢|岳|齐|沿|梅|莫|庄|辛|管|祝|左|涂|谷|祁|时|舒|耿|牟|卜|路|詹|关|苗|凌|费|纪|靳|盛|童|欧|甄|项|曲|成|游|阳|裴|席|卫|查|屈|鲍|位|覃|霍|翁|隋|植|甘|景|薄|单|包|司|柏|宁|柯|阮|桂|闵|欧阳|解|强|丛|华|车|冉|房|边|辜|吉|饶|刁|瞿|戚|丘|古|米|池|滕|晋|苑|邬|臧|畅|宫|嵺|苟|全|褚|廉|简|娄|盖|符|奚|木|穆|党|燕|郎|邸|冀|谈|姬|屠|连|郜|晏|栾|郁|商|蒙|计|喻|揭|窦|迟|宇|敖|糜|鄢|冷|卓|花|艾|蓝|都|巩|稽|井|练|仲|乐|虞|卞|封|竺|冼|原|官|衣|楚|佟|栗|匡|宗|应|台|巫|鞠|僧|桑|荆|谌|银|扬|明|沙|薄|伏|岑|习|胥|保|和|蔺|水|云|昌|凤|酆|常|皮|康|元|平|萧|湛|禹|无|贝|茅|麻|危|骆|支|咎|经|裘|缪|干|宣|贲|杭|诸|钮|嵇|滑|荣|荀|羊|於|惠|家|芮|羿|储|汲|邴|松|富|乌|巴|弓|牧|隗|山|宓|蓬|郗|班|仰|秋|伊|仇|暴|钭|厉|戎|祖|束|幸|韶|蓟|印|宿|怀|蒲|鄂|索|咸|籍|赖|乔|阴|能|苍|双|闻|莘|贡|逢|扶|堵|宰|郦|雍|却|璩|濮|寿|通|扈|郏|浦|尚|农|别|阎|充|慕|茹|宦|鱼|容|易|慎|戈|庚|终|暨|居|衡|步|满|弘|国|文|寇|广|禄|阙|东|殴|殳|沃|利|蔚|越|夔|隆|师|厍|晃|勾|融|訾|阚|那|空|毋|乜|养|须|丰|巢|蒯|相|后|红|权逯|盖益|桓|公|万俟|司马|上官|夏侯|诸葛|闻人|东方|赫连|皇甫|尉迟|公羊|澹台|公冶|宗政|濮阳|淳于|单于|太叔|申屠|公孙|仲孙|轩辕|令狐|锺离|宇文|长孙|慕容|鲜于|闾丘|司徒|司空|丌官|司寇|子车|颛孙|端木|巫马|公西|漆雕|乐正|壤驷|公良|拓拔|夹谷|宰父|谷粱|段干|百里|东郭|南门|呼延|归海|羊舌|微生|帅|缑|亢|况|郈|琴|梁丘|左丘|东门|西门|佘|佴|伯|赏|南宫|墨|哈|谯|笪|年|爱|仝|代)(?!(客|机|司机))[\x{4E00}-\x{9FA5}]{1,6}(\（|\())|([王]+[\x{4e00}-\x{9fa5}]{2,6}\，))RX");
const QString RegexUtil::PERSON_FX_REGEX = QStringLiteral(R"RX(万俟,司马,上官,欧阳,夏侯,诸葛,闻人,东方,赫连,皇甫,尉迟,公羊,澹台,公冶,宗政,濮阳,淳于,单于,太叔,申屠,公孙,仲孙,轩辕,令狐,锺离,宇文,长孙,慕容,鲜于,闾丘,司徒,司空,丌官,司寇,子车,颛孙,端木,巫马,公西,漆雕,乐正,壤驷,公良,拓拔,夹谷,宰父,谷粱,段干,百里,东郭,南门,呼延,羊舌,微生,梁丘,左丘,东门,西门,第五)RX");
// Named groups, one per field of an interview-record header, matched lazily between the field
// labels.
const QString RegexUtil::REGEX = QStringLiteral(R"RX(\s*被询问人\s*(?<被询问人>.*?)\s*性别\s*(?<性别>.*?)\s*年龄\s*(?<年龄>\d+)\s*岁\s*出生日期\s*(?<出生日期>.*?)\s*身份证件种类及号码\s*(?<身份证件种类>居民身份)\s*(?<身份证号码>\d{17}[\dX])\s*联系方式\s*(?<联系方式>\d+)\s*民族\s*(?<民族>.*?)\s*政治面貌\s*(?<政治面貌>.*?)\s*是否人大代表\s*(?<是否是人大代表>.*?)\s*文化程度\s*(?<文化程度>.*?)\s*工作单位\s*(?<工作单位>.*?)\s*现住址\s*(?<现住址>.*?)\s*户籍所在地\s*(?<户籍所在地>.*?))RX");
// Group 1 takes the answer lazily up to the next "问：", which is the group answerOf reads.
const QString RegexUtil::Q_TEMPLETE = QStringLiteral(R"RX(问：{%0}\s*答：(.+?)问：)RX");

namespace
{
// Patterns used inside the operations.
const char* const UUID_HYPHENATED = R"RX(^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$)RX";
// Both UUID forms are anchored, so the whole string must be the UUID.
const char* const UUID_PLAIN = R"RX(^[0-9a-fA-F]{32}$)RX";
// Two timestamps joined by 至; group 1 is the start and group 2 the end.
const char* const REPORT_TIME = R"RX(时间\s*(\d{4}\s*年\s*\d{2}\s*月\s*\d{2}\s*日\s*\d{2}\s*时\s*\d{2}\s*分)\s*至\s*(\d{4}\s*年\s*\d{2}\s*月\s*\d{2}\s*日\s*\d{2}\s*时\s*\d{2}\s*分))RX";
const char* const DIGIT_RUN = R"RX(\d+)RX";
// The lookahead only requires a digit somewhere after the token's start, within the line;
// getAccountNumbers removes newlines first, so that covers the rest of the text.
const char* const ACCOUNT_NUMBER = R"RX((?=.*\d)[A-Za-z\d\-_.@*]+\b)RX";
const char* const IP_ADDRESS = R"RX((\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b))RX";
const char* const URL = R"RX(((http|https)://[^\s]+))RX";
const char* const ADDRESS_LEAD_WORDS = "在|去|到|来";
const char* const PLACE_NOISE_WORDS = "家里|家|我";
// The unit is checked by lookahead, so the match holds the digits alone.
const char* const AMOUNT = R"RX((\d+)(?=元|块))RX";

// The interview-record header as parseDictionary reads it: REGEX with "_"
// after the free-text group names and "居民身份" as plain text.
const char* const HEADER = R"RX(\s*被询问人\s*(?<被询问人_>.*?)\s*性别\s*(?<性别_>.*?)\s*年龄\s*(?<年龄>\d+)\s*岁\s*出生日期\s*(?<出生日期>.*?)\s*身份证件种类及号码\s*居民身份\s*(?<身份证号码>\d{17}[\dX])\s*联系方式\s*(?<联系方式>\d+)\s*民族\s*(?<民族_>.*?)\s*政治面貌\s*(?<政治面貌_>.*?)\s*是否人大代表\s*(?<是否人大代表_>.*?)\s*文化程度\s*(?<文化程度_>.*?)\s*工作单位\s*(?<工作单位_>.*?)\s*现住址\s*(?<现住址_>.*?)\s*户籍所在地\s*(?<户籍所在地_>.*?))RX";

// Decodes as UTF-8 so the Chinese literals in these char patterns reach the regex intact.
QRegularExpression rx(const char* pattern)
{
    return QRegularExpression(QString::fromUtf8(pattern));
}

// An invalid pattern yields an empty list; otherwise each entry is a whole match (group 0), in
// text order.
QStringList allMatches(const QRegularExpression& re, const QString& text)
{
    QStringList list;
    if (!re.isValid())
        return list;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext())
        list << it.next().captured(0);
    return list;
}

// A null QString for no match, which callers test with isNull.
QString firstOrNull(const QStringList& list)
{
    return list.isEmpty() ? QString() : list.first();
}

QString removeAll(QString text, const QString& pattern)
{
    return text.remove(QRegularExpression(pattern));
}

// The answer of a question: group 1 of the first match, trimmed. False when
// the pattern finds nothing (or does not compile).
bool answerOf(const QString& pattern, const QString& text, QString* answer)
{
    const QRegularExpression re(pattern);
    if (!re.isValid())
        return false;
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return false;
    *answer = match.captured(1).trimmed();
    return true;
}

// Removes the parenthesis or comma that the name pattern needs as a terminator.
QString stripNameMarks(QString name)
{
    name.remove(QStringLiteral("（"));
    name.remove(QLatin1Char('('));
    name.remove(QStringLiteral("，"));
    name.remove(QLatin1Char(','));
    return name;
}
}

// An invalid pattern is only logged; the result is then the same empty list as for no match.
QStringList RegexUtil::matcheAll(const QString& text, const QString& pattern)
{
    const QRegularExpression re(pattern);
    if (!re.isValid())
        qDebug().noquote() << "RegexUtil::matcheAll() regex失败" << pattern;
    return allMatches(re, text);
}

QString RegexUtil::matche(const QString& text, const QString& pattern)
{
    return firstOrNull(matcheAll(text, pattern));
}

// Unlike matcheAll, an invalid pattern here goes unlogged.
QStringList RegexUtil::parseList(const QString& pattern, const QString& text)
{
    return allMatches(QRegularExpression(pattern), text);
}

QStringList RegexUtil::getPhoneNos(const QString& text)
{
    return matcheAll(text, PHONE_REGEX);
}

QString RegexUtil::getPhoneNo(const QString& text)
{
    return matche(text, PHONE_REGEX);
}

QStringList RegexUtil::getCardNos(const QString& text)
{
    return matcheAll(text, ID_CARD_REGEX);
}

QString RegexUtil::getCardNo(const QString& text)
{
    return matche(text, ID_CARD_REGEX);
}

// ID numbers are removed first, so that 16 digits of an 18-digit ID are not taken for a card; hits
// are joined with ", ", giving an empty string when there are none.
QString RegexUtil::getBankCardNo(const QString& text)
{
    const QString rest = removeAll(text, ID_CARD_REGEX);
    return matcheAll(rest, BANK_CARD_NO_REGEX).join(QStringLiteral(", "));
}

QString RegexUtil::getQQ(const QString& text)
{
    // Longer numbers first, so that no part of a card or mobile number is
    // taken for a QQ number.
    QString rest = removeAll(text, BANK_CARD_NO_REGEX);
    // Order matters: removing the phone pattern before the cards could leave pieces of card digits
    // behind; without this step an 11-digit mobile number would give its first 10 digits as a QQ
    // number.
    rest = removeAll(rest, ID_CARD_REGEX);
    rest = removeAll(rest, PHONE_REGEX);
    return matcheAll(rest, QQ_REGEX).join(QStringLiteral(", "));
}

// Despite the name, the hits are the date-and-time phrases of TIME_REGEX, as found.
QStringList RegexUtil::getDate(const QString& text)
{
    return matcheAll(text, TIME_REGEX);
}

QStringList RegexUtil::parseArabicNumbers(const QString& text)
{
    return allMatches(rx(DIGIT_RUN), text);
}

// Lines are joined before matching; tokens containing '*' are left out.
QStringList RegexUtil::getAccountNumbers(const QString& text)
{
    QString flat = text;
    flat.remove(QLatin1Char('\n'));
    QStringList accounts;
    for (const QString& token : allMatches(rx(ACCOUNT_NUMBER), flat)) {
        if (!token.contains(QLatin1Char('*')))
            accounts << token;
    }
    return accounts;
}

QStringList RegexUtil::getIps(const QString& text)
{
    return allMatches(rx(IP_ADDRESS), text);
}

QStringList RegexUtil::getUrls(const QString& text)
{
    if (text.isEmpty())
        return QStringList();
    return allMatches(rx(URL), text);
}

QString RegexUtil::getUrl(const QString& text)
{
    return firstOrNull(getUrls(text));
}

// Either 8-4-4-4-12 hex digits with hyphens, or 32 hex digits without.
bool RegexUtil::isUuid(const QString& text)
{
    return rx(UUID_HYPHENATED).match(text).hasMatch() || rx(UUID_PLAIN).match(text).hasMatch();
}

// Returns the start time only, trimmed at its ends; the spaces inside it remain.
QString RegexUtil::getReportTime(const QString& text)
{
    const QRegularExpressionMatch match = rx(REPORT_TIME).match(text);
    if (!match.hasMatch())
        return QString();
    return match.captured(1).trimmed();
}

// Every occurrence of 在, 去, 到 or 来 in the match is removed, not only the leading one.
QStringList RegexUtil::getAddresss(const QString& text)
{
    QStringList addresses;
    for (const QString& found : matcheAll(text, ADDRESS_REGEX))
        addresses << removeAll(found, QString::fromUtf8(ADDRESS_LEAD_WORDS));
    return addresses;
}

QString RegexUtil::getAddress(const QString& text)
{
    const QString found = matche(text, ADDRESS_REGEX);
    if (found.isNull())
        return QString();
    return removeAll(found, QString::fromUtf8(ADDRESS_LEAD_WORDS));
}

QStringList RegexUtil::getPersonNames(const QString& text)
{
    QStringList names;
    for (const QString& found : matcheAll(text, PERSON_NAME_REGEX))
        names << stripNameMarks(found);
    return names;
}

QString RegexUtil::getPersonName(const QString& text)
{
    const QString found = matche(text, PERSON_NAME_REGEX);
    if (found.isNull())
        return QString();
    return stripNameMarks(found);
}

// For each account kind whose word appears in the answer, a type key and an account key (both
// prefixed) are inserted; several kinds can apply at once, so an answer naming both QQ and 手机号
// gives four keys. 邮箱 and 微信 get an empty account value.
void RegexUtil::getAccInfo(QMap<QString, QVariant>& map, const QString& prefix, const QString& pattern,
                           const QString& text)
{
    QString answer;
    if (!answerOf(pattern, text, &answer) || answer.isEmpty())
        return;

    struct Kind
    {
        QString word;
        QString typeKey;
        QString accountKey;
        QString (*value)(const QString&);
    };
    const Kind kinds[] = {
        {QStringLiteral("QQ"), QStringLiteral("账号类型(QQ)"), QStringLiteral("账号(QQ)"), &RegexUtil::getQQ},
        {QStringLiteral("银行卡"), QStringLiteral("账号类型(银行卡)"), QStringLiteral("账号(银行卡)"),
         &RegexUtil::getBankCardNo},
        {QStringLiteral("手机号"), QStringLiteral("账号类型(手机号)"), QStringLiteral("账号(手机号)"),
         &RegexUtil::getPhoneNo},
        {QStringLiteral("邮箱"), QStringLiteral("账号类型(邮箱)"), QStringLiteral("账号(邮箱)"), nullptr},
        {QStringLiteral("微信"), QStringLiteral("账号类型(微信)"), QStringLiteral("账号(微信)"), nullptr},
    };
    for (const Kind& kind : kinds) {
        if (!answer.contains(kind.word))
            continue;
        map.insert(prefix + kind.typeKey, QVariant(kind.word));
        map.insert(prefix + kind.accountKey, QVariant(kind.value ? kind.value(answer) : QString()));
    }
}

void RegexUtil::getIncidentTime(QMap<QString, QVariant>& map, const QString& pattern, const QString& text)
{
    QString answer;
    if (!answerOf(pattern, text, &answer) || answer.isEmpty())
        return;

    // With no date phrase at all, the whole answer is stored as the place, and no address search
    // is made.
    const QStringList dates = getDate(answer);
    if (dates.isEmpty()) {
        map.insert(QStringLiteral("案发地点"), QVariant(answer));
        return;
    }
    // The first phrase is the start; a second one, when present, is the end, and any further
    // phrases are ignored.
    const QString start = dates.at(0);
    map.insert(QStringLiteral("案发开始时间"), QVariant(start));
    if (dates.size() > 1) {
        QString end = dates.at(1);
        // "至5月3日" in an answer that began with the year means the same year.
        if (!end.contains(QStringLiteral("年")))
            end = QDate::currentDate().toString(QStringLiteral("yyyy")) + QStringLiteral("年") + end;
        map.insert(QStringLiteral("案发结束时间"), QVariant(end));
        map.insert(QStringLiteral("案发时间"), QVariant(start + QLatin1Char('~') + end));
    }

    // Only run when a date was found; the place has the words 家里, 家 and 我 removed, wherever they
    // occur.
    const QString place = getAddress(answer);
    if (!place.isEmpty())
        map.insert(QStringLiteral("案发地点"), QVariant(removeAll(place, QString::fromUtf8(PLACE_NOISE_WORDS))));
}

// Unlike the other fillers, an empty answer is not rejected up front; it simply finds no amount.
void RegexUtil::getAmount(QMap<QString, QVariant>& map, const QString& pattern, const QString& text)
{
    QString answer;
    if (!answerOf(pattern, text, &answer))
        return;
    // The first digit run followed by 元 or 块; only the digits are stored.
    const QRegularExpressionMatch match = rx(AMOUNT).match(answer);
    if (match.hasMatch())
        map.insert(QStringLiteral("涉案金额"), QVariant(match.captured(0).trimmed()));
}

// The header must match whole, or the map stays empty; keys are the group names as written in
// HEADER, underscores included, and first is not read.
QMap<QString, QVariant> RegexUtil::parseDictionary(const QString& first, const QString& text)
{
    Q_UNUSED(first)
    QMap<QString, QVariant> fields;
    const QRegularExpression re = rx(HEADER);
    if (!re.isValid()) {
        qDebug().noquote() << "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx:" << re.errorString();
        return fields;
    }
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return fields;
    // Group 0 (the whole match) has no name and is not a field.
    for (const QString& name : re.namedCaptureGroups()) {
        if (!name.isEmpty())
            fields.insert(name, QVariant(match.captured(name)));
    }
    return fields;
}
