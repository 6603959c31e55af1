#pragma once

#include "importer/StreamVO.h"

#include <QList>
#include <QString>
#include <QStringList>

// The network clue stream: online accounts, websites and IP addresses of one
// party.
class NetAccountTypeUtil
{
public:
    static const QString APP;           // "APP类"
    static const QString QQ;            // "QQ号码"
    static const QString WECHAT;        // "微信号"
    static const QString WMAIL;         // "邮箱"
    static const QString OTHER;         // "其他账号"
    static const QString XIAN_YU;       // "闲鱼"
    static const QString TAO_BAO;       // "淘宝账户"
    static const QString JING_DONG;     // "京东账号"
    static const QString WANG_WANG;     // "旺旺"
    static const QString YY;            // "YY号码"
    static const QString DING_DING;     // "钉钉"
    static const QString DOU_YIN;       // "抖音"
    static const QString PAI_PAI;       // "派派"
    static const QString MOMO;          // "陌陌"
    static const QString WECHART_GROUP; // "微信群"
    static const QString QQ_GROUP;      // "QQ群"
    static const QString WEIBO;         // "微博"
    // In matching order.
    static const QStringList NET_ACCOUNT_TYPE;

    static const QString URL;        // "网站URL/IP", the type of websites and IP addresses
    static const QString ZHI_FU_BAO; // "支付宝"

    // The word looked for in the text for a type: the type without "号码",
    // "账号", "账户" and "号" ("QQ号码" -> "QQ", "微信号" -> "微信").
    static QString keywordOf(const QString& type);

    // Appends the network accounts of the answer to `questionPattern`.
    static void getNetStream(QList<StreamVO>& streams, const QString& questionPattern, const QString& clueType,
                             const QString& text);
};
