/*
 * Passes each storage call of a script to the local or session store that is current at that
 * moment. The store is looked up anew in every call and no pointer is kept, so a change of store
 * takes effect with the next call.
 */
#include "runtime/io/ScriptStorageFunctions.h"

#include "runtime/io/LocalStorage.h"
#include "runtime/io/SessionStorage.h"

namespace tolvan {
namespace {

// Only a missing text becomes null; a stored empty text stays an empty string, so a script can
// tell the two apart.
JSValueRef textOrNull(JSContextRef context, const std::optional<std::string>& text)
{
    return text ? jsMakeString(context, *text) : JSValueMakeNull(context);
}

} // namespace

void localStorageSetItem(std::string key, std::string value)
{
    if (LocalStorage* storage = currentLocalStorage())
        storage->setItem(key, value);
}

JSValueRef localStorageGetItem(JSContextRef context, std::string key)
{
    LocalStorage* storage = currentLocalStorage();
    // No open store and no such key both arrive as nullopt, and the script sees null for either.
    return textOrNull(context, storage ? storage->getItem(key) : std::nullopt);
}

void localStorageRemoveItem(std::string key)
{
    if (LocalStorage* storage = currentLocalStorage())
        storage->removeItem(key);
}

void localStorageClear()
{
    if (LocalStorage* storage = currentLocalStorage())
        storage->clear();
}

std::string localStorageGetItemKeyList()
{
    LocalStorage* storage = currentLocalStorage();
    // Still a valid JSON array, so a script can parse the answer without a special case.
    return storage ? storage->getItemKeyList() : std::string("[]");
}

void sessionStorageSetItem(std::string key, std::string value)
{
    if (SessionStorage* storage = currentSessionStorage())
        storage->setItem(key, value);
}

JSValueRef sessionStorageGetItem(JSContextRef context, std::string key)
{
    SessionStorage* storage = currentSessionStorage();
    return textOrNull(context, storage ? storage->getItem(key) : std::nullopt);
}

void sessionStorageRemoveItem(std::string key)
{
    if (SessionStorage* storage = currentSessionStorage())
        storage->removeItem(key);
}

void sessionStorageClear()
{
    if (SessionStorage* storage = currentSessionStorage())
        storage->clear();
}

} // namespace tolvan
