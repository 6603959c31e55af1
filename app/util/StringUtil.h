#pragma once

#include <QString>

// Identifiers and small text helpers shared by every layer.
class StringUtil
{
public:
    StringUtil() = default;

    // A new record id: 32 lower-case hexadecimal digits.
    static QString createUuid();

    // True for a null string, "" and the one-character "no id" code U+0001.
    static bool isEmpty(QString s);
};
