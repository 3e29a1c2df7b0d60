#pragma once
// The analytics client: a closed third-party piece on the original platform, here a small
// layer with the calls its callers make. Without an app id it only logs what it is told.

#include <string>

namespace tolvan {

struct AnalyticsStartConfig {
    int vendorCode = 0;
    std::string appId;
    std::string appName;
    std::string channel;
    bool debugLog = false;
    bool encryptLogs = true;
    bool gameMode = true;
};

class AnalyticsClient {
public:
    // Starts the client once per process; later calls are ignored.
    static void start(const AnalyticsStartConfig& config);
    static bool started();
    static void recordEvent(const std::string& name, const std::string& detail);

    static void resetForTesting();
};

} // namespace tolvan
