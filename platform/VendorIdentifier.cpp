/*
 * Returns the stored identifier when it is a valid UUID, and otherwise makes a random one and
 * stores it in the standard defaults.
 */
#include "platform/VendorIdentifier.h"

#include "platform/UserDefaults.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace tolvan {
namespace {

constexpr const char* kVendorIdentifierKey = "TolvanIdentifierForVendor";

bool isUuidText(const std::string& text)
{
    // GLib reads only up to the first NUL, so the size check rejects text that carries more after
    // it.
    return text.size() == 36 && g_uuid_string_is_valid(text.c_str());
}

} // namespace

std::string VendorIdentifier::uuidString()
{
    static std::mutex mutex;
    // Held from the read to the store, so that two first callers get the same UUID.
    std::lock_guard lock(mutex);
    UserDefaults& defaults = UserDefaults::standard();
    std::string stored = defaults.string(kVendorIdentifierKey);
    if (isUuidText(stored))
        return stored;
    gchar* made = g_uuid_string_random();
    std::string uuid = made ? made : "";
    g_free(made);
    std::transform(uuid.begin(), uuid.end(), uuid.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    defaults.set(kVendorIdentifierKey, PlistValue(uuid));
    return uuid;
}

} // namespace tolvan
