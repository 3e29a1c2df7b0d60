/*
 * Reads the build settings afresh on each call and builds the game's entry address from a host
 * unless a whole one is set.
 */
#include "app/GameConfiguration.h"

#include "platform/BuildSettings.h"

#include <cstdio>

namespace tolvan {

std::string GameConfiguration::analyticsAppID() { return BuildSettings::get("AnalyticsAppId"); }

std::string GameConfiguration::analyticsAppName() { return BuildSettings::get("AnalyticsAppName"); }

std::string GameConfiguration::analyticsChannel() { return BuildSettings::get("AnalyticsChannel"); }

std::string GameConfiguration::gameUrlForHost(const std::string& host)
{
    // The host goes in twice, the second time without a scheme, so it must be bare, such as
    // "h:8443".
    return "https://" + host + "/zumira_ps_native/index.html?agent_url=" + host + "/agent/zumira_ps_ios/agent.json";
}

std::string GameConfiguration::gameUrl()
{
    fprintf(stderr, "PSVersion\n");
    const std::string entry = BuildSettings::get("GameEntryUrl");
    // Taken as it stands: no agent_url is added.
    if (!entry.empty())
        return entry;
    return gameUrlForHost(BuildSettings::get("GameHost"));
}

} // namespace tolvan
