/*
 * Forwards each BridgeLog function unchanged to its LogText counterpart.
 */
#include "bridge/BridgeLog.h"

namespace BridgeLog
{
QString escape(const QString& text)
{
    return LogText::escape(text);
}

QString clip(const QByteArray& bytes)
{
    return LogText::clip(bytes);
}

QString clip(const QString& text)
{
    return LogText::clip(text);
}
}
