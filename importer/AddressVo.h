#pragma once

#include <QJsonObject>
#include <QString>

// An address split into its administrative-division label (行政区划) and the
// rest of the address.
class AddressVo
{
public:
    AddressVo() = default;
    AddressVo(const QString& xzqh, const QString& detail);

    QString xzqh() const { return m_xzqh; }
    void setXzqh(const QString& xzqh) { m_xzqh = xzqh; }

    QString detail() const { return m_detail; }
    void setDetail(const QString& detail) { m_detail = detail; }

    // {"xzqh": ..., "detail": ...}
    QJsonObject toJson() const;
    // Takes each member from the key of the same name when it holds a JSON
    // string; other members keep their values.
    void fromJson(const QJsonObject& json);

private:
    QString m_xzqh;
    QString m_detail;
};
