/*
 * Drives the message bridge from the game's side and checks what comes out at its other ends. A
 * JSON message goes in through the fake launcher's "callNative" handler, passes through the bridge
 * to the channel adapter and the channel API on a local server, and returns as "callJS" texts,
 * analytics events and alerts. The aggregator, the configuration store, the alert history and the
 * notification centre are reached through shared access points, so a test can also post a channel
 * outcome directly. A bridge must exist and have registered its handler before a message can be
 * sent, and absence is checked after a settling pause.
 */
#include "channel/Aggregator.h"
#include "channel/ChannelAlerts.h"
#include "channel/ChannelMessageBridge.h"
#include "channel/ChannelNotifications.h"
#include "channel/JsonText.h"
#include "channel/PVConfigureManager.h"
#include "channel/PVGameSDK.h"
#include "channel/PVGameSDK_Pay.h"
#include "channel/StandInChannelAdapter.h"
#include "platform/AppPaths.h"
#include "support/ChannelTestServer.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

using namespace tolvan;
using test::ChannelTestServer;

namespace {

// The runtime's external interface as the game's page sees it: the bridge's "callNative"
// handler, and every "callJS" text the bridge sends.
class FakeLauncher : public ScriptMessageChannel {
public:
    // Registering a name again replaces its handler, so the handler in use is the one from the
    // latest registration.
    void setExternalInterface(const std::string& name, Handler handler) override { handlers[name] = std::move(handler); }
    void callExternalInterface(const std::string& name, const std::string& value) override
    {
        EXPECT_EQ(name, "callJS");
        sent.push_back(value);
    }

    // What the game's script does: send a callNative message.
    void callNative(const std::string& json)
    {
        // Checked first because operator[] on the map would otherwise insert an empty handler
        // under that name and the next line would call it.
        ASSERT_TRUE(handlers.count("callNative"));
        handlers["callNative"](json);
    }
    // The JSON replies (not "message from native") with this method.
    std::vector<PlistValue> replies(const std::string& method) const
    {
        // The texts are parsed again on each call and come back in sending order, so index i is
        // the i-th reply with this method. Texts that do not parse or have no "method" are passed
        // over rather than reported.
        std::vector<PlistValue> found;
        for (const auto& text : sent) {
            auto parsed = parseJson(text);
            if (parsed && parsed->find("method") && parsed->find("method")->toString() == method)
                found.push_back(*parsed);
        }
        return found;
    }
    size_t plainNotes() const { return size_t(std::count(sent.begin(), sent.end(), "message from native")); }

    std::map<std::string, Handler> handlers;
    std::vector<std::string> sent;
};

// Keeps events in the order they were recorded, which lets the purchase tests compare entry i with
// the i-th "buyCB" reply.
class RecordingAnalytics : public AnalyticsRecorder {
public:
    void recordRegister(const std::string& method, bool success) override { registrations.emplace_back(method, success); }
    void recordLogin(const std::string& method, bool success) override { logins.emplace_back(method, success); }
    void recordPurchase(const AnalyticsPurchase& purchase) override { purchases.push_back(purchase); }
    std::vector<std::pair<std::string, bool>> registrations;
    std::vector<std::pair<std::string, bool>> logins;
    std::vector<AnalyticsPurchase> purchases;
};

class ChannelBridgeTest : public ::testing::Test {
protected:
    ChannelTestServer channel;
    FakeLauncher launcher;
    RecordingAnalytics analytics;
    // Declared last so that it is destroyed first: the bridge was given the launcher and the
    // analytics recorder, and both must outlive it.
    std::unique_ptr<ChannelMessageBridge> bridge;

    void start()
    {
        bridge = std::make_unique<ChannelMessageBridge>(nullptr, launcher, &analytics);
        // Without this call the launcher has no "callNative" handler and every message a test
        // sends would fail its assertion.
        bridge->registerCallNative();
        // Readiness comes with the init exchange, which is asynchronous. Tests that go on to use
        // the adapter or log in rely on it having finished.
        ASSERT_TRUE(ChannelTestServer::waitFor([] { return Aggregator::shared().isReady(); }));
    }
    // The cast is to a reference, so an adapter of an unrelated type throws std::bad_cast instead
    // of yielding null.
    StandInChannelAdapter& standIn() { return dynamic_cast<StandInChannelAdapter&>(Aggregator::shared().adapter()); }
    bool waitForReplies(const std::string& method, size_t count)
    {
        // The count is the total in the launcher's list, not the number of new replies, so callers
        // pass a running total. It is a lower bound as well: a surplus reply shows up just where a
        // test settles and then compares the exact size.
        return ChannelTestServer::waitFor([&] { return launcher.replies(method).size() >= count; });
    }
    void login()
    {
        launcher.callNative(R"({"method":"goLogin"})");
        ASSERT_TRUE(waitForReplies("loginCB", 1));
    }
};

} // namespace

TEST_F(ChannelBridgeTest, LoginAnswersWithTheChannelUser)
{
    start();
    EXPECT_EQ(channel.envelopes(1001).size(), 1u) << "creating the bridge starts the client";
    standIn().setLoginUser("pu-8", "Mira", "sign-8");
    launcher.callNative(R"({"method":"goLogin"})");
    EXPECT_EQ(launcher.sent.front(), "message from native") << "the plain note comes at once, replies later";
    ASSERT_TRUE(waitForReplies("loginCB", 1));
    PlistValue reply = launcher.replies("loginCB")[0];
    // The game is given the ID from the channel API's reply, "cu-pu-8", and not the adapter's own
    // "pu-8"; the display name is the adapter's.
    EXPECT_EQ(reply.find("game_uin")->toString(), "cu-pu-8");
    EXPECT_EQ(reply.find("username")->toString(), "Mira");
    // The "?" fallback keeps a missing stored token from matching an empty one in the reply.
    EXPECT_EQ(reply.find("verify_token")->toString(), PVConfigureManager::defaultManager().loginToken().value_or("?"));
    EXPECT_FALSE(reply.find("verify_token")->toString().empty());
    EXPECT_NE(launcher.sent.back().find('\n'), std::string::npos) << "replies are pretty-printed";
    ASSERT_EQ(analytics.logins.size(), 1u);
    EXPECT_EQ(analytics.logins[0], std::make_pair(std::string("palvo"), true));
    EXPECT_TRUE(launcher.replies("setStatusBar").empty()) << "this machine has no notch";
    // Only one exchange per login, however the notices fall.
    ChannelTestServer::settle();
    // waitForReplies stops at the first reply, so a duplicate exchange could still be on its way;
    // the pause gives it time to arrive before the exact counts.
    EXPECT_EQ(channel.envelopes(1002).size(), 1u);
    EXPECT_EQ(launcher.replies("loginCB").size(), 1u);
}

TEST_F(ChannelBridgeTest, SecretsStayOutOfTheLog)
{
    ::testing::internal::CaptureStderr();
    // Starts after the capture has begun, so that whatever the init exchange logs is searched too.
    start();
    standIn().setLoginUser("pu-8", "Mira", "sign-secret-8");
    login();
    // One refused login follows, so the captured text also covers what is logged around a refusal.
    channel.configure(R"({"login_failures": 1})");
    launcher.callNative(R"({"method":"onGoLogout"})");
    launcher.callNative(R"({"method":"goLogin"})");
    ASSERT_TRUE(waitForReplies("loginCB", 2));
    // The game's own messages carry secrets too: a purchase with the session token, and
    // texts that are no JSON at all.
    const std::string token = PVConfigureManager::defaultManager().loginToken().value_or("?");
    launcher.callNative(R"({"method":"goPurchase","orderId":"G-7","itemSDKId":"gem","itemName":"Gems","itemPrice":"6",)"
                        R"("token":"game-token-51","password":"pw-secret-3"})");
    launcher.callNative("password=pw-secret-4");
    ASSERT_TRUE(waitForReplies("buyCB", 1));
    std::string log = ::testing::internal::GetCapturedStderr();
    // These two positive finds give the later absences their meaning: an empty log, or one that
    // dropped the messages entirely, would pass the search for secrets without proving anything.
    EXPECT_NE(log.find("loginCB"), std::string::npos) << "the reply is logged";
    EXPECT_NE(log.find("Tolvan Launcher method=goPurchase"), std::string::npos) << log;
    // The user ID from the reply is held to the same rule as the tokens, keys and passwords: none
    // may appear anywhere in the captured text, whether it came from the game, the adapter or the
    // server.
    for (const std::string& secret : {token, std::string("sign-secret-8"), std::string(test::channelTestKey),
                                      std::string("agg-key-5e1c"), std::string("game-token-51"),
                                      std::string("pw-secret-3"), std::string("pw-secret-4"), std::string("cu-pu-8")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(ChannelBridgeTest, ALoginAskedForWhileTheClientStartsIsAnswered)
{
    // The init reply comes late; the game asks for its login at once.
    channel.configure(R"({"delays": {"1001": 1.0}})");
    // start() cannot be used here: it waits until the aggregator is ready, and by then the
    // one-second delay would be over and the login no longer early.
    bridge = std::make_unique<ChannelMessageBridge>(nullptr, launcher, &analytics);
    bridge->registerCallNative();
    launcher.callNative(R"({"method":"goLogin"})");
    ASSERT_TRUE(waitForReplies("loginCB", 1));
    EXPECT_EQ(launcher.replies("loginCB")[0].find("game_uin")->toString(), "cu-standin-user");
    ChannelTestServer::settle();
    // A login that was held back and then also handled when the init finished would give two
    // replies.
    EXPECT_EQ(launcher.replies("loginCB").size(), 1u);
}

TEST_F(ChannelBridgeTest, EachLoginNoticeGetsItsExchangeInOrder)
{
    start();
    // The second account logs in while the first one's exchange is still under way.
    channel.configure(R"({"delays": {"1002": 0.8}})");
    standIn().setLoginUser("pu-1", "Ada", "sign-1");
    launcher.callNative(R"({"method":"goLogin"})");
    // Fixes the overlap: the first account's request has reached the server, so changing the user
    // now cannot alter it, and its reply is still held back by the 0.8 s delay.
    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return channel.envelopes(1002).size() == 1; }));
    standIn().setLoginUser("pu-2", "Bo", "sign-2");
    launcher.callNative(R"({"method":"goLogin"})");
    ASSERT_TRUE(waitForReplies("loginCB", 2));
    const auto replies = launcher.replies("loginCB");
    // Each reply carries the account of its own exchange. Reading the current user when the first
    // reply arrives would give "pu-2" both times.
    EXPECT_EQ(replies[0].find("game_uin")->toString(), "cu-pu-1");
    EXPECT_EQ(replies[1].find("game_uin")->toString(), "cu-pu-2");
    EXPECT_EQ(replies[1].find("username")->toString(), "Bo");
    EXPECT_EQ(PVConfigureManager::defaultManager().loginUin(), "cu-pu-2") << "the last account is the session's";
}

TEST_F(ChannelBridgeTest, RoleReportsMapTheGamesTypes)
{
    start();
    login();
    // The match is exact and case-sensitive: "createrole" and "LevelUp" have no counterpart, and
    // their reports are dropped instead of being sent under the game's own type name.
    const std::vector<std::pair<std::string, std::optional<std::string>>> types = {
        {"CreateRole", "roleCreate"}, {"PlayerLevelUp", "roleUplevel"}, {"PlayerRename", "changeName"},
        {"EnterMain", "enterGame"}, {"LevelUp", std::nullopt}, {"createrole", std::nullopt},
    };
    size_t expected = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        // The level is 10 + i, so the first report carries 10 and the fourth 13.
        launcher.callNative(R"({"method":"invokeLog","type":")" + types[i].first
                            + R"(","roleId":"r1","playerName":"Asha","serverName":"Dawn","serverId":3,"level":)"
                            + std::to_string(10 + i) + R"(,"vipLevel":"1","money":25.5,"camp":true})");
        // The bool counts as 1 or 0, which brings the total to 4 for the six messages.
        expected += types[i].second.has_value();
    }
    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return channel.envelopes(1005).size() >= expected; }));
    // The two types without a counterpart are sent last, so a wrongly forwarded one could arrive
    // after the fourth report; the exact count has to wait for it.
    ChannelTestServer::settle();
    auto reports = channel.envelopes(1005);
    ASSERT_EQ(reports.size(), expected);
    const PlistValue& first = *reports[0].find("function")->find("submit_role_info_req");
    EXPECT_EQ(first.find("info_type")->toString(), "roleCreate");
    EXPECT_EQ(first.find("role_level")->toString(), "10") << "numbers arrive as their text";
    EXPECT_EQ(first.find("server_id")->toString(), "3");
    EXPECT_EQ(first.find("role_balance")->toString(), "25.5");
    // The value comes from "camp":true, so a JSON true arrives as the text "1".
    EXPECT_EQ(first.find("role_gender")->toString(), "1");
    // Index 3 is "EnterMain", the fourth message sent, since nothing before it in the list was
    // dropped.
    EXPECT_EQ(reports[3].find("function")->find("submit_role_info_req")->find("info_type")->toString(), "enterGame");
    EXPECT_TRUE(launcher.replies("invokeLog").empty()) << "no reply to role reports";
}

TEST_F(ChannelBridgeTest, PurchasesAnswerWithTheirResult)
{
    start();
    // Refused before anyone logged in: the alert, and the game hears its order failed.
    launcher.callNative(R"({"method":"goPurchase","orderId":"G-1","itemSDKId":"gem","itemName":"Gems","itemPrice":"6.00"})");
    // No wait is needed: the alert is recorded before callNative returns, while the reply to the
    // game is awaited below.
    ASSERT_EQ(ChannelAlerts::history().size(), 1u);
    EXPECT_EQ(ChannelAlerts::history()[0].message, "登录状态有问题");
    ASSERT_TRUE(waitForReplies("buyCB", 1));
    EXPECT_EQ(launcher.replies("buyCB")[0].find("payResult")->toInteger(), 1000);
    EXPECT_EQ(launcher.replies("buyCB")[0].find("orderId")->toString(), "G-1");
    // Removes the refused order's reply so that the counts below start from 1. That order reached
    // neither the channel API nor the analytics, so those lists are still empty and need no
    // clearing.
    launcher.sent.clear();
    login();

    struct Case {
        std::string price;
        StandInChannelAdapter::PaymentOutcome outcome;
        int64_t orderAmount;
        int payResult;
        uint64_t analyticsAmount;
    };
    // Prices may come as a JSON string or a number. The order amount is in hundredths and has to
    // be rounded: 19.99 * 100 is slightly below 1999 in a double, and cutting it off would give
    // 1998. The analytics amount is the whole part, so 19.99 counts as 19 and 0.1 as 0.
    const std::vector<Case> cases = {
        {R"("6.00")", StandInChannelAdapter::PaymentOutcome::Paid, 600, 0, 6},
        {"19.99", StandInChannelAdapter::PaymentOutcome::Cancelled, 1999, 4, 19},
        {R"("0.1")", StandInChannelAdapter::PaymentOutcome::Failed, 10, 1000, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        standIn().setPaymentOutcome(cases[i].outcome);
        launcher.callNative(R"({"method":"goPurchase","orderId":"G-)" + std::to_string(i)
                            + R"(","itemSDKId":"gem","itemName":"Gems","itemPrice":)" + cases[i].price
                            + R"(,"serverId":"3","serverName":"Dawn","playerId":"r1"})");
        ASSERT_TRUE(waitForReplies("buyCB", i + 1)) << i;
        PlistValue reply = launcher.replies("buyCB")[i];
        EXPECT_EQ(reply.find("payResult")->type(), PlistValue::Type::Integer);
        EXPECT_EQ(reply.find("payResult")->toInteger(), cases[i].payResult) << i;
        EXPECT_EQ(reply.find("orderOpen"), nullptr) << i;
        // Index i holds because each case places one order and the purchase refused before login
        // placed none.
        PlistValue order = channel.envelopes(1003).at(i);
        const PlistValue& block = *order.find("function")->find("third_pay_req");
        EXPECT_EQ(block.find("order_amount")->toInteger(), cases[i].orderAmount) << i;
        EXPECT_EQ(block.find("order_no")->toString(), "G-" + std::to_string(i));
        EXPECT_EQ(block.find("game_ext")->toString(), "1");
        ASSERT_EQ(analytics.purchases.size(), i + 1);
        EXPECT_EQ(analytics.purchases[i].currencyAmount, cases[i].analyticsAmount);
        EXPECT_EQ(analytics.purchases[i].success, cases[i].payResult == 0);
        EXPECT_EQ(analytics.purchases[i].paymentChannel, "Palvo-cn");
        EXPECT_EQ(analytics.purchases[i].currency, "￥");
        EXPECT_EQ(analytics.purchases[i].contentId, "gem");
    }

    // An order the channel API refuses answers the game with a failure.
    channel.configure(R"({"order_result": 3})");
    launcher.callNative(R"({"method":"goPurchase","orderId":"G-8","itemSDKId":"gem","itemName":"Gems","itemPrice":"6"})");
    ASSERT_TRUE(waitForReplies("buyCB", cases.size() + 1));
    EXPECT_EQ(launcher.replies("buyCB").back().find("payResult")->toInteger(), 1000);
    EXPECT_FALSE(analytics.purchases.back().success);
    // Put back so that the refusals further down can be blamed on their prices and not on a server
    // that rejects orders.
    channel.configure(R"({"order_result": 0})");

    // A failed attempt on a channel checkout that stays open for another: the game hears that
    // its order is still open.
    NotificationCenter::defaultCenter().post(kAdapterRechargeResultNotification,
                                             PlistValue::Dict {{"error", -31}, {"orderOpen", true}});
    // The notice was posted without any order ID or purchase message, yet the game gets its reply:
    // an outcome from the channel is enough to trigger "buyCB".
    ASSERT_TRUE(waitForReplies("buyCB", cases.size() + 2));
    PlistValue open = launcher.replies("buyCB").back();
    EXPECT_EQ(open.find("payResult")->toInteger(), 1000);
    ASSERT_NE(open.find("orderOpen"), nullptr);
    EXPECT_TRUE(open.find("orderOpen")->toBool());

    // A payment the channel had not confirmed when it stopped asking: no failure, the game
    // hears, and its order is settled.
    NotificationCenter::defaultCenter().post(kAdapterRechargeResultNotification,
                                             PlistValue::Dict {{"error", -31}, {"unconfirmed", true}});
    ASSERT_TRUE(waitForReplies("buyCB", cases.size() + 3));
    PlistValue unconfirmed = launcher.replies("buyCB").back();
    EXPECT_EQ(unconfirmed.find("payResult")->toInteger(), 1000);
    ASSERT_NE(unconfirmed.find("unconfirmed"), nullptr);
    EXPECT_TRUE(unconfirmed.find("unconfirmed")->toBool());
    // "unconfirmed" and "orderOpen" are separate flags; a settled order must not also be reported
    // as open, although both cases carry payResult 1000.
    EXPECT_EQ(unconfirmed.find("orderOpen"), nullptr);

    // Prices that are not wholly a number, or that round to nothing, are refused: the alert,
    // and a failure for that order, once; nothing reaches the channel API, and a refused
    // order is no purchase in the analytics.
    const char* refusedPrices[] = {R"("abc")", R"("6元")", R"("")",  R"(" 6")", R"("6.0.0")",
                                   R"("1e3")", "1e3",      R"("free")", R"("0.004")", "0"};
    // Six replies so far: three cases, the order the API refused and the two posted notices. The
    // ten prices bring the total to 16.
    size_t answered = cases.size() + 3;
    // The check is stricter than strtod, which would accept " 6" and "1e3". "0.004" is a proper
    // number, but it is 0.4 hundredths and rounds to an amount of 0.
    for (const char* price : refusedPrices) {
        SCOPED_TRACE(price);
        // Cleared per price, so that the size of 1 below stands for this price's alert alone.
        ChannelAlerts::clearHistory();
        const std::string order = std::string("G-9 ") + price;
        // The order ID contains the price with its own quotes, as in G-9 "abc", so it goes through
        // toJson to be escaped; the bare price is then appended as a JSON value.
        launcher.callNative(R"({"method":"goPurchase","orderId":)" + toJson(PlistValue(order))
                            + R"(,"itemSDKId":"gem","itemName":"Gems","itemPrice":)" + price + "}");
        ASSERT_EQ(ChannelAlerts::history().size(), 1u);
        EXPECT_EQ(ChannelAlerts::history()[0].message, "订单不合法");
        // The total is raised before the wait, so the first price waits for reply 7.
        ASSERT_TRUE(waitForReplies("buyCB", ++answered));
        PlistValue refused = launcher.replies("buyCB").back();
        EXPECT_EQ(refused.find("payResult")->toInteger(), 1000);
        ASSERT_NE(refused.find("orderId"), nullptr);
        EXPECT_EQ(refused.find("orderId")->toString(), order);
        EXPECT_EQ(refused.find("orderOpen"), nullptr);
    }
    ChannelTestServer::settle();
    // Three cases plus the order the API refused make four requests; none of the ten prices added
    // one.
    EXPECT_EQ(channel.envelopes(1003).size(), cases.size() + 1);
    EXPECT_EQ(launcher.replies("buyCB").size(), answered);
    // Six events: the three cases, the refused order and the two posted notices, which are
    // recorded like any other channel outcome.
    EXPECT_EQ(analytics.purchases.size(), cases.size() + 3);
}

// A channel whose checkout answers when the test says: it keeps the orders it was handed.
class HoldingChannelAdapter : public StandInChannelAdapter {
public:
    // Returns 0 for an accepted order but posts no outcome, so the purchase stays pending until
    // the test calls answer().
    int buyOrderId(const std::string& orderId, const AdapterProductInfo& product, const AdapterRoleInfo&) override
    {
        held.push_back({orderId, product});
        return 0;
    }
    // The channel's outcome of the `index`th order, as its checkout posts it.
    void answer(size_t index, int error, bool orderOpen = false) const
    {
        // Carries both IDs of the order: the one the adapter was handed as its argument and the
        // one inside the product. With several orders pending, these are what ties an outcome to
        // its purchase. An index that was never handed over makes at() throw.
        PlistValue::Dict info {{"error", error},
                               {"msg", "recharge message"},
                               {"orderId", held.at(index).first},
                               {"cpOrderId", held.at(index).second.productOrderID}};
        // The key is left out when false, the way a final outcome looks to the bridge.
        if (orderOpen)
            info["orderOpen"] = true;
        NotificationCenter::defaultCenter().post(kAdapterRechargeResultNotification, info);
    }
    // Filled in the order the purchases reach the channel; the index given to answer() refers to
    // this list.
    std::vector<std::pair<std::string, AdapterProductInfo>> held;
};

// Purchases that overlap: the game buys again while the channel's checkout still has its
// first order open after a refused attempt, then twice at once. Each order reaches the
// channel with its own item, and each answer names the game's order it belongs to, in the
// order the channel gave them, with that order's item in the purchase event.
TEST_F(ChannelBridgeTest, OverlappingPurchasesAreEachAnsweredForTheirOwnOrder)
{
    start();
    login();
    auto holding = std::make_shared<HoldingChannelAdapter>();
    Aggregator::shared().setAdapter(holding);
    PVGameSDK_Pay& front = PVGameSDK_Pay::defaultKDGamePay();
    auto buy = [&](const std::string& order, const std::string& item) {
        launcher.callNative(R"({"method":"goPurchase","orderId":")" + order + R"(","itemSDKId":")" + item
                            + R"(","itemName":"Gems","itemPrice":"6","serverId":"3","playerId":"r1"})");
    };
    // An order must have reached the adapter before it can be answered, hence a wait on this ahead
    // of the answers.
    auto heldFor = [&](size_t count) { return ChannelTestServer::waitFor([&] { return holding->held.size() >= count; }); };

    buy("G-A", "gem-a");
    ASSERT_TRUE(heldFor(1));
    holding->answer(0, -31, true);
    ASSERT_TRUE(waitForReplies("buyCB", 1));
    EXPECT_EQ(front.openOrderCount(), 1u) << "a refused attempt leaves the order open";
    // A retry while the first checkout is open: the channel answers the first order's cancel
    // as the second checkout replaces it, then the second order's payment.
    buy("G-B", "gem-b");
    ASSERT_TRUE(heldFor(2));
    // Error -32 closes G-A as cancelled, payResult 4, and the 0 then pays G-B. With G-A's earlier
    // open notice that makes three replies and leaves no open order.
    holding->answer(0, -32);
    holding->answer(1, 0);
    ASSERT_TRUE(waitForReplies("buyCB", 3));
    EXPECT_EQ(front.openOrderCount(), 0u);
    // Two purchases at once, answered in the other order.
    buy("G-C", "gem-c");
    buy("G-D", "gem-d");
    ASSERT_TRUE(heldFor(4));
    // G-D is at index 3 and is answered before G-C at index 2. Matching answers to purchases by
    // age would give G-D's failure to G-C.
    holding->answer(3, -31);
    holding->answer(2, 0);
    ASSERT_TRUE(waitForReplies("buyCB", 5));
    EXPECT_EQ(front.openOrderCount(), 0u);

    struct Heard {
        const char* order;
        int payResult;
        bool open;
        const char* item;
    };
    // Listed in the order the outcomes were posted, not the order of purchase. G-A appears twice,
    // first for the refused attempt that left it open and then for its cancellation.
    const Heard expected[] = {
        {"G-A", 1000, true, "gem-a"}, {"G-A", 4, false, "gem-a"},    {"G-B", 0, false, "gem-b"},
        {"G-D", 1000, false, "gem-d"}, {"G-C", 0, false, "gem-c"},
    };
    std::vector<PlistValue> replies = launcher.replies("buyCB");
    ASSERT_EQ(replies.size(), std::size(expected));
    ASSERT_EQ(analytics.purchases.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(replies[i].find("orderId"), nullptr);
        EXPECT_EQ(replies[i].find("orderId")->toString(), expected[i].order);
        EXPECT_EQ(replies[i].find("payResult")->toInteger(), expected[i].payResult);
        EXPECT_EQ(replies[i].find("orderOpen") != nullptr, expected[i].open);
        EXPECT_EQ(analytics.purchases[i].contentId, expected[i].item);
    }
    // Held order i must carry item "gem-" plus the i-th letter: 0 gives "gem-a" and 3 gives
    // "gem-d". This also requires G-C to have reached the channel before G-D.
    for (size_t i = 0; i < holding->held.size(); ++i)
        EXPECT_EQ(holding->held[i].second.goodsID, "gem-" + std::string(1, char('a' + i))) << i;
}

TEST_F(ChannelBridgeTest, LogoutIsCarriedOutAndAnsweredOnce)
{
    start();
    launcher.callNative(R"({"method":"onGoLogout"})");
    // The logout is answered even with no session to end, so a game waiting for "onGoLogout" is
    // not left hanging.
    ASSERT_TRUE(waitForReplies("onGoLogout", 1)) << "before any login too";
    login();
    launcher.callNative(R"({"method":"onGoLogout"})");
    launcher.callNative(R"({"method":"onGoLogout"})");
    // The total of 2 is one reply from before the login and one for the two messages just sent;
    // the second message of the pair adds none.
    ASSERT_TRUE(waitForReplies("onGoLogout", 2));
    ChannelTestServer::settle();
    EXPECT_EQ(launcher.replies("onGoLogout").size(), 2u);
    EXPECT_FALSE(PVGameSDK::defaultKDGame().isLogined());
    EXPECT_TRUE(bridge->isLogout());

    // A logout from the channel's side also reaches the game once.
    login();
    EXPECT_FALSE(bridge->isLogout());
    // Goes straight to the SDK without a message from the game, so the reply must come from the
    // logout itself and not from the handling of "onGoLogout".
    PVGameSDK::defaultKDGame().logout();
    ASSERT_TRUE(waitForReplies("onGoLogout", 3));
    ChannelTestServer::settle();
    EXPECT_EQ(launcher.replies("onGoLogout").size(), 3u);

    NotificationCenter::defaultCenter().post(kPVGameNotification_Switch_Account);
    ASSERT_TRUE(waitForReplies("onGoSwitchUser", 1));
}

TEST_F(ChannelBridgeTest, ChannelNameComesFromTheFirstSourceThatHasOne)
{
    start();
    // Sources are added one by one below and none is removed, so each answer shows which source
    // takes precedence over those already there.
    std::string resources = std::getenv("TOLVAN_RESOURCES");
    std::string documents = AppPaths::documentsDir();
    // An ofstream does not create missing directories, so the folder has to exist before the
    // channel file is written.
    std::filesystem::create_directories(resources + "/_CodeSignature");
    std::filesystem::create_directories(documents);
    // n is the running total of replies, and back() picks the newest. A lambda that returns a
    // value cannot use ASSERT, hence the EXPECT.
    auto ask = [&](size_t n) {
        launcher.callNative(R"({"method":"getChannelName"})");
        EXPECT_TRUE(waitForReplies("getChannelName", n));
        return launcher.replies("getChannelName").back().find("channelName")->toString();
    };
    EXPECT_EQ(ask(1), "") << "no source at all";
    ASSERT_TRUE(PlistValue(PlistValue::Dict {{"QRBSDK_Pid", "info-7"}}).writeFile(resources + "/Info.plist"));
    EXPECT_EQ(ask(2), "info-7");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next question is asked.
    std::ofstream(resources + "/_CodeSignature/QRBChannelID") << "sig-5";
    EXPECT_EQ(ask(3), "sig-5");
    ASSERT_TRUE(PlistValue(PlistValue::Dict {{"other", "x"}}).writeFile(documents + "/KDUQChannelID.plist"));
    EXPECT_EQ(ask(4), "info-7") << "the plist exists without the entry: the bundle file is not read";
    // Replaces the previous plist, so its entry now comes first, ahead of both the signature
    // folder's file and Info.plist.
    ASSERT_TRUE(PlistValue(PlistValue::Dict {{"QRBKDChannel_ID", "doc-3"}}).writeFile(documents + "/KDUQChannelID.plist"));
    EXPECT_EQ(ask(5), "doc-3");
}

TEST_F(ChannelBridgeTest, MessagesThatAreNotRequestsAreIgnored)
{
    start();
    // Covers text that is no JSON, an array, a method in the wrong case, a missing method, a
    // method that is a number, and a shop request while no mall is installed.
    for (const char* text : {"not json", "[1,2]", R"({"method":"GoLogin"})", R"({"type":"x"})", R"({"method":5})",
                             R"({"method":"openK5Shop","serverName":"Dawn"})"}) {
        launcher.callNative(text);
    }
    ChannelTestServer::settle();
    // Each text still gets its plain note, which is sent before the content matters; the equal
    // total on the next line shows that nothing else followed.
    EXPECT_EQ(launcher.plainNotes(), 6u);
    EXPECT_EQ(launcher.sent.size(), 6u) << "nothing but the plain notes";
    EXPECT_TRUE(channel.envelopes(1002).empty());

    // With a mall installed, "openK5Shop" hands it the role record.
    PlistValue role;
    ChannelMessageBridge::setK5Mall([&](const PlistValue& info, auto completion) {
        role = info;
        completion("ok", "");
    });
    launcher.callNative(R"({"method":"openK5Shop","serverName":"Dawn","serverId":3,"roleId":"r1","roleCE":900})");
    // Removed straight away because the handler holds a reference to the local "role" and is not
    // tied to this bridge. It also means the mall has to be called before callNative returns.
    ChannelMessageBridge::setK5Mall(nullptr);
    // The server fields and the role ID are renamed while roleCE keeps its key, and the numbers 3
    // and 900 become text. Equality of the whole record rules out further entries.
    EXPECT_EQ(role, PlistValue(PlistValue::Dict {{"game_area", "Dawn"}, {"game_area_id", "3"}, {"game_role_id", "r1"}, {"roleCE", "900"}}));
}

TEST_F(ChannelBridgeTest, StatusBarMessageOnNotchedModels)
{
    start();
    // The first model leads to a message and the second to none, so after the pause the total must
    // still be 1.
    bridge->adapterByDevice("iPhone13,2");
    bridge->adapterByDevice("iPhone9,1");
    ASSERT_TRUE(waitForReplies("setStatusBar", 1));
    ChannelTestServer::settle(std::chrono::milliseconds(100));
    auto replies = launcher.replies("setStatusBar");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].find("statusBarHeight")->toString(), "64");

    NotificationCenter::defaultCenter().post(kPZGameNotification_Register_Succeed);
    // Read without a wait: the registration is recorded while the notice is being posted.
    EXPECT_EQ(analytics.registrations.size(), 1u);
}

TEST_F(ChannelBridgeTest, CopyGoesToTheClipboard)
{
    // The clipboard needs a display, so the test is skipped before a bridge is created if GTK
    // cannot start.
    if (!test::initGtk())
        GTEST_SKIP() << "no display";
    start();
    launcher.callNative(R"({"method":"copyToClipBoard","str":"邀请码 A1B2"})");
    EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), "邀请码 A1B2");
    ASSERT_EQ(ChannelAlerts::history().size(), 1u);
    EXPECT_EQ(ChannelAlerts::history()[0].message, "已复制到粘贴板");
    // The first press closes the alert; the second returns false because no open one is left.
    EXPECT_TRUE(ChannelAlerts::pressNewest());
    EXPECT_FALSE(ChannelAlerts::pressNewest());
    // Without "str" there is nothing to copy, and the user gets the failure alert instead of a
    // silent no-op.
    launcher.callNative(R"({"method":"copyToClipBoard"})");
    EXPECT_EQ(ChannelAlerts::history().back().message, "复制失败");
}

TEST(ChannelBridgeInitTest, AFailedInitEndsTheProcessAfterTheAlert)
{
    // Does not use the fixture, because the failing reply and the exit handler both have to be in
    // place before the bridge is built: its constructor starts the init.
    if (!test::initGtk())
        GTEST_SKIP() << "no display";
    ChannelTestServer channel;
    channel.configure(R"({"init_result": 2})");
    std::optional<int> exitStatus;
    // Takes the place of ending the process, which would otherwise stop the test run as well.
    ChannelMessageBridge::setExitHandler([&](int status) { exitStatus = status; });
    FakeLauncher launcher;
    ChannelMessageBridge bridge(nullptr, launcher);
    ASSERT_TRUE(ChannelTestServer::waitFor([] { return ChannelAlerts::history().size() == 2; }));
    EXPECT_EQ(ChannelAlerts::history()[0].message, "初始化错误");
    EXPECT_EQ(ChannelAlerts::history()[1].message, "初始化失败");
    // Both alerts are up, but the exit waits for the user to press the newer one; the status
    // passed on is then 0 even though the init failed.
    EXPECT_FALSE(exitStatus);
    ASSERT_TRUE(ChannelAlerts::pressNewest());
    EXPECT_EQ(exitStatus, 0);
    // The handler refers to the local exitStatus, so it must not stay installed once this test
    // returns.
    ChannelMessageBridge::setExitHandler(nullptr);
}
