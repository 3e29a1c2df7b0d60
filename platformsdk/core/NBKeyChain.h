#pragma once
// The SDK's keychain helper: one item per name (service and account are both the name),
// holding one text. Failures are silent: a failed save leaves no item, a failed load gives
// nothing.

#include <optional>
#include <string>

namespace tolvan {

struct NBKeychainQuery {
    std::string service;
    std::string account;
};

class NBKeyChain {
public:
    static NBKeychainQuery getKeychainQuery(const std::string& name);
    // Replaces the item; saving nothing deletes it.
    static void save(const std::string& name, const std::optional<std::string>& data);
    static std::optional<std::string> load(const std::string& name);
    static void deleteKeyData(const std::string& name);
};

} // namespace tolvan
