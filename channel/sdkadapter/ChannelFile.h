#pragma once
// The channel file "zendroChannel.cfg" in the bundle's resources, shared with the aggregator:
// a property-list dictionary, either plain or encrypted with the channel file key. Read afresh
// on every call.

#include "platform/PlistValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class ChannelFile {
public:
    static constexpr const char* kFileName = "zendroChannel.cfg";
    // The setting that holds the channel file's key text, shared with the aggregator (9
    // lowercase letters).
    static constexpr const char* kKeySetting = "ChannelFileKey";

    // The file's dictionary; empty when there is no file or it cannot be read (logged).
    static PlistValue::Dict read();
    static PlistValue::Dict readPath(const std::string& path);

    // Single DES, ECB, PKCS#7 padding, under the key derived from `keyText` (see the source).
    // None on any cipher failure.
    static std::optional<std::string> decrypt(std::string_view data, std::string_view keyText);
    static std::optional<std::string> encrypt(std::string_view data, std::string_view keyText);
};

} // namespace tolvan
