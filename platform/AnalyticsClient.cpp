#include "platform/AnalyticsClient.h"

#include <cstdio>

namespace tolvan {
namespace {

bool startedOnce = false;
AnalyticsStartConfig current;

} // namespace

void AnalyticsClient::start(const AnalyticsStartConfig& config)
{
    if (startedOnce)
        return;
    startedOnce = true;
    current = config;
    fprintf(stderr, "analytics: started (vendor %d, app id %s, channel \"%s\")\n", config.vendorCode,
            config.appId.empty() ? "unset: events are only logged" : "set", config.channel.c_str());
}

bool AnalyticsClient::started() { return startedOnce; }

void AnalyticsClient::recordEvent(const std::string& name, const std::string& detail)
{
    // No service is configured in this build: the event is only logged.
    fprintf(stderr, "analytics: %s %s\n", name.c_str(), detail.c_str());
}

void AnalyticsClient::resetForTesting()
{
    startedOnce = false;
    current = {};
}

} // namespace tolvan
