#include "platform/Keychain.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/BuildSettings.h"
#include "platform/PlistValue.h"

#include <glib.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <mutex>

namespace tolvan {
namespace {

const SecretSchema* schema()
{
    static const SecretSchema value = {
        "com.tolvan.Keychain",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &value;
}

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
};

// The file and the whole read-modify-write of it are guarded by one lock.
std::mutex& fileMutex()
{
    static std::mutex mutex;
    return mutex;
}

enum class Store { SecretService, File };

// Decided once per process: a Secret Service that answers a lookup serves every item.
Store chooseStore()
{
    if (BuildSettings::get("KeychainStore") == "file")
        return Store::File;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string reason;
    if (!bus || !*bus) {
        // Without a session bus GDBus would try to autolaunch one; do not.
        reason = "no D-Bus session bus";
    } else {
        ErrorHolder holder;
        gchar* found = secret_password_lookup_sync(schema(), nullptr, &holder.error, "service",
                                                   "com.tolvan.probe", "account", "com.tolvan.probe", nullptr);
        if (found)
            secret_password_free(found);
        if (!holder.error)
            return Store::SecretService;
        reason = holder.error->message ? holder.error->message : "no answer";
    }
    g_log("tolvan", G_LOG_LEVEL_WARNING,
          "Keychain: no Secret Service answers (%s); keychain items are kept in a file readable only by this user",
          reason.c_str());
    return Store::File;
}

Store store()
{
    static Store chosen = chooseStore();
    return chosen;
}

PlistValue readFile()
{
    auto stored = PlistValue::readFile(Keychain::fallbackFilePath());
    if (stored && stored->isDict())
        return std::move(*stored);
    return PlistValue(PlistValue::Dict {});
}

bool writeFile(const PlistValue& items)
{
    AppPaths::ensureDirectory(AppPaths::dataHome());
    return AtomicFile::write(Keychain::fallbackFilePath(), items.toXml(), 0600);
}

} // namespace

std::string Keychain::fallbackFilePath() { return AppPaths::dataHome() + "/keychain.plist"; }

bool Keychain::usesFallbackFile() { return store() == Store::File; }

bool Keychain::save(const std::string& service, const std::string& account, const std::string& secret)
{
    if (!g_utf8_validate(secret.data(), gssize(secret.size()), nullptr))
        return false;
    if (store() == Store::SecretService) {
        ErrorHolder holder;
        std::string label = service == account ? service : service + " (" + account + ")";
        gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                     nullptr, &holder.error, "service", service.c_str(), "account",
                                                     account.c_str(), nullptr);
        return stored && !holder.error;
    }
    std::lock_guard lock(fileMutex());
    PlistValue items = readFile();
    items[service][account] = PlistValue(secret);
    return writeFile(items);
}

std::optional<std::string> Keychain::load(const std::string& service, const std::string& account)
{
    if (store() == Store::SecretService) {
        ErrorHolder holder;
        gchar* found = secret_password_lookup_sync(schema(), nullptr, &holder.error, "service", service.c_str(),
                                                   "account", account.c_str(), nullptr);
        if (!found)
            return std::nullopt;
        std::string secret = found;
        secret_password_free(found);
        return secret;
    }
    std::lock_guard lock(fileMutex());
    PlistValue items = readFile();
    const PlistValue* services = items.find(service);
    const PlistValue* item = services ? services->find(account) : nullptr;
    if (!item || !item->isString())
        return std::nullopt;
    return *item->string();
}

bool Keychain::remove(const std::string& service, const std::string& account)
{
    if (store() == Store::SecretService) {
        ErrorHolder holder;
        secret_password_clear_sync(schema(), nullptr, &holder.error, "service", service.c_str(), "account",
                                   account.c_str(), nullptr);
        return !holder.error;
    }
    std::lock_guard lock(fileMutex());
    PlistValue items = readFile();
    PlistValue::Dict* services = items.dict();
    auto it = services->find(service);
    if (it == services->end())
        return true;
    if (PlistValue::Dict* accounts = it->second.dict())
        accounts->erase(account);
    if (!it->second.dict() || it->second.dict()->empty())
        services->erase(it);
    return writeFile(items);
}

} // namespace tolvan
