/*
 * Holds the party, number and kind of one stream account, and turns them into a JSON object and
 * back. Both directions use the same three keys, so what toJson writes, fromJson reads back.
 */
#include "importer/StreamVO.h"

#include <QVariant>

namespace
{
const QString KEY_CLUE_TYPE = QStringLiteral("clueType");
const QString KEY_ACCOUNT_NUMBER = QStringLiteral("accountNumber");
const QString KEY_ACCOUNT_TYPE = QStringLiteral("accountType");

QString textOf(const QJsonObject& json, const QString& key)
{
    // An absent key, null, array or object gives a null string, which becomes "", so no member is
    // left null; a number becomes its text.
    const QString text = json.value(key).toVariant().toString();
    return text.isNull() ? QStringLiteral("") : text;
}
}

StreamVO::StreamVO(const QString& clueType, const QString& accountNumber, const QString& accountType)
    : m_clueType(clueType)
    , m_accountNumber(accountNumber)
    , m_accountType(accountType)
{
}

QJsonObject StreamVO::toJson() const
{
    QJsonObject json;
    json.insert(KEY_CLUE_TYPE, m_clueType);
    json.insert(KEY_ACCOUNT_NUMBER, m_accountNumber);
    json.insert(KEY_ACCOUNT_TYPE, m_accountType);
    return json;
}

void StreamVO::fromJson(const QJsonObject& json)
{
    m_clueType = textOf(json, KEY_CLUE_TYPE);
    m_accountNumber = textOf(json, KEY_ACCOUNT_NUMBER);
    m_accountType = textOf(json, KEY_ACCOUNT_TYPE);
}
