#pragma once
// Keychain items: small secrets (the device UUID, a password, a login token) kept per
// (service, account). They go to the desktop's Secret Service through libsecret. Where no
// Secret Service answers (servers, CI, a session without D-Bus) they go to one file in the
// app's data folder that only the user can read, and the log says so once. The setting
// "KeychainStore" = "file" chooses the file from the start (tests do, to stay out of the
// user's real keyring). Callable from any thread; libsecret stays out of this header.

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
    // True when this process keeps items in the fallback file.
    static bool usesFallbackFile();
};

} // namespace tolvan
