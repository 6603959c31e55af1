/*
 * Parses JSON without exceptions and reads typed fields of an object, falling back to the caller's
 * default on any mismatch.
 */
#include "app/util/NJsonUtil.h"

#include <cstdint>

bool NJsonUtil::parse(nlohmann::json& value, const std::string& text)
{
    // Passing false turns off exceptions: text that is not valid JSON yields a discarded value
    // instead of throwing.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return false;
    value = std::move(parsed);
    return true;
}

bool NJsonUtil::parse(nlohmann::json& value, const QString& text)
{
    // toStdString gives UTF-8, which the parser expects.
    return parse(value, text.toStdString());
}

int NJsonUtil::getFieldInt(const nlohmann::json& value, const char* key, int def)
{
    if (!value.is_object())
        return def;
    const auto it = value.find(key);
    if (it == value.end())
        return def;
    // is_number_integer is also true for unsigned values, so unsigned is tested first to read
    // large ones without going through int64. Cutting to 32 bits wraps: 4294967295 gives -1.
    // Floats such as 3.0 give def.
    if (it->is_number_unsigned())
        return static_cast<int>(static_cast<std::uint32_t>(it->get<std::uint64_t>()));
    if (it->is_number_integer())
        return static_cast<int>(static_cast<std::uint32_t>(it->get<std::int64_t>()));
    return def;
}

QString NJsonUtil::getFieldQString(const nlohmann::json& value, const char* key, const QString& def)
{
    if (!value.is_object())
        return def;
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string())
        return def;
    // get_ref reads the stored string in place rather than making a std::string copy first.
    return QString::fromStdString(it->get_ref<const std::string&>());
}
