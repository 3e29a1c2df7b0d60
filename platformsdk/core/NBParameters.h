#pragma once
// The parameters of one service request: short keys with JSON values, kept in the order in
// which the request sets them, which is the order they travel in. Setting a key again
// replaces its value in place.

#include "platform/PlistValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvan {

class NBParameters {
public:
    using Entry = std::pair<std::string, PlistValue>;

    // A null `value` stands for an absent one and leaves the key out (removing an earlier value).
    void set(std::string_view key, const PlistValue& value);
    void set(std::string_view key, const std::optional<std::string>& value);
    void set(std::string_view key, const std::string& value) { set(key, PlistValue(value)); }
    void set(std::string_view key, const char* value) { set(key, PlistValue(value)); }

    // Where a value is absent, these store the empty text, the JSON null, the number 0 or
    // nothing (the key left out).
    void setObjectForField(std::string_view key, const PlistValue& value);
    void setObjectForFKField(std::string_view key, const PlistValue& value);
    void setObjectForTMField(std::string_view key, const PlistValue& value);
    void setObjectForOPField(std::string_view key, const PlistValue& value);

    const std::vector<Entry>& entries() const { return entries_; }
    // Null when the key is not set.
    const PlistValue* find(std::string_view key) const;
    std::vector<std::string> keys() const;
    bool empty() const { return entries_.empty(); }

private:
    void store(std::string_view key, PlistValue value);
    void erase(std::string_view key);

    std::vector<Entry> entries_;
};

} // namespace tolvan
