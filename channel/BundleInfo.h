#pragma once
// The application bundle's Info.plist ("Info.plist" in the bundle's resources), read afresh
// on each call: it is small and read a few times per request.

#include "platform/PlistValue.h"

#include <optional>
#include <string>

namespace tolvan {

class BundleInfo {
public:
    // The value under `key`, or none when the file or the key is missing.
    static std::optional<PlistValue> value(const std::string& key);
    // A text value; empty when missing or not a text.
    static std::string text(const std::string& key);
};

} // namespace tolvan
