#pragma once
// The build settings: deployment values such as the game's entry URL, the channel app id and
// secret key, and the service hosts. They come from one property list in the bundle's
// resources, "Settings.plist"; each key can be overridden by an environment variable named
// TOLVAN_ and the key in upper snake case (ChannelSecretKey: TOLVAN_CHANNEL_SECRET_KEY).
// Secrets among them are never logged.

#include <string>

namespace tolvan {

class BuildSettings {
public:
    // The value of `key`, or `fallback` when neither the environment nor the file has it.
    static std::string get(const std::string& key, const std::string& fallback = {});
    static bool has(const std::string& key);
    // The environment variable that overrides `key`.
    static std::string environmentName(const std::string& key);
};

} // namespace tolvan
