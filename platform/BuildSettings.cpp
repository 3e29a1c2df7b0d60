#include "platform/BuildSettings.h"

#include "platform/AppPaths.h"
#include "platform/PlistValue.h"

#include <cctype>
#include <cstdlib>

namespace tolvan {
namespace {

// Read on every call: tests move the resources folder and the environment freely, and the
// settings are read a handful of times per run.
const PlistValue* fileValue(const std::string& key, PlistValue& holder)
{
    auto file = PlistValue::readFile(AppPaths::resourcesDir() + "/Settings.plist");
    if (!file)
        return nullptr;
    holder = std::move(*file);
    return holder.find(key);
}

} // namespace

std::string BuildSettings::environmentName(const std::string& key)
{
    std::string name = "TOLVAN_";
    for (size_t i = 0; i < key.size(); ++i) {
        unsigned char c = key[i];
        bool boundary = i > 0 && std::isupper(c)
            && (std::islower(static_cast<unsigned char>(key[i - 1]))
                || (i + 1 < key.size() && std::islower(static_cast<unsigned char>(key[i + 1]))
                    && std::isupper(static_cast<unsigned char>(key[i - 1]))));
        if (boundary)
            name += '_';
        name += std::isalnum(c) ? char(std::toupper(c)) : '_';
    }
    return name;
}

std::string BuildSettings::get(const std::string& key, const std::string& fallback)
{
    if (const char* value = std::getenv(environmentName(key).c_str()))
        return value;
    PlistValue holder;
    if (const PlistValue* value = fileValue(key, holder))
        return value->toString(fallback);
    return fallback;
}

bool BuildSettings::has(const std::string& key)
{
    if (std::getenv(environmentName(key).c_str()))
        return true;
    PlistValue holder;
    return fileValue(key, holder) != nullptr;
}

} // namespace tolvan
