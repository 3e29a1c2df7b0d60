#pragma once
// JSON of the SDK's channels, read into and written from property-list values (RapidJSON
// stays inside). Only an object or an array is accepted as a whole text, as the service
// always answers one.

#include "platform/PlistValue.h"
#include "platformsdk/core/NBParameters.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class NBJson {
public:
    // Null on a parse error, invalid UTF-8 or a text that is not an object or array.
    static PlistValue parse(std::string_view text, std::string* error = nullptr);
    // Compact UTF-8 JSON of the parameters in their order; nothing for a value JSON cannot
    // hold (data, a non-finite number, text that is not UTF-8).
    static std::optional<std::string> write(const NBParameters& parameters, std::string* error = nullptr);
};

} // namespace tolvan
