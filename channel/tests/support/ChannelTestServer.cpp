/*
 * Gives one test a private channel server and a fresh client session, and puts the process back
 * afterwards. The constructor starts the server, points the environment settings at it while
 * keeping the old values, then resets the shared objects; the destructor resets the client side
 * again, drains the main loop and restores the settings. The client's answers arrive on the main
 * loop, so startClient and login start a step and then run that loop through waitFor, while post
 * and received talk to the server directly and block.
 */
#include "ChannelTestServer.h"

#include "channel/Aggregator.h"
#include "channel/ChannelAlerts.h"
#include "channel/ChannelNotifications.h"
#include "channel/JsonText.h"
#include "channel/PLNetworkManager.h"
#include "channel/PVConfigureManager.h"
#include "channel/PVGameSDK.h"
#include "channel/PVGameSDKOnlineReportManager.h"
#include "channel/PVGameSDK_Pay.h"
#include "platform/HttpClient.h"
#include "platform/MainThread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace tolvan::test {
namespace {

// Keeps the old value before overwriting it; \x01 stands for a name that was not set, so an empty
// value can be told from none.
void setEnvironment(std::vector<std::pair<std::string, std::string>>& saved, const std::string& name,
                    const std::string& value)
{
    const char* previous = std::getenv(name.c_str());
    saved.emplace_back(name, previous ? previous : std::string("\x01"));
    setenv(name.c_str(), value.c_str(), 1);
}

} // namespace

ChannelTestServer::ChannelTestServer()
{
    // First, because the settings below are built from its address; it gets the same key the
    // client will use.
    server_ = std::make_unique<LocalServer>(std::vector<std::string> {
        "python3", LocalServer::sourcePath("tools/channelserver/server.py"), "--key", channelTestKey});
    setEnvironment(savedEnvironment_, "TOLVAN_CHANNEL_API_BASE_URL", baseUrl());
    setEnvironment(savedEnvironment_, "TOLVAN_CONNECTIVITY_CHECK_URL", server_->url("/generate_204"));
    setEnvironment(savedEnvironment_, "TOLVAN_CHANNEL_SECRET_KEY", channelTestKey);
    setEnvironment(savedEnvironment_, "TOLVAN_CHANNEL_APP_ID", "500013");
    // The stand-in speaks plain http.
    setEnvironment(savedEnvironment_, "TOLVAN_ALLOW_PLAIN_HTTP", "1");
    setEnvironment(savedEnvironment_, "TOLVAN_RESOURCES", home_.file("resources"));
    // These objects are shared by the whole process and would carry one test's state into the
    // next.
    PVConfigureManager::resetForTesting();
    PVGameSDK::defaultKDGame().resetForTesting();
    PVGameSDK_Pay::defaultKDGamePay().resetForTesting();
    PVGameSDKOnlineReportManager::defaultManager().resetForTesting();
    Aggregator::shared().resetForTesting();
    PLNetworkManager::setStatusOverrideForTesting(1);
    ChannelAlerts::clearHistory();
}

ChannelTestServer::~ChannelTestServer()
{
    PVGameSDKOnlineReportManager::defaultManager().resetForTesting();
    PVGameSDK::defaultKDGame().resetForTesting();
    PVGameSDK_Pay::defaultKDGamePay().resetForTesting();
    PLNetworkManager::setStatusOverrideForTesting(std::nullopt);
    ChannelAlerts::dismissAll();
    // Replies still under way land in the reset session and are dropped there.
    settle(std::chrono::milliseconds(50));
    // Backwards, so that for a name set twice the oldest value would be written last and win.
    for (auto it = savedEnvironment_.rbegin(); it != savedEnvironment_.rend(); ++it) {
        if (it->second == "\x01")
            unsetenv(it->first.c_str());
        else
            setenv(it->first.c_str(), it->second.c_str(), 1);
    }
}

std::string ChannelTestServer::baseUrl() const { return server_->url("/"); }

std::string ChannelTestServer::post(const std::string& path, const std::string& body, std::string* contentType)
{
    HttpRequest request;
    request.method = "POST";
    request.url = server_->url(path);
    request.body = body;
    request.timeout = std::chrono::seconds(5);
    HttpResponse response = HttpClient::sendBlocking(request);
    EXPECT_FALSE(response.transportFailed()) << response.error;
    if (contentType)
        *contentType = response.header("Content-Type");
    return response.body;
}

void ChannelTestServer::configure(const std::string& json) { post("/_config", json); }

PlistValue::Array ChannelTestServer::received()
{
    HttpRequest request;
    request.url = server_->url("/_received");
    HttpResponse response = HttpClient::sendBlocking(request);
    auto parsed = parseJson(response.body);
    EXPECT_TRUE(parsed && parsed->isArray()) << response.body;
    // An unreadable answer fails the test and yields an empty list, so callers can go on.
    return parsed && parsed->isArray() ? *parsed->array() : PlistValue::Array {};
}

std::vector<PlistValue> ChannelTestServer::envelopes(int cmd)
{
    // Entries without a cmd are passed over; one of the right cmd without an envelope still
    // counts, as an empty value.
    std::vector<PlistValue> found;
    for (const auto& entry : received())
        if (entry.find("cmd") && entry.find("cmd")->toInteger() == cmd)
            found.push_back(entry.find("envelope") ? *entry.find("envelope") : PlistValue());
    return found;
}

bool ChannelTestServer::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return MainThread::runUntil(done, timeout);
}

void ChannelTestServer::settle(std::chrono::milliseconds time)
{
    MainThread::runUntil([] { return false; }, time);
}

int ChannelTestServer::startClient()
{
    std::optional<int> code;
    PVGameSDK::defaultKDGame().initWithAppID("500013", channelTestKey, [&code](int c) { code = c; });
    EXPECT_TRUE(waitFor([&] { return code.has_value(); }));
    // -100 is returned when no code arrived in time, after the check above has failed the test.
    return code.value_or(-100);
}

bool ChannelTestServer::login()
{
    // Listens before the login starts, so a notice posted during the call is not missed.
    NotificationLog log({kPVGameNotification_Login_Succeed});
    if (PVGameSDK::defaultKDGame().loginInView() != 0)
        return false;
    return waitFor([&] { return log.count(kPVGameNotification_Login_Succeed) > 0; });
}

NotificationLog::NotificationLog(const std::vector<std::string>& names)
{
    // The callbacks hold this, so a log must not be copied or moved.
    for (const auto& name : names)
        observers_.add(name, [this](const Notification& notice) { seen_.push_back(notice); });
}

int NotificationLog::count(const std::string& name) const
{
    int n = 0;
    for (const auto& notice : seen_)
        n += notice.name == name;
    return n;
}

} // namespace tolvan::test
