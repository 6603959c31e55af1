/*
 * Small string helpers. The Qt helpers make ids and cut pieces out of QStrings, and return an
 * empty non-null string rather than a null one when nothing is found. The std::string helpers edit
 * their argument in place.
 */
#include "app/util/StringUtil.h"

#include <QRegularExpression>
#include <QUuid>

QString StringUtil::createUuid()
{
    // QUuid::toString gives 38 characters: braces, 32 hex digits and four dashes. Removing the
    // dashes and braces leaves the 32 digits.
    QString id = QUuid::createUuid().toString();
    id.remove(QLatin1Char('-'));
    id.remove(QLatin1Char('{'));
    id.remove(QLatin1Char('}'));
    return id;
}

bool StringUtil::isEmpty(QString s)
{
    return s.isNull() || s.isEmpty() || s == QString(QChar(0x0001));
}

QString StringUtil::sub(const QString& text, const QString& begin, QString end)
{
    const QString none = QLatin1String("");
    // The search for `end` begins after the whole of `begin`, so the same marker works on both
    // sides. For example, sub("x|y|z", "|", "|"): found=1, start=2, stop=3, result "y".
    const int found = text.indexOf(begin, 0, Qt::CaseSensitive);
    if (found < 0)
        return none;
    const int start = found + begin.size();
    const int stop = text.indexOf(end, start, Qt::CaseSensitive);
    if (stop < 0)
        return none;
    const QString cut = text.mid(start, stop - start);
    return cut.isNull() ? none : cut;
}

QString StringUtil::subBeforeDigit(const QString& text)
{
    // The pattern can match zero characters, so "12ab" yields an empty capture. "abc12" yields
    // "abc".
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^[^0-9]*")).match(text);
    if (!match.hasMatch())
        return QString();
    const QString lead = match.captured(0);
    return lead.isNull() ? QLatin1String("") : lead;
}

void StringUtil::Trim(std::string& s)
{
    static const char* const blanks = " \t\n\r\f\v";
    if (s.empty())
        return;
    s.erase(0, s.find_first_not_of(blanks)); // npos: only blanks, all erased
    // After the leading erase the string is empty or begins with a non-blank, so npos here only
    // means it is empty.
    const std::string::size_type last = s.find_last_not_of(blanks);
    if (last != std::string::npos)
        s.erase(last + 1);
}

bool StringUtil::Replace(std::string& text, const std::string& from, const std::string& to)
{
    // Only the first occurrence is replaced. Replace("aXbX", "X", "-") gives "a-bX".
    const std::string::size_type at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.length(), to);
    return true;
}
