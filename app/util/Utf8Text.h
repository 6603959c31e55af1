#pragma once

#include <cstddef>
#include <string_view>

// Plain C++ (no Qt): also built alone with the request parser's fuzzer.
namespace Utf8Text
{
// The longest prefix of UTF-8 `text` of at most `maxBytes` bytes that does
// not split a character.
inline std::string_view prefix(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    // Step back over continuation bytes so that the sequence the cut would
    // split is left out whole (a sequence has at most three of them).
    while (cut > 0 && maxBytes - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}
}
