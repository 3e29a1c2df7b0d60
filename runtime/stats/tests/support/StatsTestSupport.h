#pragma once
// Fixtures of the statistics tests: a fresh key pair made with the openssl command line, the
// reference cache cipher of tools/statsserver, and environment variables set for a test.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvan::test {

inline constexpr const char* statsCacheKey = "kqzfwmbtrhyxdjvpslcuoaegni";

// A private key and a self-signed DER certificate of its public key, in `folder`.
struct StatsKeyPair {
    // `keyOption` as openssl req -newkey takes it ("rsa:1024", "ec:...").
    StatsKeyPair(const std::string& folder, const std::string& keyOption = "rsa:1024");
    std::string keyPath;
    std::string certificate;
    std::string certificateHex() const;
};

// Runs tools/statsserver/cache_cipher.py once over all `arguments`: one output line for
// each, or nothing when it failed.
std::vector<std::string> referenceCipher(const std::string& action, const std::string& keyText,
                                         const std::vector<std::string>& arguments);

std::string toHex(const std::string& bytes);

// Sets variables for its life and restores them afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    void set(const std::string& name, const std::string& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace tolvan::test
