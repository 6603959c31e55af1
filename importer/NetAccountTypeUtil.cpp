/*
 * Takes the first answer to `questionPattern` in a record's text and cuts it at "；" into segments,
 * and each segment at "，" into pieces. Every piece is checked case-insensitively for the keyword
 * of each network type. A match hands the keyword, with the numbers found in that piece, to
 * CommunicationAccountTypeUtil::transformStream. A segment that mentions a website, URL or IP also
 * gets its IP addresses and URLs appended under the URL type. Streams are only appended to.
 */
#include "importer/NetAccountTypeUtil.h"

#include "app/util/RegexUtil.h"
#include "importer/ClueTypeUtil.h"
#include "importer/CommunicationAccountTypeUtil.h"

const QString NetAccountTypeUtil::APP = QStringLiteral("APP类");
const QString NetAccountTypeUtil::QQ = QStringLiteral("QQ号码");
const QString NetAccountTypeUtil::WECHAT = QStringLiteral("微信号");
const QString NetAccountTypeUtil::WMAIL = QStringLiteral("邮箱");
const QString NetAccountTypeUtil::OTHER = QStringLiteral("其他账号");
const QString NetAccountTypeUtil::XIAN_YU = QStringLiteral("闲鱼");
const QString NetAccountTypeUtil::TAO_BAO = QStringLiteral("淘宝账户");
const QString NetAccountTypeUtil::JING_DONG = QStringLiteral("京东账号");
const QString NetAccountTypeUtil::WANG_WANG = QStringLiteral("旺旺");
const QString NetAccountTypeUtil::YY = QStringLiteral("YY号码");
const QString NetAccountTypeUtil::DING_DING = QStringLiteral("钉钉");
const QString NetAccountTypeUtil::DOU_YIN = QStringLiteral("抖音");
const QString NetAccountTypeUtil::PAI_PAI = QStringLiteral("派派");
const QString NetAccountTypeUtil::MOMO = QStringLiteral("陌陌");
const QString NetAccountTypeUtil::WECHART_GROUP = QStringLiteral("微信群");
const QString NetAccountTypeUtil::QQ_GROUP = QStringLiteral("QQ群");
const QString NetAccountTypeUtil::WEIBO = QStringLiteral("微博");

// Keywords are substrings of one another: a piece with "QQ群" matches both "QQ" (from QQ号码) and
// "QQ群", so it is passed twice.
const QStringList NetAccountTypeUtil::NET_ACCOUNT_TYPE = {
    NetAccountTypeUtil::APP,       NetAccountTypeUtil::QQ,        NetAccountTypeUtil::WECHAT,
    NetAccountTypeUtil::WMAIL,     NetAccountTypeUtil::OTHER,     NetAccountTypeUtil::XIAN_YU,
    NetAccountTypeUtil::TAO_BAO,   NetAccountTypeUtil::JING_DONG, NetAccountTypeUtil::WANG_WANG,
    NetAccountTypeUtil::YY,        NetAccountTypeUtil::DING_DING, NetAccountTypeUtil::DOU_YIN,
    NetAccountTypeUtil::PAI_PAI,   NetAccountTypeUtil::MOMO,      NetAccountTypeUtil::WECHART_GROUP,
    NetAccountTypeUtil::QQ_GROUP,  NetAccountTypeUtil::WEIBO,
};

// The type given to websites and IP addresses; it is not in NET_ACCOUNT_TYPE, so pieces are never
// matched against it.
const QString NetAccountTypeUtil::URL = QStringLiteral("网站URL/IP");
const QString NetAccountTypeUtil::ZHI_FU_BAO = QStringLiteral("支付宝");

QString NetAccountTypeUtil::keywordOf(const QString& type)
{
    // Each word is removed wherever it occurs, not just at the end. The longer words must go
    // first: removing "号" first would turn "QQ号码" into "QQ码" and "京东账号" into "京东账".
    QString keyword = type;
    keyword.remove(QStringLiteral("号码"));
    keyword.remove(QStringLiteral("账号"));
    keyword.remove(QStringLiteral("账户"));
    keyword.remove(QStringLiteral("号"));
    return keyword;
}

void NetAccountTypeUtil::getNetStream(QList<StreamVO>& streams, const QString& questionPattern,
                                      const QString& clueType, const QString& text)
{
    const QString answer = ClueTypeUtil::firstAnswer(questionPattern, text);
    if (answer.isEmpty())
        return;

    // Numbers are read per piece, so a number is tied to the account word in the same
    // comma-separated piece.
    const QStringList segments = answer.split(QStringLiteral("；"), Qt::KeepEmptyParts);
    for (const QString& segment : segments) {
        const QStringList pieces = segment.split(QStringLiteral("，"), Qt::KeepEmptyParts);
        for (const QString& type : NET_ACCOUNT_TYPE) {
            const QString keyword = keywordOf(type);
            for (const QString& piece : pieces) {
                // The stream type is the keyword, not the full label: "QQ号码" is stored as "QQ".
                if (piece.contains(keyword, Qt::CaseInsensitive))
                    CommunicationAccountTypeUtil::transformStream(streams, clueType, keyword,
                                                                  RegexUtil::getAccountNumbers(piece));
            }
        }
        // "URL" matches in any case, but only upper-case "IP" does, so lower-case "ip" inside a
        // word does not trigger the check.
        if (segment.contains(QStringLiteral("网站")) || segment.contains(QStringLiteral("网址"))
            || segment.contains(QStringLiteral("URL"), Qt::CaseInsensitive)
            || segment.contains(QStringLiteral("IP"), Qt::CaseSensitive)) {
            // The record's working text writes ":" full-width; the scheme
            // separator of a web address is read back as "://".
            const QString withUrls = QString(segment).replace(QStringLiteral("：//"), QStringLiteral("://"));
            // IP addresses come from the segment as written; only the URL search uses the copy
            // with the repaired separator.
            const QStringList numbers = RegexUtil::getIps(segment) + RegexUtil::getUrls(withUrls);
            CommunicationAccountTypeUtil::transformStream(streams, clueType, URL, numbers);
        }
    }
}
