/*
 * Keeps request parameters as a vector of pairs searched from the front, since the order of
 * insertion has to survive. The setters differ in what they make of a null value before they reach
 * store or erase; store keeps each key unique, which lets find stop at the first match.
 */
#include "platformsdk/core/NBParameters.h"

#include <algorithm>

namespace tolvan {

void NBParameters::store(std::string_view key, PlistValue value)
{
    for (auto& entry : entries_) {
        if (entry.first == key) {
            // The key keeps its old position: setting a, b and then a again leaves the order a, b.
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::string(key), std::move(value));
}

void NBParameters::erase(std::string_view key)
{
    std::erase_if(entries_, [&](const Entry& entry) { return entry.first == key; });
}

void NBParameters::set(std::string_view key, const PlistValue& value)
{
    // A key that is erased and set again later moves to the end.
    if (value.isNull())
        erase(key);
    else
        store(key, value);
}

void NBParameters::set(std::string_view key, const std::optional<std::string>& value)
{
    if (value)
        store(key, PlistValue(*value));
    else
        erase(key);
}

void NBParameters::setObjectForField(std::string_view key, const PlistValue& value)
{
    store(key, value.isNull() ? PlistValue("") : value);
}

void NBParameters::setObjectForFKField(std::string_view key, const PlistValue& value)
{
    // Stored as it is: a null value here is the JSON null.
    store(key, value);
}

void NBParameters::setObjectForTMField(std::string_view key, const PlistValue& value)
{
    store(key, value.isNull() ? PlistValue(0) : value);
}

void NBParameters::setObjectForOPField(std::string_view key, const PlistValue& value) { set(key, value); }

// The pointer goes into the vector, so it holds only until the next set or erase.
const PlistValue* NBParameters::find(std::string_view key) const
{
    for (const auto& entry : entries_)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

std::vector<std::string> NBParameters::keys() const
{
    std::vector<std::string> out;
    for (const auto& entry : entries_)
        out.push_back(entry.first);
    return out;
}

} // namespace tolvan
