// The SDK's entry against the stand-in platform server under Xvfb: start-up with and without
// an update address, the login refused with one update prompt at most, the window's failure
// codes as integers, the role report, the URL hand-overs and the orientation mask.

#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBUpdateView.h"
#include "platformsdk/ui/NorbSDK.h"
#include "platformsdk/ui/VURorInitUtil.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <memory>

using namespace tolvan;

namespace {

// Fixture for the tests that need a window. The SDK keeps its login window, current layer host and
// update address in process-wide state, so SetUp and TearDown reset what one test would otherwise
// leave for the next.
class NorbSDKTest : public test::StandInFixture {
protected:
    void SetUp() override
    {
        // A skip here leaves the test body out, but GoogleTest still runs TearDown, which
        // therefore may not rely on an open window.
        if (!openWindow(480, 320))
            GTEST_SKIP() << "no display";
        // The shared instance outlives each test. An address left by an earlier one would make
        // this test's logins fail with the update code before they reach the login window.
        VURorInitUtil::sharedInstance().setUpdateUrl("");
    }

    void TearDown() override
    {
        // The host belongs to this fixture's window, so the global pointer is cleared before the
        // fixture is destroyed.
        LayerHost::setCurrent(nullptr);
        // The callbacks installed by the tests capture locals by reference; by now those locals
        // are gone, and a later login would write into them.
        NorbSDK::setLoginWindow(nullptr);
    }

    // Counts the update prompts on screen by widget name, so it depends on the view carrying
    // exactly the name "NBUpdateView".
    size_t prompts() const
    {
        auto layers = window.host->layers();
        return std::count_if(layers.begin(), layers.end(),
                             [](Gtk::Widget* w) { return w->get_name() == "NBUpdateView"; });
    }

    // Runs one start-up against a chosen service reply. The text is pasted unquoted into the
    // scenario, so it has to be a complete JSON value.
    void startUp(const std::string& kefuReply)
    {
        control("scenario", R"({"replies": {"Service/getkefu": [)" + kefuReply + "]}}");
        // A test may start up several times; comparing with the count taken beforehand makes the
        // wait end on this start-up's request, not on an earlier one.
        size_t before = requestsTo("Service/getkefu");
        NorbSDK::didFinishLaunching();
        // In a helper this assertion leaves only startUp; the calling test goes on after a
        // failure.
        ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("Service/getkefu") > before; }));
        // The request count shows only that the server was asked. The predicate never holds, so
        // this pumps for the full 200 ms and gives the reply time to be handled.
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    }
};

TEST_F(NorbSDKTest, UpdateAddressBlocksLoginsWithOnePromptAtMost)
{
    int opened = 0;
    NorbSDK::setLoginWindow([&](NorbSDK::LoginSuccess, NorbSDK::WindowFailure) { ++opened; });
    std::vector<std::pair<int64_t, std::string>> failures;
    auto login = [&] {
        NorbSDK::loadLoginViewResultSuccess(nullptr,
                                            [&](int64_t code, const std::string& m) { failures.emplace_back(code, m); });
    };

    // An address without "://", a refusal code and a reply that does not decode block nothing.
    for (const char* reply : {R"({"code": 1, "data": {"url": "www.example.com/update"}})",
                              R"({"code": 0, "data": {"url": "http://example.com/update"}})",
                              R"({"data": {"url": "http://example.com/update"}})"}) {
        startUp(reply);
        login();
        EXPECT_EQ(failures.size(), 0u) << reply;
        EXPECT_EQ(prompts(), 0u) << reply;
    }
    // One opening for each of the three harmless replies; the refused logins below must leave the
    // count at 3.
    EXPECT_EQ(opened, 3);

    startUp(R"({"code": 1, "data": {"url": "http://example.com/update"}})");
    // The prompt is already up after start-up, before a login is tried.
    EXPECT_EQ(prompts(), 1u);
    login();
    login();
    // Fatal, because the next line indexes the vector. Each refused login reports its own failure,
    // while the prompt count stays at one.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], std::make_pair(int64_t(-10), std::string("SDK需要更新")));
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(prompts(), 1u);
}

TEST_F(NorbSDKTest, WindowFailureCodesReachTheAdapterAsIntegers)
{
    NorbSDK::WindowFailure windowFailed;
    NorbSDK::LoginSuccess windowSucceeded;
    NorbSDK::setLoginWindow([&](NorbSDK::LoginSuccess s, NorbSDK::WindowFailure f) {
        windowSucceeded = std::move(s);
        windowFailed = std::move(f);
    });
    int64_t code = 0;
    std::string message;
    std::vector<std::string> success;
    NorbSDK::loadLoginViewResultSuccess(
        [&](const std::string& t, const std::string& u, const std::string& s, const std::string& r) {
            success = {t, u, s, r};
        },
        [&](int64_t c, const std::string& m) { code = c, message = m; });
    // The window has to be opened within the call itself, as nothing is pumped in between. Calling
    // an empty std::function below would throw.
    ASSERT_TRUE(windowFailed);

    struct Case {
        const char* code;
        int64_t expected;
    };
    // An absent or unreadable code is no status of the service: never 0.
    for (Case c : {Case{"501", 501}, Case{"-8", -8}, Case{"-9", -9}, Case{"0", 0}, Case{"", 501}, Case{"x1", 501}}) {
        // The window passes message first and code as text; the adapter receives the integer
        // first. So "-8" arrives as -8, while "" and "x1" both arrive as 501.
        windowFailed("消息", c.code);
        EXPECT_EQ(code, c.expected) << c.code;
        EXPECT_EQ(message, "消息");
    }
    // Success takes a separate path, and all four strings must arrive unchanged and in the same
    // order.
    windowSucceeded("1700000000", "sub_1", "sign", "1");
    EXPECT_EQ(success, (std::vector<std::string>{"1700000000", "sub_1", "sign", "1"}));
}

TEST_F(NorbSDKTest, RoleReportAnswersOneZeroOrTwo)
{
    ShareVale::sharedInstance().setUserName(std::string("player"));
    std::vector<int> results;
    auto report = [&](const std::string& zoneName, std::optional<std::string> attach) {
        NorbSDK::SetUserInfoDataWithRoleId("r1", "名字", "9", "z1", zoneName, attach,
                                           [&](int r) { results.push_back(r); });
    };
    // An empty zone name is answered with 2 before the call returns, which is why the result is
    // checked without pumping.
    report("", "a");
    ASSERT_EQ(results, std::vector<int>{2});
    EXPECT_EQ(requestsTo("User/setRole"), 0u);

    // A missing attach does not stop the report: it goes to the server, and acceptance gives 1.
    report("一区", std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[1], 1);

    // From here on the service refuses with code 0, which must come back as 0, distinct from the 2
    // of a report that was not sent.
    control("scenario", R"({"replies": {"User/setRole": [{"code": 0, "msg": "失败"}]}})");
    report("一区", "a");
    ASSERT_TRUE(test::pumpUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results[2], 0);
}

TEST_F(NorbSDKTest, QuickLoginNeedsOurOwnNonce)
{
    ShareVale& share = ShareVale::sharedInstance();
    // Known starting values, so that a refused URL can be told from one that overwrote the
    // account.
    share.setUserName(std::string("before"));
    share.setPassWord(std::string("kept"));

    // From an unknown sender: refused, nothing stored.
    NorbSDK::handleOpenURL("NorbelAliPayScheme1001://PELO_QUICK&intruder&stolen");
    NorbSDK::handleOpenURL("NorbelAliPayScheme1001://PELO_QUICK&intruder&stolen?nonce=guess");
    EXPECT_EQ(share.userName(), "before");
    EXPECT_EQ(share.passWord(), "kept");

    std::string handOver = NorbSDK::beginQuickLoginHandOver();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // It also guarantees that "nonce=" is present for the next line.
    ASSERT_EQ(handOver.rfind("tarnBox://quickLogin&1001?nonce=", 0), 0u) << handOver;
    // The 6 is the length of "nonce="; everything after it is the nonce.
    std::string nonce = handOver.substr(handOver.find("nonce=") + 6);
    // Another game's scheme is ignored and does not spend the nonce.
    NorbSDK::handleOpenURL("NorbelAliPayScheme1002://PELO_QUICK&other&pw?nonce=" + nonce);
    EXPECT_EQ(share.userName(), "before");
    // Our scheme in any case, four parts: the second and the last.
    NorbSDK::handleOpenURL("norbelalipayscheme1001://PELO_QUICK&boxuser&x&boxpass?nonce=" + nonce);
    EXPECT_EQ(share.userName(), "boxuser");
    EXPECT_EQ(share.passWord(), "boxpass");
    // The nonce is spent.
    NorbSDK::handleOpenURL("NorbelAliPayScheme1001://PELO_QUICK&again&pw?nonce=" + nonce);
    EXPECT_EQ(share.userName(), "boxuser");
}

TEST_F(NorbSDKTest, SafepayGoesToThePaymentBridgeOnly)
{
    std::vector<std::string> returned;
    NorbSDK::setPaymentReturnHandler([&](const std::string& url) { returned.push_back(url); });
    NorbSDK::handleOpenURL("NorbelAliPayScheme1001://safepay/?resultStatus=9000");
    NorbSDK::handleOpenURL("NorbelAliPayScheme2002://safepay/?resultStatus=9000");
    NorbSDK::handleOpenURL("NorbelAliPayScheme1001://other");
    // Only the first URL has both the scheme ending in 1001 and the safepay part; the other two
    // each lack one of them.
    EXPECT_EQ(returned, std::vector<std::string>{"NorbelAliPayScheme1001://safepay/?resultStatus=9000"});
    // The handler holds a reference to the local vector and TearDown does not clear it, so it is
    // removed here.
    NorbSDK::setPaymentReturnHandler(nullptr);
}

// Needs no window, since the mask is computed from the list passed in.
TEST(NorbSDKOrientation, MaskFromDeclaredOrientations)
{
    struct Case {
        std::vector<std::string> declared;
        unsigned mask;
    };
    // Portrait contributes 2 and either landscape side brings both, 24; together 26. Upside-down
    // adds nothing, and an empty list falls back to 24.
    for (const Case& c : {Case{{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeRight"}, 26},
                          Case{{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown"}, 2},
                          Case{{"UIInterfaceOrientationLandscapeLeft"}, 24},
                          Case{{}, 24}}) {
        EXPECT_EQ(NorbSDK::supportedInterfaceOrientations(c.declared), c.mask);
    }
}

} // namespace
