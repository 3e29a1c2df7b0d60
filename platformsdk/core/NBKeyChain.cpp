/*
 * Stores one text per name through Keychain, building the service and account pair in one place so
 * that saving, loading and deleting address the same item.
 */
#include "platformsdk/core/NBKeyChain.h"

#include "platform/Keychain.h"

namespace tolvan {

NBKeychainQuery NBKeyChain::getKeychainQuery(const std::string& name) { return {name, name}; }

void NBKeyChain::save(const std::string& name, const std::optional<std::string>& data)
{
    NBKeychainQuery query = getKeychainQuery(name);
    // The old item goes first in both cases, so an absent text ends as a deletion.
    Keychain::remove(query.service, query.account);
    if (data)
        Keychain::save(query.service, query.account, *data);
}

std::optional<std::string> NBKeyChain::load(const std::string& name)
{
    NBKeychainQuery query = getKeychainQuery(name);
    return Keychain::load(query.service, query.account);
}

void NBKeyChain::deleteKeyData(const std::string& name)
{
    NBKeychainQuery query = getKeychainQuery(name);
    Keychain::remove(query.service, query.account);
}

} // namespace tolvan
