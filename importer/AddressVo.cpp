/*
 * Converts an address between its two string members and a JSON object; both directions use the
 * same key constants.
 */
#include "importer/AddressVo.h"

namespace
{
const QString KEY_XZQH = QStringLiteral("xzqh");
const QString KEY_DETAIL = QStringLiteral("detail");
}

AddressVo::AddressVo(const QString& xzqh, const QString& detail)
    : m_xzqh(xzqh)
    , m_detail(detail)
{
}

QJsonObject AddressVo::toJson() const
{
    QJsonObject json;
    json.insert(KEY_XZQH, m_xzqh);
    json.insert(KEY_DETAIL, m_detail);
    return json;
}

void AddressVo::fromJson(const QJsonObject& json)
{
    // A missing key or a non-string value, null included, leaves the member unchanged.
    if (json.contains(KEY_XZQH) && json.value(KEY_XZQH).isString())
        m_xzqh = json.value(KEY_XZQH).toString();
    if (json.contains(KEY_DETAIL) && json.value(KEY_DETAIL).isString())
        m_detail = json.value(KEY_DETAIL).toString();
}
