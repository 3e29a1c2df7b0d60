#include "runtime/io/LocalStorage.h"

#include "platform/UserDefaults.h"
#include "runtime/io/SessionStorage.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>

namespace tolvan {
namespace {

struct CurrentStores {
    std::unique_ptr<LocalStorage> local;
    SessionStorage* session = nullptr;
};

CurrentStores& current()
{
    static CurrentStores stores;
    return stores;
}

} // namespace

LocalStorage::LocalStorage(const std::string& identification) : suite_(UserDefaults::suite(identification)) {}

LocalStorage::~LocalStorage() = default;

void LocalStorage::setItem(const std::string& key, const std::string& value)
{
    // Property-list strings end at a NUL; a value holding one is kept as data instead, so
    // that it reads back whole.
    if (value.find('\0') != std::string::npos)
        suite_->set(key, PlistValue(PlistValue::Data(value.begin(), value.end())));
    else
        suite_->set(key, PlistValue(value));
}

std::optional<std::string> LocalStorage::getItem(const std::string& key) const
{
    PlistValue value = suite_->object(key);
    if (const std::string* text = value.string())
        return *text;
    if (const PlistValue::Data* bytes = value.data())
        return std::string(bytes->begin(), bytes->end());
    return std::nullopt;
}

void LocalStorage::removeItem(const std::string& key) { suite_->remove(key); }

void LocalStorage::clear()
{
    for (const std::string& key : suite_->keys())
        suite_->remove(key);
}

std::string LocalStorage::getItemKeyList() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const std::string& key : suite_->keys())
        writer.String(key.c_str(), rapidjson::SizeType(key.size()));
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string storageIdentification(const std::string& entryUrl, bool miniGameMode, const std::string& identificationOption)
{
    if (miniGameMode)
        return identificationOption;
    size_t start = entryUrl.find("//");
    if (start == std::string::npos)
        return {};
    start += 2;
    size_t end = entryUrl.find_first_of("/?#", start);
    std::string authority = entryUrl.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    for (char& c : authority)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return authority;
}

void openLocalStorage(const std::string& entryUrl, bool miniGameMode, const std::string& identificationOption)
{
    const std::string identification = storageIdentification(entryUrl, miniGameMode, identificationOption);
    CurrentStores& stores = current();
    stores.session = &SessionStorage::forIdentification(identification);
    stores.local = std::make_unique<LocalStorage>(identification);
}

void closeLocalStorage()
{
    current().session = nullptr;
    current().local.reset();
}

LocalStorage* currentLocalStorage() { return current().local.get(); }

SessionStorage* currentSessionStorage() { return current().session; }

} // namespace tolvan
