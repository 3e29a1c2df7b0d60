#pragma once
// The platform service's wire codec. A request travels as JSON, Base64 in lines of 64
// characters, each character shifted by an entry of a 64-character table and written as a
// decimal number, the numbers joined by "_" inside "x" and "y", all of it gzip-compressed.
// Replies come back the same way (without line breaks in their Base64). The table is the
// setting "PlatformWireTable", shared with the service: 64 printable ASCII characters.

#include "platform/PlistValue.h"
#include "platformsdk/core/NBParameters.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvan {

class DecodeGzipBase64 {
public:
    // The request body; nothing when the parameters do not serialise or the table is unusable.
    static std::optional<std::string> codingJSON(const NBParameters& parameters);
    // The decoded JSON object or array; null when the reply does not decode.
    static PlistValue decodingJSON(std::string_view bytes);

    // The shift table, one text of one character per entry; empty when the setting is not
    // 64 printable ASCII characters.
    static std::vector<std::string> getArray();
    // The UTF-16 code units of a UTF-8 text, one per entry.
    static std::vector<char16_t> getArrayFromStr(std::string_view text);

    // The JSON text of the parameters (compact, UTF-8), as the codec serialises them.
    static std::optional<std::string> jsonText(const NBParameters& parameters, std::string* error = nullptr);
};

} // namespace tolvan
