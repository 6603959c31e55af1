/*
 * Serialises a field view; its "code" key carries the field's field_Code.
 */
#include "service/AnalyzableFieldVo.h"

QJsonObject AnalyzableFieldVo::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("code"), code);
    return json;
}
