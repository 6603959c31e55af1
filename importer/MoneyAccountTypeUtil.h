#pragma once

#include "importer/StreamVO.h"

#include <QList>
#include <QString>
#include <QStringList>

// The money clue stream: bank cards, payment and order numbers of one party.
class MoneyAccountTypeUtil
{
public:
    static const QString OTHER;                  // "其他"
    static const QString ORDER_NO;               // "订单编号"
    static const QString PUBLIC_ACCOUNT;         // "对公账号"
    static const QString BANK_BOOK;              // "存折"
    static const QString MECHANT_NO;             // "商户号"
    static const QString VIRTUAL_CURRENCY;       // "虚拟货币"
    static const QString BANK_CARD;              // "银行卡"
    static const QString REFUND_ORDER_NO;        // "返款订单号"
    static const QString ZHI_FU_BAO;             // "支付宝"
    static const QString QQ_WECHART_CAI_FU_TONG; // "QQ/微信/财付通"
    static const QString CASH;                   // "现金"
    // In matching order.
    static const QStringList ACCOUNT_TYPES;

    // Appends the money accounts of the answer to `questionPattern`.
    static void getMoneyStream(QList<StreamVO>& streams, const QString& questionPattern, const QString& clueType,
                               const QString& text);
};
