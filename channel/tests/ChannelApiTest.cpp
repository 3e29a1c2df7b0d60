/*
 * Runs the channel client's init, login and role-report calls against a local test server and
 * checks both ends: the result handed to the callback and the envelope the server received. The
 * fixture stores an app ID and key, and its helpers turn the asynchronous calls into blocking ones
 * by waiting for the callback. The managers and the configuration store are shared singletons, so
 * what one init writes, such as fdid and paid, shows up in the next request. Received requests are
 * kept in arrival order, which is why the tests pick them by index.
 */
#include "channel/PVConfigureManager.h"
#include "channel/PVGameSDKInitManager.h"
#include "channel/PVGameSDKLoginManager.h"
#include "channel/PVGameSDKUploadPlayerInfoManager.h"
#include "support/ChannelTestServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace tolvan;
using test::ChannelTestServer;

namespace {

class ChannelApiTest : public ::testing::Test {
protected:
    ChannelTestServer channel;

    ChannelApiTest()
    {
        // The server member is constructed before this body runs, so the ID and key are written
        // after its set-up. The ID reappears as the last path segment of the request URLs, and the
        // key has to match the server's for a reply to be readable.
        auto& store = PVConfigureManager::defaultManager();
        store.setAppID("500013");
        store.setAppKey(test::channelTestKey);
    }

    struct InitOutcome {
        // -100 marks a callback that never ran; the failures these tests expect arrive as -1 or as
        // the server's own code, such as 9.
        int result = -100;
        std::string msg;
        std::optional<TMRKDSDKInitResultData> data;
    };
    InitOutcome runInit()
    {
        std::optional<InitOutcome> outcome;
        PVGameSDKInitManager::defaultManager().asyncInit(
            [&](int result, const std::string& msg, const std::optional<TMRKDSDKInitResultData>& data) {
                outcome = InitOutcome {result, msg, data};
            });
        // EXPECT rather than ASSERT, because a fatal assertion returns void and does not compile
        // in a function with a return value. On a timeout the test is marked failed and the -100
        // outcome goes back to the caller.
        EXPECT_TRUE(ChannelTestServer::waitFor([&] { return outcome.has_value(); }));
        return outcome.value_or(InitOutcome {});
    }

    int runLogin(const std::string& uid, const std::string& token, const std::string& name, std::string* replyUid = nullptr)
    {
        std::optional<int> result;
        PVGameSDKLoginManager::defaultManager().asyncLogin(
            uid, token, name, [&](int r, const std::string& u, const std::string&, const std::string&, int64_t) {
                result = r;
                // This is the uid from the reply, which may differ from the one sent: "u-1" comes
                // back as "cu-u-1".
                if (replyUid)
                    *replyUid = u;
            });
        EXPECT_TRUE(ChannelTestServer::waitFor([&] { return result.has_value(); }));
        return result.value_or(-100);
    }
};

// A failed ASSERT in here leaves just this helper; the calling test carries on with its next
// statement.
void writeInfoPlist(const std::string& resources, PlistValue::Dict entries)
{
    std::filesystem::create_directories(resources);
    ASSERT_TRUE(PlistValue(std::move(entries)).writeFile(resources + "/Info.plist"));
}

} // namespace

TEST_F(ChannelApiTest, InitCarriesTheEnvelopeAndFillsTheStore)
{
    InitOutcome outcome = runInit();
    EXPECT_EQ(outcome.result, 0);
    ASSERT_TRUE(outcome.data);
    ASSERT_TRUE(outcome.data->channelParams);
    EXPECT_EQ(outcome.data->channelParams->find("appid")->toString(), "agg-1029");
    auto& store = PVConfigureManager::defaultManager();
    EXPECT_EQ(store.fdid().value_or(""), "fd-7f3a");
    EXPECT_EQ(store.paid().value_or(PlistValue()).toInteger(), 31);

    auto received = channel.received();
    ASSERT_EQ(received.size(), 1u);
    // The base URL ends in "/" and is used as stored.
    EXPECT_EQ(received[0].find("path")->toString(), "//api/user_init/500013/");
    const PlistValue& envelope = *received[0].find("envelope");
    const PlistValue& device = *envelope.find("device_info");
    EXPECT_EQ(device.find("os")->toString(), "ios");
    EXPECT_EQ(device.find("imei")->toString(), "iOS-");
    EXPECT_EQ(device.find("fdid")->toString(), "") << "before the init reply";
    EXPECT_EQ(device.find("brand")->toString(), "Unknown");
    EXPECT_EQ(device.find("product_id")->toInteger(), 171);
    EXPECT_EQ(device.find("sys_platform")->toInteger(), 2);
    // Until an init reply has supplied paid, the key is left out altogether, whereas fdid is sent
    // as an empty string.
    EXPECT_EQ(envelope.find("channel_info")->find("paid"), nullptr);
    const PlistValue& game = *envelope.find("game_info");
    EXPECT_EQ(game.find("appid")->toString(), "500013");
    EXPECT_EQ(game.find("uid")->toString(), "");
    EXPECT_EQ(game.find("access_token")->toString(), "");
    // The argument is -1, so a 0 cannot be that fallback handed back.
    EXPECT_EQ(game.find("fuid")->toInteger(-1), 0);
    EXPECT_EQ(game.find("server_id"), nullptr);
    EXPECT_EQ(envelope.find("function")->find("cmd")->toInteger(), 1001);

    // The next request carries what the init handed out.
    runInit();
    // Index 1 is the second init, since the list still holds the envelope of the first. If it were
    // missing, at() would throw and fail the test instead of reading past the end.
    const PlistValue second = channel.envelopes(1001).at(1);
    EXPECT_EQ(second.find("device_info")->find("fdid")->toString(), "fd-7f3a");
    EXPECT_EQ(second.find("channel_info")->find("paid")->toInteger(), 31);
}

TEST_F(ChannelApiTest, ChannelInfoFollowsTheBundleKeys)
{
    struct Case {
        std::optional<PlistValue> pid;
        std::optional<std::string> ext;
        std::optional<int64_t> expectedPid;
        std::optional<std::string> expectedExt;
    };
    // A pid is sent when it is above zero and an ext when it is not empty: 12 and "promo" go
    // through, while 0, -3 and "" have the same effect as a missing key.
    const std::vector<Case> cases = {
        {PlistValue(12), std::string("promo"), 12, std::string("promo")},
        {PlistValue(0), std::string(""), std::nullopt, std::nullopt},
        {PlistValue(-3), std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    // The variable must be set by now, because a std::string cannot be built from a null pointer.
    std::string resources = std::getenv("TOLVAN_RESOURCES");
    for (size_t i = 0; i < cases.size(); ++i) {
        PlistValue::Dict info {{"CFBundleVersion", "7"}};
        if (cases[i].pid)
            info["QRBSDK_PV_Pid"] = *cases[i].pid;
        if (cases[i].ext)
            info["QRBSDK_PV_Ext"] = *cases[i].ext;
        // The dictionary is built afresh and the file rewritten for each case, so the keys of case
        // 0 cannot linger in case 3. Each case then runs one init, which keeps the envelope index
        // equal to i.
        writeInfoPlist(resources, info);
        runInit();
        PlistValue envelope = channel.envelopes(1001).at(i);
        const PlistValue& channelInfo = *envelope.find("channel_info");
        const PlistValue* pid = channelInfo.find("pid");
        const PlistValue* ext = channelInfo.find("ext");
        EXPECT_EQ(pid ? std::optional(pid->toInteger()) : std::nullopt, cases[i].expectedPid) << i;
        EXPECT_EQ(ext ? std::optional(ext->toString()) : std::nullopt, cases[i].expectedExt) << i;
        EXPECT_EQ(envelope.find("game_info")->find("version")->toString(), "7");
    }
}

TEST_F(ChannelApiTest, RepliesThatAreNotUsableFail)
{
    struct Case {
        const char* config;
        int expected;
    };
    // A reply for another command, one without a result and one without "function_res" all become
    // -1, whereas a result the server does state, such as 9, is passed on unchanged.
    const std::vector<Case> cases = {
        {R"({"replies": {"1001": {"function_res": {"cmd": 1003, "result": 0}}}})", -1},
        {R"({"replies": {"1001": {"function_res": {"cmd": 1001, "msg": "no result"}}}})", -1},
        {R"({"replies": {"1001": {"something": 1}}})", -1},
        {R"({"replies": {}, "init_result": 9, "init_msg": "closed"})", 9},
        {R"({"init_result": 0, "replies": {"1001": {"function_res": {"cmd": 1001, "result": 0}}}})", 0},
    };
    for (const auto& c : cases) {
        channel.configure(c.config);
        InitOutcome outcome = runInit();
        EXPECT_EQ(outcome.result, c.expected) << c.config;
    }
    // The last one succeeded without "init_res": no data, and the store forgets paid and fdid.
    EXPECT_FALSE(PVConfigureManager::defaultManager().fdid());
    EXPECT_FALSE(PVConfigureManager::defaultManager().paid());

    // A wrong key on the server's side: nothing readable comes back.
    PVConfigureManager::defaultManager().setAppKey("ffffffffffffffff");
    EXPECT_EQ(runInit().result, -1);
    // No server at all.
    setenv("TOLVAN_CHANNEL_API_BASE_URL", "http://127.0.0.1:1/", 1);
    EXPECT_EQ(runInit().result, -1);
}

TEST_F(ChannelApiTest, AReplyWhoseLengthCountsATerminatorIsRead)
{
    // The switch must make no difference to the caller: result 0, data present and the store
    // filled, just as with an ordinary reply.
    channel.configure(R"({"reply_terminator": true})");
    InitOutcome outcome = runInit();
    EXPECT_EQ(outcome.result, 0);
    ASSERT_TRUE(outcome.data);
    EXPECT_EQ(PVConfigureManager::defaultManager().fdid().value_or(""), "fd-7f3a");
}

TEST_F(ChannelApiTest, PlainHttpOnlyWhereTheSettingsAllowIt)
{
    const std::pair<const char*, int> cases[] = {{"0", -1}, {"", -1}, {"true", 0}, {"1", 0}};
    for (const auto& [allow, result] : cases) {
        // The value changes between requests of one process, so the client has to consult it per
        // request; a value cached at the first init would fail the later cases.
        setenv("TOLVAN_ALLOW_PLAIN_HTTP", allow, 1);
        // The server's list grows through the loop, so the check is relative: the comparison adds
        // 1 for an accepted request and 0 for a refused one, giving totals of 0, 0, 1 and 2.
        const size_t before = channel.received().size();
        EXPECT_EQ(runInit().result, result) << allow;
        // A refused request never leaves the app.
        EXPECT_EQ(channel.received().size(), before + (result == 0)) << allow;
    }
}

TEST_F(ChannelApiTest, LoginRequestsCarryOnlyWhatIsSet)
{
    std::string uid;
    EXPECT_EQ(runLogin("u-1", "tok-1", "", &uid), 0);
    EXPECT_EQ(uid, "cu-u-1");
    EXPECT_EQ(runLogin("", "", ""), 0);
    auto logins = channel.envelopes(1002);
    ASSERT_EQ(logins.size(), 2u);
    const PlistValue& first = *logins[0].find("function")->find("login_req");
    EXPECT_EQ(first.find("uid")->toString(), "u-1");
    EXPECT_EQ(first.find("access_token")->toString(), "tok-1");
    EXPECT_EQ(first.find("username"), nullptr);
    // With uid, token and name all empty the block is still sent, as an empty dictionary.
    EXPECT_EQ(logins[1].find("function")->find("login_req")->dict()->size(), 0u);
    // Index 0 is already the login: no init runs in this test, so a login does not depend on one.
    EXPECT_EQ(channel.received()[0].find("path")->toString(), "//api/user_login/500013/");

    channel.configure(R"({"login_failures": 1})");
    EXPECT_EQ(runLogin("u-2", "t", "n"), 7);
}

TEST_F(ChannelApiTest, RoleReportsSendTheirNonEmptyValues)
{
    std::optional<int> result;
    GamePlayerInfo info;
    info.playerID = "r-9";
    info.severID = "s-2";
    info.playerNickName = "";
    PVGameSDKUploadPlayerInfoManager::defaultManager().asyncUpload(info, [&](int r) { result = r; });
    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 0);
    auto reports = channel.envelopes(1005);
    ASSERT_EQ(reports.size(), 1u);
    const PlistValue& block = *reports[0].find("function")->find("submit_role_info_req");
    // Comparing the whole dictionary also catches extras: neither the empty nickname nor a field
    // that was never set may appear.
    EXPECT_EQ(block, PlistValue(PlistValue::Dict {{"role_id", "r-9"}, {"server_id", "s-2"}}));

    // The reply belongs at the top level: under "function_res" it does not count.
    result.reset();
    channel.configure(R"({"replies": {"1005": {"function_res": {"cmd": 1005, "result": 0}}}})");
    PVGameSDKUploadPlayerInfoManager::defaultManager().asyncUpload(info, [&](int r) { result = r; });
    // The reset above matters here: with the earlier 0 still held, this wait would end at once and
    // the old result would be checked.
    ASSERT_TRUE(ChannelTestServer::waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, -1);
}
