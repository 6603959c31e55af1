#pragma once

#include <QByteArray>
#include <QString>

// Request bodies, WebSocket messages and datagrams come from outside and may
// be large: what the log gets of them is cut to a bounded prefix.
namespace BridgeLog
{
constexpr int MAX_LOGGED_BYTES = 2048;

// At most MAX_LOGGED_BYTES of UTF-8 (never half a character); when cut, a
// note of the full size follows.
QString clip(const QByteArray& bytes);
QString clip(const QString& text);
}
