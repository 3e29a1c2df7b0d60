/*
 * Keeps one text map per identification in a registry that never drops a store, so a reference
 * from forIdentification stays valid while other identifications are added.
 */
#include "runtime/io/SessionStorage.h"

#include <memory>

namespace tolvan {

SessionStorage& SessionStorage::forIdentification(const std::string& identification)
{
    static std::map<std::string, std::unique_ptr<SessionStorage>> registry;
    auto& slot = registry[identification];
    // The lookup above adds a null slot for a new identification, which is filled here.
    if (!slot)
        slot = std::make_unique<SessionStorage>();
    return *slot;
}

void SessionStorage::setItem(const std::string& key, const std::string& value) { items_[key] = value; }

std::optional<std::string> SessionStorage::getItem(const std::string& key) const
{
    auto it = items_.find(key);
    if (it == items_.end())
        return std::nullopt;
    return it->second;
}

void SessionStorage::removeItem(const std::string& key) { items_.erase(key); }

void SessionStorage::clear() { items_.clear(); }

} // namespace tolvan
