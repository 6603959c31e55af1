#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

// Reading of the assistant and handbook servers' replies. Nothing here throws:
// a missing key or a value of another JSON type gives the caller's default.
class NJsonUtil
{
public:
    // Parses the whole text as one JSON value (only white space may follow).
    // On success replaces `value` and returns true; otherwise leaves it as it was.
    static bool parse(nlohmann::json& value, const std::string& text);
    static bool parse(nlohmann::json& value, const QString& text);

    // The key's integer (signed or unsigned, kept to its low 32 bits) when
    // `value` is an object holding an integer number there; else `def`.
    static int getFieldInt(const nlohmann::json& value, const char* key, int def);

    // The key's string decoded from UTF-8 when `value` is an object holding a
    // string there; else `def`.
    static QString getFieldQString(const nlohmann::json& value, const char* key, const QString& def);
};
