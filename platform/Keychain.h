#pragma once
// Keychain items: small secrets (the device UUID, a password, a login token) kept per
// (service, account). They go to the desktop's Secret Service through libsecret. Where no
// Secret Service answers (servers, CI, a session without D-Bus) they go to one file in the
// app's data folder that only the user can read, and the log says so once. A Secret Service
// that answers lookups but refuses to save sends the items it refuses to the same file (said
// once in the log too); loads look there first, so nothing saved is lost. The setting
// "KeychainStore" = "file" chooses the file from the start (tests do, to stay out of the
// user's real keyring). Callable from any thread; libsecret stays out of this header.

#include <functional>
#include <optional>
#include <string>

namespace tolvan {

class Keychain {
public:
    // Replaces any item of (service, account). `secret` must be UTF-8 text.
    static bool save(const std::string& service, const std::string& account, const std::string& secret);
    // Nothing when there is no item or the store cannot be read.
    static std::optional<std::string> load(const std::string& service, const std::string& account);
    // True when no item is left (also when there was none).
    static bool remove(const std::string& service, const std::string& account);

    // The fallback file (in the current data home).
    static std::string fallbackFilePath();
    // True when this process keeps every item in the fallback file.
    static bool usesFallbackFile();

    // The Secret Service as the keychain calls it: each call answers false (lookup: none)
    // and sets `error` when the service refuses.
    struct SecretService {
        std::function<std::optional<std::string>(const std::string& service, const std::string& account,
                                                 std::string& error)> lookup;
        std::function<bool(const std::string& service, const std::string& account, const std::string& secret,
                            std::string& error)> store;
        std::function<bool(const std::string& service, const std::string& account, std::string& error)> clear;
    };
    // Puts a stand-in in place of the desktop's service (none: the real one again) and lets
    // the next call choose the store afresh (tests).
    static void setSecretServiceForTesting(std::optional<SecretService> service);
};

} // namespace tolvan
