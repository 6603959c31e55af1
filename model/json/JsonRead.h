#pragma once

#include <QJsonObject>
#include <QString>

// Lenient reading of the extension's JSON: a value of the wrong JSON type
// counts as missing, and nothing is ever converted between types.
namespace JsonRead
{
// The JSON string under `key`; a null string when the key is missing or
// holds another JSON type (a number or boolean is not converted).
QString string(const QJsonObject& json, const QString& key);

// True only for the JSON literal true ("true" and 1 give false).
bool boolean(const QJsonObject& json, const QString& key);

// The JSON number under `key` when it is integral and fits an int; 0 for
// anything else (fractions, numeric strings, out-of-range numbers).
int integer(const QJsonObject& json, const QString& key);

// Whether the key holds a value other than null (a missing key counts as null).
bool present(const QJsonObject& json, const QString& key);
}
