#include "app/util/LogText.h"

namespace LogText
{
namespace
{
bool isControl(ushort c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
}

QString escape(const QString& text)
{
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
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
            break;
        }
    }
    return out;
}
}
