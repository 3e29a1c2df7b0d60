#pragma once
// The build-time values of the application: the analytics ids and the game's entry URL,
// all from the build settings (Settings.plist, or TOLVAN_* environment variables).

#include <string>

namespace tolvan {

class GameConfiguration {
public:
    static std::string analyticsAppID();
    static std::string analyticsAppName();
    static std::string analyticsChannel();
    // "https://<GameHost>/zumira_ps_native/index.html?agent_url=<GameHost>/agent/zumira_ps_ios/agent.json",
    // or the setting GameEntryUrl when one is given (the demo and tests serve over http).
    static std::string gameUrl();
    // The entry URL for a host.
    static std::string gameUrlForHost(const std::string& host);
};

} // namespace tolvan
