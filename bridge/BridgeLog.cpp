#include "bridge/BridgeLog.h"

#include "app/util/LogText.h"
#include "bridge/HttpRequestParser.h"

#include <string_view>

namespace BridgeLog
{
QString escape(const QString& text)
{
    return LogText::escape(text);
}

QString clip(const QByteArray& bytes)
{
    if (bytes.size() <= MAX_LOGGED_BYTES)
        return escape(QString::fromUtf8(bytes));
    const std::string_view prefix = HttpRequestParser::utf8Prefix(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), MAX_LOGGED_BYTES);
    return escape(QString::fromUtf8(prefix.data(), static_cast<int>(prefix.size())))
           + QStringLiteral("…(%1 bytes)").arg(bytes.size());
}

QString clip(const QString& text)
{
    if (text.size() * 3 <= MAX_LOGGED_BYTES) // cannot be longer in UTF-8
        return escape(text);
    return clip(text.toUtf8());
}
}
