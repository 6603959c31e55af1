/*
 * Takes the first answer to `questionPattern` in a record's text, cuts it at "、" into parts, and
 * checks each part for every money account type. Each type label the part contains, and any QQ,
 * WeChat or Tenpay keyword, leads to a CommunicationAccountTypeUtil::transformStream call. That
 * call gets the numbers RegexUtil finds in that same part. Streams are only ever appended, so a
 * caller's earlier entries stay in place.
 */
#include "importer/MoneyAccountTypeUtil.h"

#include "app/util/RegexUtil.h"
#include "importer/ClueTypeUtil.h"
#include "importer/CommunicationAccountTypeUtil.h"

const QString MoneyAccountTypeUtil::OTHER = QStringLiteral("其他");
const QString MoneyAccountTypeUtil::ORDER_NO = QStringLiteral("订单编号");
const QString MoneyAccountTypeUtil::PUBLIC_ACCOUNT = QStringLiteral("对公账号");
const QString MoneyAccountTypeUtil::BANK_BOOK = QStringLiteral("存折");
const QString MoneyAccountTypeUtil::MECHANT_NO = QStringLiteral("商户号");
const QString MoneyAccountTypeUtil::VIRTUAL_CURRENCY = QStringLiteral("虚拟货币");
const QString MoneyAccountTypeUtil::BANK_CARD = QStringLiteral("银行卡");
const QString MoneyAccountTypeUtil::REFUND_ORDER_NO = QStringLiteral("返款订单号");
const QString MoneyAccountTypeUtil::ZHI_FU_BAO = QStringLiteral("支付宝");
const QString MoneyAccountTypeUtil::QQ_WECHART_CAI_FU_TONG = QStringLiteral("QQ/微信/财付通");
const QString MoneyAccountTypeUtil::CASH = QStringLiteral("现金");

// Matching is by substring, so one part can yield several types: a part holding both "银行卡" and
// "支付宝" is passed twice, with the same numbers each time.
const QStringList MoneyAccountTypeUtil::ACCOUNT_TYPES = {
    MoneyAccountTypeUtil::OTHER,           MoneyAccountTypeUtil::ORDER_NO,
    MoneyAccountTypeUtil::PUBLIC_ACCOUNT,  MoneyAccountTypeUtil::BANK_BOOK,
    MoneyAccountTypeUtil::MECHANT_NO,      MoneyAccountTypeUtil::VIRTUAL_CURRENCY,
    MoneyAccountTypeUtil::BANK_CARD,       MoneyAccountTypeUtil::REFUND_ORDER_NO,
    MoneyAccountTypeUtil::ZHI_FU_BAO,      MoneyAccountTypeUtil::QQ_WECHART_CAI_FU_TONG,
    MoneyAccountTypeUtil::CASH,
};

void MoneyAccountTypeUtil::getMoneyStream(QList<StreamVO>& streams, const QString& questionPattern,
                                          const QString& clueType, const QString& text)
{
    // No answer appends nothing and leaves `streams` as it was.
    const QString answer = ClueTypeUtil::firstAnswer(questionPattern, text);
    if (answer.isEmpty())
        return;

    // Empty parts are kept, but they contain no label or keyword, so they add nothing.
    const QStringList parts = answer.split(QStringLiteral("、"), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        for (const QString& type : ACCOUNT_TYPES) {
            // This match is case-sensitive: a label counts only as written in ACCOUNT_TYPES.
            if (part.contains(type))
                CommunicationAccountTypeUtil::transformStream(streams, clueType, type,
                                                              RegexUtil::getAccountNumbers(part));
        }
        // Payments through QQ, WeChat or Tenpay are named in many ways; any of
        // the three words counts once.
        const QString lower = part.toLower();
        // The part is lowered first, so "QQ", "Qq" and "qq" all match.
        if (lower.contains(QStringLiteral("qq")) || lower.contains(QStringLiteral("微信"))
            || lower.contains(QStringLiteral("财付通")))
            CommunicationAccountTypeUtil::transformStream(streams, clueType, QQ_WECHART_CAI_FU_TONG,
                                                          RegexUtil::getAccountNumbers(part));
    }
}
