/*
 * Keeps the options in one map that is made on first use. The typed getters look the text up
 * through findOptionValue and convert it at each read; lookups answer copies, which stay good
 * after a later set or clear.
 */
#include "base/RuntimeOptions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <strings.h>
#include <unordered_map>

namespace tolvan {
namespace {

std::unordered_map<std::string, std::string>& options()
{
    static std::unordered_map<std::string, std::string> map = [] {
        std::unordered_map<std::string, std::string> made;
        made.max_load_factor(1.0f);
        return made;
    }();
    return map;
}

} // namespace

void RuntimeOptions::set(const std::string& key, const std::string& value) { options()[key] = value; }

void RuntimeOptions::clear() { options().clear(); }

std::optional<std::string> RuntimeOptions::findOptionValue(const std::string& key)
{
    auto found = options().find(key);
    if (found == options().end())
        return std::nullopt;
    return found->second;
}

int64_t RuntimeOptions::leadingInteger(const std::string& value)
{
    const char* text = value.c_str();
    char* end = nullptr;
    errno = 0;
    // strtoll skips leading white space, takes a sign and stops at the first non-digit: "12px"
    // gives 12. A number too large or too small is clamped to the nearest limit of long long.
    long long parsed = strtoll(text, &end, 10);
    if (end == text)
        return 0;
    return int64_t(parsed);
}

int64_t RuntimeOptions::getIntOption(const std::string& key, int64_t defaultValue)
{
    auto value = findOptionValue(key);
    return value ? leadingInteger(*value) : defaultValue;
}

bool RuntimeOptions::isTrueText(const std::string& value)
{
    return strcasecmp(value.c_str(), "YES") == 0 || strcasecmp(value.c_str(), "TRUE") == 0 || value == "1";
}

bool RuntimeOptions::getBoolOption(const std::string& key, bool defaultValue)
{
    auto value = findOptionValue(key);
    // The default stands in for a missing key, not for an odd value: "maybe" is false even when
    // the default is true.
    return value ? isTrueText(*value) : defaultValue;
}

std::map<std::string, std::string> RuntimeOptions::snapshot()
{
    // Copied into an ordered map, so the entries come out sorted by key.
    return {options().begin(), options().end()};
}

} // namespace tolvan
