/*
 * Reads typed values from a JSON object without converting between JSON types.
 */
#include "model/json/JsonRead.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace JsonRead
{
QString string(const QJsonObject& json, const QString& key)
{
    const QJsonValue v = json.value(key);
    return v.isString() ? v.toString() : QString();
}

bool boolean(const QJsonObject& json, const QString& key)
{
    const QJsonValue v = json.value(key);
    return v.isBool() && v.toBool();
}

int integer(const QJsonObject& json, const QString& key)
{
    const QJsonValue v = json.value(key);
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // For example, 7.0 gives 7, while 7.5, NaN and 3e9 give 0; the range test keeps the int cast
    // below well defined.
    if (!std::isfinite(d) || std::floor(d) != d || d < double(std::numeric_limits<int>::min())
        || d > double(std::numeric_limits<int>::max()))
        return 0;
    return int(d);
}

bool present(const QJsonObject& json, const QString& key)
{
    const QJsonValue v = json.value(key);
    // A key set to null and a missing key both give false; false, 0 and "" all count as present.
    return !v.isUndefined() && !v.isNull();
}
}
