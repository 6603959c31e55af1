#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// Outside text (requests, messages, files, server replies) may be large and
// may carry terminal control sequences or line ends: what the log gets of it
// is cut to a bounded prefix and has them written out.
namespace LogText
{
// The text with every control character (C0, DEL and C1) written as an
// escape: "\r", "\n", "\t", else "\xHH" (below U+0100) — so that outside text
// can neither forge log lines nor drive the terminal. Other text is kept.
QString escape(const QString& text);

constexpr int MAX_LOGGED_BYTES = 2048;

// At most MAX_LOGGED_BYTES of UTF-8 (never half a character); when cut, a
// note of the full size follows. Control characters are escaped (escape()).
QString clip(const QByteArray& bytes);
QString clip(const QString& text);
// The same for UTF-8 text as the log's own (spdlog's) arguments, with
// another bound if wanted.
std::string clipUtf8(std::string_view utf8, std::size_t maxBytes = MAX_LOGGED_BYTES);
}
