/*
 * Finds a party's communication accounts in an interview text and appends one StreamVO per number,
 * tagged with the party label and account type. The text loses its bracket, hyphen and plus signs,
 * ClueTypeUtil::firstAnswer takes the answer to the party's question, and each 、-separated part is
 * checked against the type names and the word 电话号码.
 */
#include "importer/CommunicationAccountTypeUtil.h"

#include "app/util/RegexUtil.h"
#include "importer/ClueTypeUtil.h"

#include <QRegularExpression>

const QString CommunicationAccountTypeUtil::MOBILE_PHONE = QStringLiteral("手机号码");
const QString CommunicationAccountTypeUtil::LANDLINE_TELEPHONE = QStringLiteral("固定电话");
const QString CommunicationAccountTypeUtil::VOIP = QStringLiteral("网络电话");
const QString CommunicationAccountTypeUtil::PHONE_400 = QStringLiteral("400电话");
const QString CommunicationAccountTypeUtil::NET_CHANGE = QStringLiteral("网络改号");
const QString CommunicationAccountTypeUtil::ONLY_PASS = QStringLiteral("一号通");
const QString CommunicationAccountTypeUtil::MOBILE_LANDLINE = QStringLiteral("移动固话");

// The order here sets the order of appended streams: a part naming both 手机号码 and 固定电话 adds its
// numbers once per type, mobile first.
const QStringList CommunicationAccountTypeUtil::ACCOUNT_TYPES = {
    CommunicationAccountTypeUtil::MOBILE_PHONE, CommunicationAccountTypeUtil::LANDLINE_TELEPHONE,
    CommunicationAccountTypeUtil::VOIP,         CommunicationAccountTypeUtil::PHONE_400,
    CommunicationAccountTypeUtil::NET_CHANGE,   CommunicationAccountTypeUtil::ONLY_PASS,
    CommunicationAccountTypeUtil::MOBILE_LANDLINE,
};

void CommunicationAccountTypeUtil::getCommunicationStream(QList<StreamVO>& streams, const QString& questionPattern,
                                                          const QString& clueType, const QString& text)
{
    // Brackets, hyphens and plus signs go first, so that "(0571)8888-8888" or
    // "+86..." become one run of digits.
    QString prepared = text;
    for (const QString& sign : {QStringLiteral("("), QStringLiteral(")"), QStringLiteral("（"), QStringLiteral("）"),
                                QStringLiteral("-"), QStringLiteral("+")})
        prepared.remove(sign);

    // DotMatchesEverythingOption lets the answer run across line breaks of the text.
    const QString answer =
        ClueTypeUtil::firstAnswer(questionPattern, prepared, QRegularExpression::DotMatchesEverythingOption);
    if (answer.isEmpty())
        return;

    // Empty parts from "、、" are kept but contain no type name or 电话号码, so they add nothing.
    const QStringList parts = answer.split(QStringLiteral("、"), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        for (const QString& type : ACCOUNT_TYPES) {
            if (part.contains(type))
                transformStream(streams, clueType, type, RegexUtil::parseArabicNumbers(part));
        }
        // Checked apart from the type loop: a part saying 电话号码 adds its phone numbers as 手机号码
        // streams, besides any type it also names.
        if (part.contains(QStringLiteral("电话号码"))) {
            const QStringList phones = RegexUtil::getPhoneNos(part);
            if (!phones.isEmpty())
                transformStream(streams, clueType, MOBILE_PHONE, phones);
        }
    }
}

void CommunicationAccountTypeUtil::transformStream(QList<StreamVO>& streams, const QString& clueType,
                                                   const QString& accountType, const QStringList& numbers)
{
    for (const QString& number : numbers)
        streams.append(StreamVO(clueType, number, accountType));
}
