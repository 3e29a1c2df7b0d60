#pragma once
// The runtime statistics reporter. Once per process, when the embedding application asks, it
// tells the statistics service which device and application run the runtime and how long
// the previous run lasted: the report is built at start (the previous run's times come from
// the cache file), RSA-encrypted under the certificate setting and posted two minutes later,
// through the HTTP-DNS resolver's address when the host cannot be reached. Meanwhile the
// cache file is rewritten every minute, so the next run learns when this one ended.
// Main thread only; nothing in the runtime starts it.

#include "platform/HttpClient.h"
#include "platform/MainThread.h"
#include "runtime/stats/GameDataCache.h"
#include "runtime/stats/StatisticsSettings.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvan {

class VersionController {
public:
    struct Timing {
        std::chrono::milliseconds sendDelay {std::chrono::seconds(120)};
        std::chrono::milliseconds cacheInterval {std::chrono::seconds(60)};
    };

    // Starts the reporter unless it runs already: builds the report, writes the cache file,
    // starts its timer and schedules the send. `data` is more report members, as JSON member
    // text (`"key":value,...`, a leading comma allowed). False, and nothing starts, when the
    // settings name no plain statistics host or no cache key of 16 bytes.
    static bool initInstanceWithType(const std::string& type, const std::string& data);
    // The same with other delays (tests).
    static bool initInstanceWithType(const std::string& type, const std::string& data, Timing timing);
    static VersionController* instance();
    // Writes the cache and starts its timer on the instance.
    static void gameStart();
    // The function information of later cache writes.
    static void setFuncInfo(const std::string& info);
    // Ends the reporter with its timers and requests under way, and forgets the function
    // information. The application never calls it: the reporter lives as long as the process.
    static void destroyInstanceForTesting();

    VersionController(std::string data, std::string type, StatisticsSettings settings, CacheCipher cipher,
                      Timing timing);
    ~VersionController();
    VersionController(const VersionController&) = delete;
    VersionController& operator=(const VersionController&) = delete;

    void startTimer();
    // The report text; also fixes this run's start time.
    std::string getData();
    void writeCache();
    // The cache's plain text, or "null|null" when there is no usable cache file.
    std::string readCache() const;
    // The local time as "yyyy.MM.dd-HH:mm:ss".
    static std::string getCurrentTime();
    // The report encrypted and written as URL-safe Base64; none when it cannot be encrypted.
    std::optional<std::string> encodeData(const std::string& report) const;

    const std::string& startTime() const { return startTime_; }

private:
    void sendData();
    void getIPAddress();
    // Posts the report to the statistics host at `address`, an answer of the resolver.
    void sendDataUsingHttpDNS(const std::string& address);
    // `connectTo`: an address to reach the URL's host at (HttpRequest::connectTo).
    void httpPost(const std::string& url, std::function<void(const HttpResponse&)> callback,
                  const std::string& connectTo = {});
    void send(HttpRequest request, std::function<void(const HttpResponse&)> callback);

    StatisticsSettings settings_;
    GameDataCache cache_;
    Timing timing_;
    std::string exData_;
    std::string type_;
    std::string startTime_;
    std::optional<std::string> payload_;
    MainThread::Delayed sendTask_;
    MainThread::Delayed cacheTimer_;
    bool timerRunning_ = false;
    std::vector<uint64_t> requests_;
};

} // namespace tolvan
