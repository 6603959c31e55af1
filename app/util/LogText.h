#pragma once

#include <QString>

// Outside text (requests, messages, files) may carry terminal control
// sequences or line ends: what the log gets of it has them written out.
namespace LogText
{
// The text with every control character (C0, DEL and C1) written as an
// escape: "\r", "\n", "\t", else "\xHH" (below U+0100) — so that outside text
// can neither forge log lines nor drive the terminal. Other text is kept.
QString escape(const QString& text);
}
