#pragma once

#include "app/util/LogText.h"

#include <QByteArray>
#include <QString>

// Request bodies, WebSocket messages and datagrams come from outside and may
// be large or carry terminal control sequences: what the console and the log
// get of them is cut to a bounded prefix and has its control characters
// written out as escapes (LogText, for every layer).
namespace BridgeLog
{
constexpr int MAX_LOGGED_BYTES = LogText::MAX_LOGGED_BYTES;

// At most MAX_LOGGED_BYTES of UTF-8 (never half a character); when cut, a
// note of the full size follows. Control characters are escaped (escape()).
QString clip(const QByteArray& bytes);
QString clip(const QString& text);

// The text with every control character (C0, DEL and C1) written as an
// escape: "\r", "\n", "\t", else "\xHH" (below U+0100) — so that outside text
// can neither forge log lines nor drive the terminal. Other text is kept.
// (LogText::escape, for the layers below the bridge.)
QString escape(const QString& text);
}
