/*
 * Looks a key up in the bundle's property list, value() returning any kind of entry and text()
 * narrowing that to strings.
 */
#include "channel/BundleInfo.h"

#include "platform/AppPaths.h"

namespace tolvan {

std::optional<PlistValue> BundleInfo::value(const std::string& key)
{
    auto info = PlistValue::readFile(AppPaths::resourcesDir() + "/Info.plist");
    if (!info)
        return std::nullopt;
    // Returned as a copy, because found points into info, which ends with this call.
    if (const PlistValue* found = info->find(key))
        return *found;
    return std::nullopt;
}

std::string BundleInfo::text(const std::string& key)
{
    auto found = value(key);
    if (!found || !found->isString())
        return {};
    return *found->string();
}

} // namespace tolvan
