#pragma once
// The process-wide option map of the runtime: UTF-8 keys and values set by the host before
// start, read by the runtime and by scripts. A boolean option is true for "YES" or "TRUE"
// in any case, or exactly "1"; an integer option is the value's leading decimal integer.
// Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tolvan {

class RuntimeOptions {
public:
    static void set(const std::string& key, const std::string& value);
    static void clear();

    // The stored value, or none when the key is absent.
    static std::optional<std::string> findOptionValue(const std::string& key);
    // The leading decimal integer (0 when there is none); `defaultValue` when absent.
    static int64_t getIntOption(const std::string& key, int64_t defaultValue);
    // `defaultValue` when absent; else true for "YES"/"TRUE" in any case, or "1".
    static bool getBoolOption(const std::string& key, bool defaultValue);

    static bool isTrueText(const std::string& value);
    static int64_t leadingInteger(const std::string& value);
    static std::map<std::string, std::string> snapshot();
};

} // namespace tolvan
