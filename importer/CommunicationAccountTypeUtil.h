#pragma once

#include "importer/StreamVO.h"

#include <QList>
#include <QString>
#include <QStringList>

// The communication clue stream: telephone-type numbers of one party.
class CommunicationAccountTypeUtil
{
public:
    static const QString MOBILE_PHONE;       // "手机号码"
    static const QString LANDLINE_TELEPHONE; // "固定电话"
    static const QString VOIP;               // "网络电话"
    static const QString PHONE_400;          // "400电话"
    static const QString NET_CHANGE;         // "网络改号"
    static const QString ONLY_PASS;          // "一号通"
    static const QString MOBILE_LANDLINE;    // "移动固话"
    // In matching order.
    static const QStringList ACCOUNT_TYPES;

    // Appends the telephone-type numbers of the answer to `questionPattern`.
    static void getCommunicationStream(QList<StreamVO>& streams, const QString& questionPattern,
                                       const QString& clueType, const QString& text);

    // Appends one entry (clueType, number, accountType) per number, in order.
    static void transformStream(QList<StreamVO>& streams, const QString& clueType, const QString& accountType,
                                const QStringList& numbers);
};
