/*
 * Stores, finds and removes secrets through one of two back ends: the Secret Service, reached
 * through a table of three functions, or a plist file. Each public call that touches an item takes
 * the lock in State, asks store() which back end this process uses, and then goes to the function
 * table or to the file helpers. In Secret Service mode the file still matters: save falls back to
 * it, load reads it first and remove cleans both. The helpers take no lock themselves, so they
 * rely on the caller holding it.
 */
#include "platform/Keychain.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/BuildSettings.h"
#include "platform/PlistValue.h"

#include <glib.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace tolvan {
namespace {

// The attribute names here must match the name and value pairs that the lookup, store and clear
// calls pass, and each of those lists ends with nullptr.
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

// Frees the GError on every way out of a call. An error without a message still gives non-empty
// text, because the callers read empty text as success.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    // Empty when there was no error.
    std::string text() const { return error ? (error->message ? error->message : "no answer") : ""; }
};

// The desktop's Secret Service through libsecret.
Keychain::SecretService libsecretService()
{
    Keychain::SecretService service;
    service.lookup = [](const std::string& name, const std::string& account, std::string& error) {
        ErrorHolder holder;
        gchar* found = secret_password_lookup_sync(schema(), nullptr, &holder.error, "service", name.c_str(),
                                                   "account", account.c_str(), nullptr);
        // A missing item leaves the error empty and gives no secret, so callers can tell "not
        // there" from "did not answer".
        error = holder.text();
        std::optional<std::string> secret;
        if (found) {
            // The text is copied before libsecret's own buffer is wiped and released by its
            // matching free function.
            secret = std::string(found);
            secret_password_free(found);
        }
        return secret;
    };
    service.store = [](const std::string& name, const std::string& account, const std::string& secret,
                       std::string& error) {
        ErrorHolder holder;
        // The label is what a keyring viewer shows: service "app" with account "app" gives "app",
        // with account "bob" it gives "app (bob)".
        std::string label = name == account ? name : name + " (" + account + ")";
        gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                     nullptr, &holder.error, "service", name.c_str(), "account",
                                                     account.c_str(), nullptr);
        error = holder.text();
        // A failure without a GError still needs a text, since save puts it in the log.
        if (!stored && error.empty())
            error = "not stored";
        return stored && error.empty();
    };
    service.clear = [](const std::string& name, const std::string& account, std::string& error) {
        ErrorHolder holder;
        // The result of the call is ignored because it is also false when nothing matched; only an
        // error counts as failure, so clearing an absent item succeeds.
        secret_password_clear_sync(schema(), nullptr, &holder.error, "service", name.c_str(), "account",
                                   account.c_str(), nullptr);
        error = holder.text();
        return error.empty();
    };
    return service;
}

enum class Store { SecretService, File };

// The store, chosen once per process (again after a test puts another service in place).
// The file and the whole read-modify-write of it are guarded by the same lock.
struct State {
    std::mutex mutex;
    std::optional<Keychain::SecretService> testService;
    // Empty until the first call that needs a store, and again after the test service changes.
    std::optional<Store> chosen;
    // Keeps the warning about refused saves to one per chosen store.
    bool refusalLogged = false;
};

State& state()
{
    static State* s = new State; // never freed: callable from any thread until the end
    return *s;
}

// Call with the lock held and use the reference only under it: replacing the test service changes
// the object behind it.
const Keychain::SecretService& secretService(State& s)
{
    static const Keychain::SecretService real = libsecretService();
    return s.testService ? *s.testService : real;
}

// A Secret Service that answers a lookup serves the items; one that refuses a save later
// hands that item to the file.
Store chooseStore(State& s)
{
    if (BuildSettings::get("KeychainStore") == "file")
        return Store::File;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string reason;
    if (!s.testService && (!bus || !*bus)) {
        // Without a session bus GDBus would try to autolaunch one; do not.
        reason = "no D-Bus session bus";
    } else {
        // Only the error text of this probe matters. An item that does not exist leaves it empty,
        // which counts as an answer.
        secretService(s).lookup("com.tolvan.probe", "com.tolvan.probe", reason);
        if (reason.empty())
            return Store::SecretService;
    }
    g_log("tolvan", G_LOG_LEVEL_WARNING,
          "Keychain: no Secret Service answers (%s); keychain items are kept in a file readable only by this user",
          reason.c_str());
    return Store::File;
}

// Call with the lock held. The first call may block on the probe; later ones return the remembered
// choice, even if the service has stopped answering since.
Store store(State& s)
{
    if (!s.chosen)
        s.chosen = chooseStore(s);
    return *s.chosen;
}

// A file that is missing, cannot be read or has no dictionary at its root gives an empty
// dictionary, so callers can search it or add to it without a check.
PlistValue readFile()
{
    auto stored = PlistValue::readFile(Keychain::fallbackFilePath());
    if (stored && stored->isDict())
        return std::move(*stored);
    return PlistValue(PlistValue::Dict {});
}

bool writeFile(const PlistValue& items)
{
    // On a first run the data folder may not exist yet. Mode 0600 lets only the owner read and
    // write the file.
    AppPaths::ensureDirectory(AppPaths::dataHome());
    return AtomicFile::write(Keychain::fallbackFilePath(), items.toXml(), 0600);
}

bool fileExists()
{
    // The overload with an error code does not throw; a path that cannot be checked counts as
    // absent.
    std::error_code error;
    return std::filesystem::exists(Keychain::fallbackFilePath(), error);
}

// The file nests two dictionaries, service and then account, with the secret as a string; any
// other shape counts as no item.
std::optional<std::string> fileLoad(const std::string& service, const std::string& account)
{
    PlistValue items = readFile();
    const PlistValue* services = items.find(service);
    const PlistValue* item = services ? services->find(account) : nullptr;
    if (!item || !item->isString())
        return std::nullopt;
    return *item->string();
}

// Reads the whole file, replaces one entry and writes everything back, so two saves running at
// once without the lock could lose one of the items.
bool fileSave(const std::string& service, const std::string& account, const std::string& secret)
{
    PlistValue items = readFile();
    items[service][account] = PlistValue(secret);
    return writeFile(items);
}

bool fileRemove(const std::string& service, const std::string& account)
{
    PlistValue items = readFile();
    PlistValue::Dict* services = items.dict();
    auto it = services->find(service);
    if (it == services->end())
        return true;
    if (PlistValue::Dict* accounts = it->second.dict())
        accounts->erase(account);
    // Drops a service once its last account is gone. With accounts "a" and "b", removing "a" keeps
    // the service and removing "b" then erases it; an entry that is no dictionary goes too.
    if (!it->second.dict() || it->second.dict()->empty())
        services->erase(it);
    return writeFile(items);
}

} // namespace

std::string Keychain::fallbackFilePath() { return AppPaths::dataHome() + "/keychain.plist"; }

// Makes the choice of store if no call has made it yet, so it can block on the probe.
bool Keychain::usesFallbackFile()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return store(s) == Store::File;
}

void Keychain::setSecretServiceForTesting(std::optional<SecretService> service)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.testService = std::move(service);
    s.chosen.reset();
    s.refusalLogged = false;
}

bool Keychain::save(const std::string& service, const std::string& account, const std::string& secret)
{
    // With an explicit length the check also rejects embedded NUL bytes, which would cut the
    // secret short where it is passed on as a C string.
    if (!g_utf8_validate(secret.data(), gssize(secret.size()), nullptr))
        return false;
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (store(s) == Store::SecretService) {
        std::string error;
        if (secretService(s).store(service, account, secret, error)) {
            // An older copy the service once refused would shadow this one.
            return !fileExists() || fileRemove(service, account);
        }
        if (!s.refusalLogged) {
            s.refusalLogged = true;
            g_log("tolvan", G_LOG_LEVEL_WARNING,
                  "Keychain: the Secret Service refuses to save (%s); the items it refuses are kept in a file "
                  "readable only by this user",
                  error.c_str());
        }
    }
    // Reached in file mode and after a refusal. A refusal does not change the chosen store, so the
    // next save tries the service again.
    return fileSave(service, account, secret);
}

std::optional<std::string> Keychain::load(const std::string& service, const std::string& account)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (store(s) == Store::SecretService) {
        // What the file holds is what the service refused: it is the newer copy.
        if (fileExists()) {
            if (auto saved = fileLoad(service, account))
                return saved;
        }
        std::string error;
        return secretService(s).lookup(service, account, error);
    }
    return fileLoad(service, account);
}

bool Keychain::remove(const std::string& service, const std::string& account)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (store(s) == Store::SecretService) {
        std::string error;
        bool cleared = secretService(s).clear(service, account, error);
        // The file is handled before `cleared` is looked at, so its copy is removed even when the
        // service failed; true needs both to succeed.
        return (!fileExists() || fileRemove(service, account)) && cleared;
    }
    return fileRemove(service, account);
}

} // namespace tolvan
