#pragma once
// Reading the loosely typed values of service replies the way the SDK always has: a status
// may come as a number or as text, a flag as 1, "1" or "Y", and a missing key reads as
// nothing (0, false).

#include "platform/PlistValue.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvan {

class NBValue {
public:
    // The value under `key` of a dictionary; null when the key is missing or `dic` is not one.
    static PlistValue get(const PlistValue& dic, std::string_view key);
    // Numbers as they are (reals cut toward zero); text by its leading decimal number after
    // white space and an optional sign, saturating; everything else 0.
    static int64_t integerValue(const PlistValue& value);
    // Numbers: non-zero. Text: after white space, a sign and leading zeros, one of 1-9, Y, y,
    // T, t. Everything else false.
    static bool boolValue(const PlistValue& value);
    // The value as text: text as it is, numbers in decimal, anything else empty.
    static std::string textValue(const PlistValue& value);
    // The leading decimal number of a text, as above.
    static int64_t leadingInteger(std::string_view text);
};

} // namespace tolvan
