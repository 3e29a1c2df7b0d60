#pragma once
// JSON text to and from property-list values, the value type the channel classes pass
// around (it is also what notifications carry). RapidJSON stays in the .cpp.

#include "platform/PlistValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

struct JsonReadOptions {
    // Numbers come back as their JSON text ("6.00", "12"), for readers that want the
    // exact decimal the sender wrote.
    bool numbersAsText = false;
};

// The parsed value, or none when the text is not JSON. JSON null reads as a null value.
std::optional<PlistValue> parseJson(std::string_view text, JsonReadOptions options = {});
// Compact text (no white space), or pretty-printed with line breaks and indentation.
// Data values are written as null; dictionaries in key order.
std::string toJson(const PlistValue& value, bool pretty = false);

} // namespace tolvan
