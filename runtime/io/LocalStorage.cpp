#include "runtime/io/LocalStorage.h"

#include "base/FrameTasks.h"
#include "platform/UserDefaults.h"
#include "runtime/io/SessionStorage.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>

namespace tolvan {
namespace {

// One queued write of a suite: it writes when the frame queue is done with it, whether the
// task ran or the queue dropped it (stopping, or not running at all: then at once).
struct QueuedWrite {
    std::shared_ptr<UserDefaults> suite;
    std::shared_ptr<bool> queued;
    ~QueuedWrite()
    {
        *queued = false;
        suite->synchronize();
    }
};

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

LocalStorage::LocalStorage(const std::string& identification)
    : suite_(UserDefaults::suite(identification)), writeQueued_(std::make_shared<bool>(false))
{
}

LocalStorage::~LocalStorage() { flush(); }

void LocalStorage::flush() { suite_->synchronize(); }

void LocalStorage::scheduleWrite()
{
    if (*writeQueued_)
        return;
    *writeQueued_ = true;
    // A game that saves key by key in one frame writes the file once, after the frame's
    // scripts; the queued write holds the suite, so it lands even after the store closed.
    auto write = std::make_shared<QueuedWrite>(suite_, writeQueued_);
    postFrameTask([write] {});
}

void LocalStorage::setItem(const std::string& key, const std::string& value)
{
    // Property-list strings end at a NUL; a value holding one is kept as data instead, so
    // that it reads back whole.
    if (value.find('\0') != std::string::npos)
        suite_->set(key, PlistValue(PlistValue::Data(value.begin(), value.end())), UserDefaults::Write::Later);
    else
        suite_->set(key, PlistValue(value), UserDefaults::Write::Later);
    scheduleWrite();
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

void LocalStorage::removeItem(const std::string& key)
{
    suite_->remove(key, UserDefaults::Write::Later);
    scheduleWrite();
}

void LocalStorage::clear()
{
    suite_->clear(UserDefaults::Write::Later);
    scheduleWrite();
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

void flushLocalStorage()
{
    if (LocalStorage* storage = current().local.get())
        storage->flush();
}

LocalStorage* currentLocalStorage() { return current().local.get(); }

SessionStorage* currentSessionStorage() { return current().session; }

} // namespace tolvan
