#pragma once

#include <QJsonObject>
#include <QString>

// One account of a clue stream: the party it belongs to, the number (or
// account name, URL, IP address) and its kind.
class StreamVO
{
public:
    StreamVO() = default;
    StreamVO(const QString& clueType, const QString& accountNumber, const QString& accountType);

    QString ClueType() const { return m_clueType; }
    void setClueType(const QString& clueType) { m_clueType = clueType; }

    QString AccountNumber() const { return m_accountNumber; }
    void setAccountNumber(const QString& accountNumber) { m_accountNumber = accountNumber; }

    QString AccountType() const { return m_accountType; }
    void setAccountType(const QString& accountType) { m_accountType = accountType; }

    // {"clueType", "accountNumber", "accountType"}
    QJsonObject toJson() const;
    // Every member from its key, converted to text; an absent key gives "".
    void fromJson(const QJsonObject& json);

private:
    QString m_clueType;
    QString m_accountNumber;
    QString m_accountType;
};
