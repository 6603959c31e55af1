/*
 * Makes outside text fit for the log by escaping control characters and cutting long UTF-8 to a
 * bounded prefix. clip and clipUtf8 both go through clipped. It cuts with Utf8Text::prefix, then
 * escapes, then notes the full size when it had to cut.
 */
#include "app/util/LogText.h"

#include "app/util/Utf8Text.h"

namespace LogText
{
namespace
{
bool isControl(ushort c)
{
    // Below 0x20 is C0, 0x7F is DEL, and 0x80 to 0x9F is C1.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
}

QString escape(const QString& text)
{
    // Finds the first control character. Text with none is returned as given, without building a
    // new string.
    int first = 0;
    while (first < text.size() && !isControl(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text;

    QString out = text.left(first);
    out.reserve(text.size() + 16);
    for (int i = first; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (!isControl(c)) {
            out += text.at(i);
            continue;
        }
        switch (c) {
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            // For example, U+001B becomes \x1b. Every code that reaches here is below 0xA0, so two
            // hex digits always suffice.
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
            break;
        }
    }
    return out;
}

namespace
{
QString clipped(std::string_view utf8, std::size_t maxBytes)
{
    const std::string_view prefix = Utf8Text::prefix(utf8, maxBytes);
    // The byte bound applies before escaping, so each escaped control character can make the
    // result up to four characters longer.
    QString out = escape(QString::fromUtf8(prefix.data(), static_cast<int>(prefix.size())));
    // The note gives the byte length of the whole input: 3000 bytes clipped at 2048 end in …(3000
    // bytes).
    if (prefix.size() < utf8.size())
        out += QStringLiteral("…(%1 bytes)").arg(utf8.size());
    return out;
}
}

std::string clipUtf8(std::string_view utf8, std::size_t maxBytes)
{
    return clipped(utf8, maxBytes).toStdString();
}

QString clip(const QByteArray& bytes)
{
    // Built as a QString directly: this runs for every request logged.
    return clipped(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), MAX_LOGGED_BYTES);
}

QString clip(const QString& text)
{
    // One UTF-16 unit is at most 3 UTF-8 bytes, and a surrogate pair of two units takes 4. So 682
    // units (2046 bytes) or fewer can never need a cut, while 683 might.
    if (text.size() * 3 <= MAX_LOGGED_BYTES) // cannot be longer in UTF-8
        return escape(text);
    return clip(text.toUtf8());
}
}
