#include "channel/Aggregator.h"
#include "channel/ChannelAlerts.h"
#include "channel/ChannelNotifications.h"
#include "channel/PLNetworkManager.h"
#include "channel/PVConfigureManager.h"
#include "channel/PVGameSDK.h"
#include "channel/PVGameSDKOnlineReportManager.h"
#include "channel/PVGameSDK_Pay.h"
#include "channel/StandInChannelAdapter.h"
#include "channel/TMRProgressHUD.h"
#include "support/ChannelTestServer.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

using namespace tolvan;
using test::ChannelTestServer;
using test::NotificationLog;

namespace {

// The cast is to a reference, so a different adapter throws std::bad_cast and fails the test
// instead of handing back a null pointer.
StandInChannelAdapter& standIn() { return dynamic_cast<StandInChannelAdapter&>(Aggregator::shared().adapter()); }

// A payment that passes every check in asyncPay, so a test can spoil one field and know which one
// caused the refusal. The price is in cents, 600 being 6.00, and the count is left at its default.
PVGameSDKPayment samplePayment()
{
    PVGameSDKPayment payment;
    payment.serialNumber = "G-1001";
    payment.itemID = "gem_60";
    payment.itemName = "60 gems";
    payment.itemPriceCents = 600;
    payment.reserved = "1";
    return payment;
}

// Sets nine of the thirteen values that are compared between reports. The fight value, profession,
// party name and old name stay unset, which makes this a partial report;
// RoleReportsAreSentWhenSomethingChanged fills them in to get a complete one.
GamePlayerInfo sampleRole()
{
    GamePlayerInfo info;
    info.type = "enterGame";
    info.playerID = "r-7";
    info.playerNickName = "Asha";
    info.severName = "Dawn";
    info.severID = "s-3";
    info.gameLevel = "12";
    info.gender = "1";
    info.vipLevel = "2";
    info.balance = "300";
    return info;
}

// Looks up one request's own parameters under "function" in the envelope. The result is a copy, so
// it stays valid when the envelope was a temporary, and a missing "function" or block gives a
// default PlistValue.
PlistValue requestBlock(const PlistValue& envelope, const char* block)
{
    const PlistValue* function = envelope.find("function");
    const PlistValue* found = function ? function->find(block) : nullptr;
    return found ? *found : PlistValue();
}

} // namespace

// The product code and key come from the init reply. The code must reach both the store, as
// thirdAppID, and the aggregator's config before startClient reports 0.
TEST(ChannelClientTest, InitStartsTheAggregatorWithTheInitReplysProduct)
{
    ChannelTestServer channel;
    EXPECT_EQ(channel.startClient(), 0);
    EXPECT_EQ(PVConfigureManager::defaultManager().thirdAppID(), "agg-1029");
    EXPECT_EQ(Aggregator::shared().config().productCode, "agg-1029");
    EXPECT_EQ(Aggregator::shared().config().productKey, "agg-key-5e1c");
    EXPECT_TRUE(Aggregator::shared().isReady());
    EXPECT_EQ(channel.envelopes(1001).size(), 1u);
}

TEST(ChannelClientTest, InitFailureTellsTheUserAndCompletesWithOne)
{
    // The first reply has no message, so the alert falls back to the built-in text; the second
    // shows that the server's own text wins.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"init_result": 5})", "初始化错误"},
        {R"({"init_result": 5, "init_msg": "渠道已关闭"})", "渠道已关闭"},
    };
    for (const auto& [config, message] : cases) {
        // A new server for each case: the alert history must be back to empty, or the second pass
        // would not find exactly one entry.
        ChannelTestServer channel;
        channel.configure(config);
        // The completion gets 1 for a refused init, not the server's own init_result of 5.
        EXPECT_EQ(channel.startClient(), 1);
        ASSERT_EQ(ChannelAlerts::history().size(), 1u);
        EXPECT_EQ(ChannelAlerts::history()[0].title, "提示");
        EXPECT_EQ(ChannelAlerts::history()[0].message, message);
        EXPECT_EQ(PVGameSDK::defaultKDGame().loginInView(), -1) << "no aggregator product yet";
    }
}

TEST(ChannelClientTest, WithoutNetworkTheHudWaitsForTheConnectivityCheck)
{
    if (!test::initGtk())
        GTEST_SKIP() << "no display";
    // The window and overlay must exist and be registered with setShowWindow before the init,
    // because that is where the waiting HUD is placed.
    ChannelTestServer channel;
    Gtk::Window window;
    Gtk::Overlay overlay;
    window.add(overlay);
    window.show_all();
    TMRProgressHUD::setShowWindow(&overlay);
    // Status 0 means no network at all, which sends the init through the connectivity check first.
    PLNetworkManager::setStatusOverrideForTesting(0);
    PVGameSDK::setNetworkCheck({std::chrono::milliseconds(50), 10, std::chrono::seconds(5)});
    // Three failures stay below the ten attempts allowed above, so this check ends by succeeding
    // and not by giving up.
    channel.configure(R"({"connectivity_failures": 3})");

    // An optional tells "not completed yet" apart from a completion with 0, which is the success
    // code.
    std::optional<int> code;
    PVGameSDK::defaultKDGame().initWithAppID("500013", test::channelTestKey, [&](int c) { code = c; });
    // Nothing has run the main loop since the init call, so the HUD has to be up by the time
    // initWithAppID returns.
    auto huds = TMRProgressHUD::hudsInView(&overlay);
    ASSERT_EQ(huds.size(), 1u);
    EXPECT_EQ(huds[0]->labelText(), "正在检测网络");
    EXPECT_NE(huds[0]->detailsText().find("1.打开「设置」"), std::string::npos);
    EXPECT_TRUE(channel.envelopes(1001).empty()) << "nothing starts while the network is missing";

    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return code.has_value(); }));
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(TMRProgressHUD::hudsInView(&overlay).empty());
    EXPECT_EQ(channel.envelopes(1001).size(), 1u);

    // A check that never succeeds gives up after its attempts, and the init goes ahead.
    PVGameSDK::defaultKDGame().resetForTesting();
    // With 1000 failures and only three attempts the check cannot succeed, so the completion that
    // follows comes from the path that gives up.
    channel.configure(R"({"connectivity_failures": 1000})");
    PVGameSDK::setNetworkCheck({std::chrono::milliseconds(20), 3, std::chrono::seconds(5)});
    // Without this reset the wait below would end at once on the value left by the first init.
    code.reset();
    PVGameSDK::defaultKDGame().initWithAppID("500013", test::channelTestKey, [&](int c) { code = c; });
    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return code.has_value(); }));
    // The server still holds the first init's envelope, so two in total means this run sent
    // exactly one.
    EXPECT_EQ(channel.envelopes(1001).size(), 2u);

    // The overlay is a local variable, so the HUD class must let go of it before the test returns.
    // The shortened network check is replaced as well, as it would otherwise carry over to later
    // tests.
    TMRProgressHUD::setShowWindow(nullptr);
    PVGameSDK::setNetworkCheck({});
}

// One login may send the exchange request four times in all, the first try included. With three
// failures the fourth request gets in; with four the login ends in an alert and no success notice
// is posted.
TEST(ChannelClientTest, LoginExchangeRetriesUpToFourTimes)
{
    for (int failures = 0; failures <= 4; ++failures) {
        SCOPED_TRACE("failures before success: " + std::to_string(failures));
        ChannelTestServer channel;
        ASSERT_EQ(channel.startClient(), 0);
        // The nickname is left empty on purpose: the requests checked below must then carry the
        // user id as the username.
        standIn().setLoginUser("pu-55", "", "sign-55");
        channel.configure(R"({"login_failures": )" + std::to_string(failures) + "}");
        NotificationLog log({kPVGameNotification_Login_Succeed});
        auto& store = PVConfigureManager::defaultManager();

        // A return of 0 only says that the login has started. The outcome comes later, as a
        // notification or an alert.
        ASSERT_EQ(PVGameSDK::defaultKDGame().loginInView(), 0);
        if (failures < 4) {
            ASSERT_TRUE(ChannelTestServer::waitFor([&] { return log.count(kPVGameNotification_Login_Succeed) == 1; }));
            EXPECT_EQ(store.loginUin().value_or(""), "cu-pu-55");
            EXPECT_EQ(store.accountName().value_or(""), "pu-55");
            EXPECT_EQ(store.fuid(), 880021);
            // The try counter goes back to 0 on success, so the next login has its full number of
            // tries again.
            EXPECT_EQ(store.tryCount(), 0);
            EXPECT_TRUE(PVGameSDK::defaultKDGame().isLogined());
            // A login starts the online reports, so command 1004 must turn up without any call
            // from the game.
            EXPECT_TRUE(ChannelTestServer::waitFor([&] { return channel.envelopes(1004).size() >= 2; }))
                << "the ping after the login and the first timed one";
            EXPECT_TRUE(ChannelAlerts::history().empty());
        } else {
            ASSERT_TRUE(ChannelTestServer::waitFor([&] { return !ChannelAlerts::history().empty(); }));
            EXPECT_EQ(ChannelAlerts::history()[0].title, "登录失败，点击确定退出重试");
            EXPECT_EQ(log.count(kPVGameNotification_Login_Succeed), 0);
            EXPECT_FALSE(PVGameSDK::defaultKDGame().isLogined());
            EXPECT_TRUE(channel.envelopes(1004).empty());
        }
        auto logins = channel.envelopes(1002);
        // Each failure costs one request and the success one more, up to the limit: 0 failures
        // give 1 request, 2 give 3, 3 give 4, and 4 failures still give 4.
        ASSERT_EQ(logins.size(), size_t(failures < 4 ? failures + 1 : 4));
        for (const auto& login : logins) {
            PlistValue block = requestBlock(login, "login_req");
            EXPECT_EQ(block.find("uid")->toString(), "pu-55");
            EXPECT_EQ(block.find("username")->toString(), "pu-55") << "no nickname: the user id";
            EXPECT_EQ(block.find("access_token")->toString(), "sign-55");
        }
        if (failures == 4) {
            // The user tries again straight away, without logging out, and gets in.
            ASSERT_EQ(PVGameSDK::defaultKDGame().loginInView(), 0);
            ASSERT_TRUE(ChannelTestServer::waitFor([&] { return log.count(kPVGameNotification_Login_Succeed) == 1; }));
            // The four configured failures are used up, so the fifth request succeeds. It also
            // shows that running out of tries does not block the next login.
            EXPECT_EQ(channel.envelopes(1002).size(), 5u);
        }
    }
}

TEST(ChannelClientTest, ALogoutOvertakingTheExchangeEndsIt)
{
    ChannelTestServer channel;
    ASSERT_EQ(channel.startClient(), 0);
    ASSERT_TRUE(channel.login());
    // Created after the first login, so that login's notice is not counted and the expected number
    // at the end is 0.
    NotificationLog log({kPVGameNotification_Login_Succeed});
    // A second exchange leaves (with the aggregator's login notice), and the user logs out
    // before its reply is handled.
    PVGameSDK::defaultKDGame().logout();
    PVGameSDK::defaultKDGame().loginInView();
    // The aggregator's user id is set once its own login is through, which is the moment the
    // exchange with the channel starts. Logging out earlier would test a different case.
    ASSERT_TRUE(ChannelTestServer::waitFor([] { return !Aggregator::shared().userId().empty(); }));
    EXPECT_EQ(PVConfigureManager::defaultManager().tryCount(), 1) << "the exchange is under way";
    PVGameSDK::defaultKDGame().logout();
    // One request belongs to the first login and one to the second, so a count of 2 proves that
    // the overtaken exchange really reached the server.
    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return channel.envelopes(1002).size() == 2; }));
    // Gives the late reply time to be handled. Without this pause the checks below could pass
    // simply because the reply had not come in yet.
    ChannelTestServer::settle();
    EXPECT_FALSE(PVGameSDK::defaultKDGame().isLogined());
    EXPECT_EQ(PVGameSDKOnlineReportManager::defaultManager().onlineReportTimer(), 0);
    EXPECT_EQ(PVConfigureManager::defaultManager().tryCount(), 0);
    EXPECT_EQ(log.count(kPVGameNotification_Login_Succeed), 0);
}

TEST(ChannelClientTest, RequestsAfterALoginCarryTheUser)
{
    ChannelTestServer channel;
    ASSERT_EQ(channel.startClient(), 0);
    ASSERT_TRUE(channel.login());
    PVGameSDK::defaultKDGame().uploadGamePlayerInfo(sampleRole());
    // The upload only queues the report, so the test waits for the envelope to reach the server
    // before reading it.
    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return !channel.envelopes(1005).empty(); }));
    PlistValue report = channel.envelopes(1005).at(0);
    // A reference into the local copy "report", which therefore has to outlive every use of
    // "game".
    const PlistValue& game = *report.find("game_info");
    EXPECT_EQ(game.find("uid")->toString(), "cu-standin-user");
    // The "?" stands in when no token is stored, so a lost token shows up as a mismatch and does
    // not throw.
    EXPECT_EQ(game.find("access_token")->toString(), PVConfigureManager::defaultManager().loginToken().value_or("?"));
    EXPECT_EQ(game.find("fuid")->toInteger(), 880021);
    EXPECT_EQ(game.find("server_id")->toString(), "s-3");
    EXPECT_EQ(report.find("device_info")->find("fdid")->toString(), "fd-7f3a");
    EXPECT_EQ(report.find("channel_info")->find("paid")->toInteger(), 31);
    PlistValue block = requestBlock(report, "submit_role_info_req");
    EXPECT_EQ(block.find("info_type")->toString(), "enterGame");
    EXPECT_EQ(block.find("role_level")->toString(), "12");
    // A value the game did not set is left out of the request altogether and is not sent as an
    // empty string.
    EXPECT_EQ(block.find("role_fightvalue"), nullptr);
    // The same upload also goes to the aggregator. sampleRole supplies no creation time, and the
    // aggregator is given "0" for it.
    EXPECT_EQ(standIn().lastRole().gameRoleID, "r-7");
    EXPECT_EQ(standIn().lastRole().roleCreatTime, "0");
}

TEST(ChannelClientTest, RoleReportsAreSentWhenSomethingChanged)
{
    ChannelTestServer channel;
    ASSERT_EQ(channel.startClient(), 0);
    GamePlayerInfo full = sampleRole();
    full.fightvalue = "900";
    full.profession = "mage";
    full.partyname = "north";
    full.oldname = "Ash";
    auto& sdk = PVGameSDK::defaultKDGame();
    // Five uploads follow and four are sent. The repeat of the complete report is dropped, both
    // partial ones go out, and the last goes out because the level moved from 12 to 13.
    sdk.uploadGamePlayerInfo(full);
    sdk.uploadGamePlayerInfo(full); // all thirteen unchanged: not sent again
    GamePlayerInfo partial = sampleRole();
    sdk.uploadGamePlayerInfo(partial);
    sdk.uploadGamePlayerInfo(partial); // values missing: never counts as unchanged
    full.gameLevel = "13";
    sdk.uploadGamePlayerInfo(full);
    // Waits for at least four, lets things settle, and only then compares with exactly four, so
    // that a wrongly sent fifth report would be noticed.
    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return channel.envelopes(1005).size() >= 4; }));
    ChannelTestServer::settle();
    auto reports = channel.envelopes(1005);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(requestBlock(reports[3], "submit_role_info_req").find("role_level")->toString(), "13");
    // The stored copy uses its own key names: the level is "player_level" here and "role_level" in
    // the request.
    EXPECT_EQ(PVConfigureManager::defaultManager().playerDict()->at("player_level"), "13");
}

TEST(ChannelClientTest, OrdersGoToTheChannelApiAndTheCheckout)
{
    ChannelTestServer channel;
    ASSERT_EQ(channel.startClient(), 0);
    auto& pay = PVGameSDK_Pay::defaultKDGamePay();
    // The login check comes before the order is sent, so this refused call leaves no 1003 envelope
    // and does not disturb the count of three below.
    EXPECT_EQ(pay.asyncPay(samplePayment()), -1) << "nobody logged in";
    ASSERT_TRUE(channel.login());
    // The role has to be reported before paying, because the order takes role_id and server_name
    // from the last report and not from the payment.
    PVGameSDK::defaultKDGame().uploadGamePlayerInfo(sampleRole());

    struct Case {
        StandInChannelAdapter::PaymentOutcome outcome;
        int resultCode;
    };
    // How the checkout's outcome is translated for the game: paid becomes 0, cancelled 4 and
    // failed 1000. All three arrive as the same Pay_Result notification.
    const std::vector<Case> cases = {
        {StandInChannelAdapter::PaymentOutcome::Paid, 0},
        {StandInChannelAdapter::PaymentOutcome::Cancelled, 4},
        {StandInChannelAdapter::PaymentOutcome::Failed, 1000},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A new log for each round, so a count of 1 refers to this payment and not to an earlier
        // one.
        NotificationLog log({kPVGameNotification_Pay_Result});
        standIn().setPaymentOutcome(cases[i].outcome);
        // 0 means that the order was accepted for processing, even in the rounds where the user
        // cancels or the checkout fails.
        ASSERT_EQ(pay.asyncPay(samplePayment()), 0);
        ASSERT_TRUE(ChannelTestServer::waitFor([&] { return log.count(kPVGameNotification_Pay_Result) == 1; }));
        // The payment travels back inside the notification's userInfo, so the game can match the
        // result to its order by serial number.
        auto result = PVGameSDKPaymentResult::fromPlist(log.all()[0].userInfo);
        EXPECT_EQ(result.resultCode, cases[i].resultCode) << i;
        EXPECT_EQ(result.payment.serialNumber, "G-1001");
        EXPECT_EQ(result.payment.itemPriceCents, 600);
    }
    auto orders = channel.envelopes(1003);
    ASSERT_EQ(orders.size(), 3u);
    PlistValue block = requestBlock(orders[0], "third_pay_req");
    // The amount is checked for its type too: it goes out as whole cents, not as a decimal number
    // or text.
    EXPECT_EQ(block.find("order_amount")->type(), PlistValue::Type::Integer);
    EXPECT_EQ(block.find("order_amount")->toInteger(), 600);
    EXPECT_EQ(block.find("order_no")->toString(), "G-1001");
    EXPECT_EQ(block.find("goods_id")->toString(), "gem_60");
    EXPECT_EQ(block.find("game_ext")->toString(), "1");
    EXPECT_EQ(block.find("role_id")->toString(), "r-7");
    EXPECT_EQ(block.find("server_name")->toString(), "Dawn");
    EXPECT_EQ(standIn().lastProduct().amountCents, 600);
    // This is the id belonging to the third order, while the game's own number G-1001 travels in
    // order_no. The checkout must be given the former.
    EXPECT_EQ(standIn().lastProduct().productOrderID, "TP000003");
    EXPECT_EQ(standIn().lastRole().serverId, "s-3");
}

TEST(ChannelClientTest, PaymentsAreCheckedAndKeepTheirCents)
{
    ChannelTestServer channel;
    ASSERT_EQ(channel.startClient(), 0);
    ASSERT_TRUE(channel.login());
    auto& pay = PVGameSDK_Pay::defaultKDGamePay();

    struct Case {
        const char* name;
        std::function<void(PVGameSDKPayment&)> change;
        int expected;
    };
    // The limit of 64 counts characters, not bytes: 64 times "单" is 192 bytes in UTF-8 and still
    // passes. A refusal is -2 whichever field is at fault.
    const std::vector<Case> cases = {
        {"64 characters", [](auto& p) { p.serialNumber = std::string(64, '9'); }, 0},
        {"65 characters", [](auto& p) { p.serialNumber = std::string(65, '9'); }, -2},
        {"64 wide characters", [](auto& p) { p.serialNumber.clear(); for (int i = 0; i < 64; ++i) p.serialNumber += "单"; }, 0},
        {"no order number", [](auto& p) { p.serialNumber.clear(); }, -2},
        {"no item", [](auto& p) { p.itemID.clear(); }, -2},
        {"no price", [](auto& p) { p.itemPriceCents = 0; }, -2},
        {"count 0", [](auto& p) { p.itemCount = 0; }, -2},
        {"no name", [](auto& p) { p.itemName.clear(); }, -2},
        {"0.01 three times", [](auto& p) { p.itemPriceCents = 1; p.itemCount = 3; p.reserved.clear(); }, 0},
    };
    for (const auto& c : cases) {
        PVGameSDKPayment payment = samplePayment();
        c.change(payment);
        EXPECT_EQ(pay.asyncPay(payment), c.expected) << c.name;
    }
    // Three of the nine cases expect 0, so three orders must arrive; the refused ones never reach
    // the server. The last accepted case is the one at index 2.
    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return channel.envelopes(1003).size() == 3; }));
    PlistValue last = requestBlock(channel.envelopes(1003).at(2), "third_pay_req");
    // The amount is price times count, here 1 cent times 3.
    EXPECT_EQ(last.find("order_amount")->toInteger(), 3);
    EXPECT_EQ(last.find("game_ext"), nullptr) << "empty extra parameters are left out";
    EXPECT_EQ(last.find("role_id"), nullptr) << "no role reported yet";

    // Prices from the game's text: exact cents, halves away from zero; a text that is not
    // wholly a number is none.
    const std::vector<std::pair<std::string, std::optional<int64_t>>> prices = {
        {"6", 600}, {"6.00", 600}, {"0.1", 10}, {"19.99", 1999}, {"0.004", 0}, {"0.005", 1},
        {"2.675", 268}, {"12abc", std::nullopt}, {" 3.5", std::nullopt}, {"6元", std::nullopt},
        {"1e3", std::nullopt}, {"-1.255", -126}, {"abc", std::nullopt}, {"", std::nullopt}, {".5", 50},
    };
    // 2.675 is 267.5 cents and rounds to 268, although the nearest double lies slightly below
    // 2.675, so going through floating point could give 267. On the negative side -1.255 is -125.5
    // cents and becomes -126. A missing whole part is accepted, but an exponent, a leading space
    // or a trailing unit is not.
    for (const auto& [text, cents] : prices)
        EXPECT_EQ(parseDecimalCents(text), cents) << text;
    // Two decimals are always written, so 5 cents needs a padding zero to become 0.05 and not 0.5.
    EXPECT_EQ(formatCents(600), "6.00");
    EXPECT_EQ(formatCents(5), "0.05");
}

TEST(ChannelClientTest, AFailedOrderShowsItsMessageAndReportsAFailure)
{
    if (!test::initGtk())
        GTEST_SKIP() << "no display";
    ChannelTestServer channel;
    Gtk::Window window;
    Gtk::Overlay overlay;
    window.add(overlay);
    window.show_all();
    TMRProgressHUD::setShowWindow(&overlay);
    ASSERT_EQ(channel.startClient(), 0);
    ASSERT_TRUE(channel.login());
    // The server's text is shown when there is one; an empty text is treated like none and
    // replaced by the built-in message.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"order_result": 3, "order_msg": "库存不足"})", "库存不足"},
        {R"({"order_result": 3, "order_msg": ""})", "请求支付失败"},
    };
    for (const auto& [config, message] : cases) {
        channel.configure(config);
        NotificationLog log({kPVGameNotification_Pay_Result});
        // The call itself still returns 0, because the refusal only becomes known with the
        // server's reply.
        ASSERT_EQ(PVGameSDK_Pay::defaultKDGamePay().asyncPay(samplePayment()), 0);
        ASSERT_TRUE(ChannelTestServer::waitFor([&] { return log.count(kPVGameNotification_Pay_Result) == 1; }));
        auto result = PVGameSDKPaymentResult::fromPlist(log.all()[0].userInfo);
        EXPECT_EQ(result.resultCode, PVGameSDKPaymentResult::Failed);
        EXPECT_EQ(result.payment.serialNumber, "G-1001");
        auto huds = TMRProgressHUD::hudsInView(&overlay);
        ASSERT_EQ(huds.size(), 1u);
        EXPECT_EQ(huds[0]->detailsText(), message);
        // The order is placed with the channel first and the checkout opens only on success, so a
        // refused order leaves the adapter without an order id.
        EXPECT_TRUE(standIn().lastOrderId().empty()) << "the checkout never opened";
        // Takes the failure badge down before the next case, which expects to find exactly one
        // HUD.
        TMRProgressHUD::dismissGlobalHUD();
    }
    TMRProgressHUD::setShowWindow(nullptr);
}

TEST(ChannelClientTest, TimedOnlineReportsFollowThePeriod)
{
    ChannelTestServer channel;
    ASSERT_EQ(channel.startClient(), 0);
    auto& report = PVGameSDKOnlineReportManager::defaultManager();
    // A short period that the server's replies confirm, so the timer repeats quickly here.
    report.setOnlineReportPeriod(0.2f);
    // A reply without a period puts the timer back to 60 seconds, as
    // ThePeriodRuleTakesTheServersPeriod checks, so the replies have to name the short one for the
    // pings to keep coming quickly. Both settings must be in place before the login sends its
    // first ping.
    channel.configure(R"({"next_ping_timeout": 0.2})");
    ASSERT_TRUE(channel.login());
    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return channel.envelopes(1004).size() >= 5; }));
    EXPECT_FLOAT_EQ(report.onlineReportTimer(), 0.2f);
    EXPECT_FALSE(report.firstRequest());
    for (const auto& ping : channel.envelopes(1004)) {
        // The ping has no parameters of its own, yet its block is still sent as an empty
        // dictionary. The user is identified by game_info in the envelope.
        EXPECT_EQ(requestBlock(ping, "ping_req"), PlistValue(PlistValue::Dict {}));
        EXPECT_EQ(ping.find("game_info")->find("uid")->toString(), "cu-standin-user");
    }

    // Logout stops the timer.
    PVGameSDK::defaultKDGame().logout();
    EXPECT_EQ(report.onlineReportTimer(), 0);
    EXPECT_TRUE(report.firstRequest());
    // The first pause lets a ping that was already on its way arrive before the count is taken.
    // The second covers three periods of 0.2 seconds, in which a timer still running would add to
    // it.
    ChannelTestServer::settle(std::chrono::milliseconds(300));
    size_t afterLogout = channel.envelopes(1004).size();
    ChannelTestServer::settle(std::chrono::milliseconds(600));
    EXPECT_EQ(channel.envelopes(1004).size(), afterLogout);
    EXPECT_FALSE(PVGameSDK::defaultKDGame().isLogined());
}

TEST(ChannelClientTest, ThePeriodRuleTakesTheServersPeriod)
{
    ChannelTestServer channel;
    ASSERT_EQ(channel.startClient(), 0);
    ASSERT_TRUE(channel.login());
    auto& report = PVGameSDKOnlineReportManager::defaultManager();
    // Waits until the ping sent by the login has set the timer, so its reply cannot interfere with
    // the cases below.
    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return report.onlineReportTimer() > 0; }));
    EXPECT_FLOAT_EQ(report.onlineReportPeriod(), 60);

    struct Case {
        const char* config;
        float period;
    };
    // The order of the cases matters. The 10 is ignored, so the 120 from the case before it must
    // still be in force, and the null then has to bring it down to 60.
    const std::vector<Case> cases = {
        {R"({"next_ping_timeout": 120})", 120},
        {R"({"next_ping_timeout": 10})", 120},   // below 15: ignored
        {R"({"next_ping_timeout": null})", 60},  // no period: back to 60
        {R"({"next_ping_timeout": 0})", 60},
        {R"({"replies": {"1004": {"function_res": {"cmd": 1004, "result": 2}}}})", 60},
    };
    for (const auto& c : cases) {
        channel.configure(c.config);
        // The login has already sent pings, so the test looks for growth over this count and not
        // for a fixed number.
        size_t before = channel.envelopes(1004).size();
        report.startOnlineReportTimer();
        ASSERT_TRUE(ChannelTestServer::waitFor([&] { return channel.envelopes(1004).size() > before; }));
        // An envelope is recorded when the request arrives, which is before the client has handled
        // the reply. The pause lets the new period take effect first.
        ChannelTestServer::settle(std::chrono::milliseconds(100));
        EXPECT_FLOAT_EQ(report.onlineReportPeriod(), c.period) << c.config;
        EXPECT_FLOAT_EQ(report.onlineReportTimer(), c.period) << c.config;
    }
    // No reply at all is read as result -1 with the default period of 60, so a lost ping does not
    // stop later ones.
    auto [result, period] = PVGameSDKOnlineReportManager::readPing(std::nullopt);
    EXPECT_EQ(result, -1);
    EXPECT_FLOAT_EQ(period, 60);
}

TEST(ChannelClientTest, LogoutClearsTheSessionAndIsAnnounced)
{
    ChannelTestServer channel;
    ASSERT_EQ(channel.startClient(), 0);
    ASSERT_TRUE(channel.login());
    PVGameSDK::defaultKDGame().uploadGamePlayerInfo(sampleRole());
    NotificationLog log({kPVGameNotification_Logout_Succeed});
    // Starts as true, so finding it false proves both that the observer ran and that the session
    // was already gone when it did.
    bool loggedInWhenAnnounced = true;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        kPVGameNotification_Logout_Succeed,
        [&](const Notification&) { loggedInWhenAnnounced = PVGameSDK::defaultKDGame().isLogined(); });
    PVGameSDK::defaultKDGame().logout();
    EXPECT_EQ(log.count(kPVGameNotification_Logout_Succeed), 1) << "announced before logout returns";
    EXPECT_FALSE(loggedInWhenAnnounced);
    auto& store = PVConfigureManager::defaultManager();
    // Logout removes what belongs to the user: token, role values and fuid. What init set up
    // stays, so the user can log in again without another init.
    EXPECT_FALSE(store.loginToken());
    EXPECT_FALSE(store.playerDict());
    EXPECT_EQ(store.fuid(), 0);
    EXPECT_EQ(store.appID(), "500013") << "configuration stays";
    EXPECT_EQ(store.thirdAppID(), "agg-1029");
    EXPECT_EQ(store.fdid().value_or(""), "fd-7f3a");
    EXPECT_TRUE(Aggregator::shared().userId().empty());

    // Real-name status from the aggregator, before and after a login.
    std::optional<bool> realName;
    // The answer is checked with no waiting in between, so the callback has to run before the
    // query returns. The optional shows that it ran at all.
    PVGameSDK::defaultKDGame().queryRealNameStatus([&](int code, bool name, int64_t) { realName = name; });
    EXPECT_EQ(realName, false);
    int answers = 0;
    PVGameSDK::defaultKDGame().openRealNameWindowInView(nullptr, [&](int) { ++answers; });
    PVGameSDK::defaultKDGame().openRealNameWindowInView(nullptr, [&](int) { ++answers; });
    EXPECT_EQ(answers, 2) << "one answer per request";
}
