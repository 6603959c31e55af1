#pragma once

#include <QString>

#include <string>

// Identifiers and small text helpers shared by every layer.
class StringUtil
{
public:
    StringUtil() = default;

    // A new record id: 32 lower-case hexadecimal digits.
    static QString createUuid();

    // True for a null string, "" and the one-character "no id" code U+0001.
    static bool isEmpty(QString s);

    // The text between the first `begin` and the next `end` after it
    // (case-sensitive); an empty, non-null string when either is missing.
    static QString sub(const QString& text, const QString& begin, QString end);

    // The leading characters before the first ASCII digit (the whole text
    // when it holds none, "" when it begins with one).
    static QString subBeforeDigit(const QString& text);

    // Removes " \t\n\r\f\v" from both ends, in place.
    static void Trim(std::string& s);

    // Replaces the first occurrence of `from` by `to`; false (and `text`
    // unchanged) when `from` does not occur.
    static bool Replace(std::string& text, const std::string& from, const std::string& to);
};
