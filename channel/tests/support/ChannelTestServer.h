#pragma once
// The stand-in channel API for one test: the server, the settings pointing at it, a fresh
// session (store, client, aggregator, payment front, online report) and helpers to read
// what the server received and what was posted.

#include "channel/ChannelObservers.h"
#include "platform/NotificationCenter.h"
#include "platform/PlistValue.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/TempHome.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvan::test {

inline constexpr const char* channelTestKey = "0a1b2c3d4e5f6789";

class ChannelTestServer {
public:
    ChannelTestServer();
    ~ChannelTestServer();

    LocalServer& server() { return *server_; }
    std::string baseUrl() const;

    // Merges `json` (an object text) into the server's behaviour.
    void configure(const std::string& json);
    // The decrypted envelopes received, oldest first; each {"path","cmd","envelope"}.
    PlistValue::Array received();
    // The envelopes of one command.
    std::vector<PlistValue> envelopes(int cmd);
    // Iterates the main loop until `done` (up to 10 s).
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Runs the main loop for a while (to show nothing more arrives).
    static void settle(std::chrono::milliseconds time = std::chrono::milliseconds(300));

    // Starts the client the way the bridge does and waits for its init to finish.
    int startClient();
    // Logs in through the stand-in adapter; true when the login notice came.
    bool login();

    std::string post(const std::string& path, const std::string& body, std::string* contentType = nullptr);

private:
    TempHome home_;
    std::unique_ptr<LocalServer> server_;
    std::vector<std::pair<std::string, std::string>> savedEnvironment_;
};

// Counts the notices of the given names as they are posted.
class NotificationLog {
public:
    explicit NotificationLog(const std::vector<std::string>& names);
    int count(const std::string& name) const;
    const std::vector<Notification>& all() const { return seen_; }

private:
    std::vector<Notification> seen_;
    ChannelObservers observers_;
};

} // namespace tolvan::test
