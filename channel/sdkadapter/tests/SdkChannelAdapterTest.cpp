// The channel adapter over the SDK facade, against the stand-in platform server under Xvfb:
// the login guard (one window, cleared by a refusal at once and by a closed window), a login
// through the real window reported with the platform's sign, logout, the checkout answer, and
// the channel file in both its forms.

#include "channel/ChannelNotifications.h"
#include "channel/sdkadapter/ChannelFile.h"
#include "channel/sdkadapter/SdkChannelAdapter.h"
#include "platform/BuildSettings.h"
#include "platform/NotificationCenter.h"
#include "platformsdk/checkout/NBPayNoticeView.h"
#include "platformsdk/checkout/NBPayPolling.h"
#include "platformsdk/checkout/NBPayVC.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBHelperButton.h"
#include "platformsdk/ui/NBLoginVC.h"
#include "platformsdk/ui/NorbSDK.h"
#include "platformsdk/ui/VURorInitUtil.h"
#include "platformsdk/ui/tests/support/StandInFixture.h"
#include "tools/testing/GtkTesting.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tolvan;

namespace {

// Each case goes through a real file, since readPath has to find out from the bytes alone whether
// they are plain or encrypted.
TEST(ChannelFile, PlainOrEncryptedDictionaryElseEmpty)
{
    test::TempHome dir;
    std::string plist = PlistValue(PlistValue::Dict {{"channel_type", "12"}}).toXml();
    auto write = [&](const std::string& name, const std::string& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
        return dir.file(name);
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
    };
    // The unreadable cases fail at different steps. The empty dictionary parses but counts as
    // nothing read, the encrypted string decrypts but is no dictionary, and the 12 bytes of the
    // cut file are not a multiple of the 8-byte block, so decrypt refuses them before using the
    // key.
    const Case cases[] = {
        {"plain", plist, true},
        {"encrypted", *ChannelFile::encrypt(plist, BuildSettings::get(ChannelFile::kKeySetting)), true},
        {"other key", *ChannelFile::encrypt(plist, "otherkeyx"), false},
        {"empty dictionary", PlistValue(PlistValue::Dict {}).toXml(), false},
        {"not a dictionary", *ChannelFile::encrypt(PlistValue("12").toXml(), BuildSettings::get(ChannelFile::kKeySetting)), false},
        {"cut short", ChannelFile::encrypt(plist, BuildSettings::get(ChannelFile::kKeySetting))->substr(0, 12), false},
    };
    for (const Case& c : cases) {
        PlistValue::Dict dict = ChannelFile::readPath(write(c.name, c.bytes));
        EXPECT_EQ(dict.empty(), !c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(dict["channel_type"].toString(), "12") << c.name;
        }
    }
    // A file that cannot be opened gives the same empty dictionary as an unreadable one.
    EXPECT_TRUE(ChannelFile::readPath(dir.file("missing")).empty());
    // Only the key's first 8 bytes count, so a ninth letter makes no difference.
    EXPECT_EQ(ChannelFile::encrypt(plist, "zendrocfg"), ChannelFile::encrypt(plist, "zendrocfx"));
    // These keys differ in their eighth byte, the last one used. DES ignores the lowest bit of
    // each key byte, so the letters must differ in a higher bit: 'f' and 'x' do, while 'f' and 'g'
    // would give equal output.
    EXPECT_NE(ChannelFile::encrypt(plist, "zendrocfg"), ChannelFile::encrypt(plist, "zendrocxg"));
}

// Covers what the adapter can answer without a window or a server, so this test does not use the
// fixture below.
TEST(SdkChannelAdapter, MoneyAndRealNameAndChannelCode)
{
    EXPECT_EQ(SdkChannelAdapter::moneyText(600), "6.00");
    // Fewer than 100 hundredths still need a leading zero and two decimals.
    EXPECT_EQ(SdkChannelAdapter::moneyText(10), "0.10");
    EXPECT_EQ(SdkChannelAdapter::moneyText(0), std::nullopt);
    EXPECT_EQ(SdkChannelAdapter::moneyText(-100), std::nullopt);

    auto adapter = std::make_shared<SdkChannelAdapter>();
    // No login has set a status yet, which must read the same as status zero.
    PlistValue info = adapter->realNameInfo();
    EXPECT_EQ(info, PlistValue(PlistValue::Dict {{"realName", false}, {"age", -1}, {"realResumeGame", true}, {"other", ""}}));
    // An empty string given last leaves the id empty; no earlier value may survive it.
    adapter->updateUserId(PlistValue(int64_t(5)));
    adapter->updateUserId(PlistValue(""));
    EXPECT_EQ(adapter->userId(), "");

    test::TempHome dir;
    // Points the resource directory at an empty temporary one. With neither a configuration nor a
    // file, the default code is expected.
    setenv("TOLVAN_RESOURCES", dir.path().c_str(), 1);
    EXPECT_EQ(adapter->channelCode(), "977");
    // The file now has an entry but no channel_type, so the answer is none and not the default.
    // The same adapter sees the change because the file is read on each call.
    std::ofstream(dir.file(ChannelFile::kFileName)) << PlistValue(PlistValue::Dict {{"other", "x"}}).toXml();
    EXPECT_EQ(adapter->channelCode(), std::nullopt);
    // The file is still there, so this shows that the configuration's type comes first.
    adapter->initWithDictionary(PlistValue::Dict {{"channel_type", "31"}});
    EXPECT_EQ(adapter->channelCode(), "31");
    // The environment belongs to the whole process, so the variable must not stay behind for later
    // tests.
    unsetenv("TOLVAN_RESOURCES");
}

// Sets up a window, known SDK settings and a record of the adapter's login, logout and payment
// notices. The SDK objects are shared by the whole process, so what a test changes in them has to
// be set again or cleared.
class SdkChannelAdapterTest : public test::StandInFixture {
protected:
    void SetUp() override
    {
        // A skip here passes over the test body, but TearDown still runs and so must cope with a
        // setup that stopped at this point.
        if (!openWindow(640, 480))
            GTEST_SKIP() << "no display";
        ShareVale& share = ShareVale::sharedInstance();
        share.setLoginStyle(2);
        share.setIsNotAutoLogin(false);
        VURorInitUtil::sharedInstance().setUpdateUrl("");
        NBLoginVC::install();
        // The init notice is not observed, so the recorded list holds only login, logout and
        // payment answers.
        for (const char* name : {kAdapterLoginNotification, kAdapterLogoutNotification, kAdapterRechargeResultNotification})
            observers.push_back(NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
                notices.push_back(n);
                // Read inside the handler to prove that the adapter updates its user before it
                // posts, not after.
                userDuringNotice = adapter->userId();
            }));
    }

    void TearDown() override
    {
        NBLoginVC::closeCurrent();
        NBPayVC::closeCurrent();
        // The condition is never true, so this runs the main loop for the full 20 ms. Work queued
        // by the closing windows gets its turn while the fixture's members still exist.
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(20));
        NBHelperButton::destroyShared();
        VURorInitUtil::sharedInstance().setUpdateUrl("");
        // Clears the shared login window hook and layer host, so the next test starts without this
        // one's.
        NorbSDK::setLoginWindow(nullptr);
        LayerHost::setCurrent(nullptr);
    }

    // Must be a shared_ptr, because login takes a weak pointer to the adapter for its callbacks.
    std::shared_ptr<SdkChannelAdapter> adapter = std::make_shared<SdkChannelAdapter>();
    std::vector<NotificationCenter::Observer> observers;
    std::vector<Notification> notices;
    std::string userDuringNotice;
};

TEST_F(SdkChannelAdapterTest, LoginGuardOneWindowClearedByRefusalOrClosing)
{
    // Refused at once for an update: the next login asks again.
    VURorInitUtil::sharedInstance().setUpdateUrl("http://example.com/update");
    // The refusal comes inside the call, while the adapter still counts the window as opening. The
    // guard can therefore be checked at once, without running the main loop.
    adapter->login();
    EXPECT_FALSE(adapter->loginWindowOpen());
    VURorInitUtil::sharedInstance().setUpdateUrl("");

    adapter->login();
    NBLoginVC* first = NBLoginVC::current();
    ASSERT_TRUE(first);
    EXPECT_TRUE(adapter->loginWindowOpen());
    // The guard is set and a window is current, so this call returns early and the window stays
    // the same object.
    adapter->login();
    EXPECT_EQ(NBLoginVC::current(), first);

    // A refused attempt keeps the window and the guard.
    first->pwdLoginWithName("demo", "wrong");
    // The adapter posts no notice for a refused password, so there is nothing to wait for; the
    // test gives the answer a fixed 300 ms to arrive.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(NBLoginVC::current(), first);
    adapter->login();
    EXPECT_EQ(NBLoginVC::current(), first);

    // Closed without a login: the next login opens a window again.
    NBLoginVC::closeCurrent();
    // Lets the closing finish before the next login. The guard flag is still set here, and only
    // the missing window lets that login through.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    adapter->login();
    EXPECT_NE(NBLoginVC::current(), nullptr);
    // Neither the refusals nor the closed window may reach the aggregator as a login or a logout.
    EXPECT_TRUE(notices.empty());
}

// Walks one adapter through login, logout and a rejected buy, so each part starts from the state
// the part before it left.
TEST_F(SdkChannelAdapterTest, LoginReportsThePlatformSignThenLogoutAndCheckoutFailures)
{
    adapter->login();
    NBLoginVC* vc = NBLoginVC::current();
    ASSERT_TRUE(vc);
    vc->pwdLoginWithName("demo", "demo123");
    // A notice may stand between the password and the sub-accounts, so it is closed whenever it
    // shows. The window is compared with the current one before it is used, since it may close
    // while the loop runs.
    ASSERT_TRUE(test::pumpUntil([&] {
        if (NBLoginVC::current() == vc && vc->step() == NBLoginVC::Step::Notice)
            vc->closeNotice();
        return NBLoginVC::current() != vc || vc->subAccountCount() > 0;
    }));
    vc->chooseSubAccount(0);
    ASSERT_TRUE(test::pumpUntil([&] { return !notices.empty(); }));

    ASSERT_EQ(notices[0].name, kAdapterLoginNotification);
    // This reference points into the vector and is last used before logout adds a second notice,
    // which may move the elements.
    const PlistValue& info = notices[0].userInfo;
    EXPECT_EQ(info.find("error")->toInteger(-1), 0);
    EXPECT_EQ(info.find("userId")->toString(), "demo_1");
    ASSERT_TRUE(info.find("sessionId"));
    EXPECT_EQ(info.find("sessionId")->toString().size(), 32u);
    // The notice and the adapter must give the same session, since an observer may take it from
    // either.
    EXPECT_EQ(info.find("sessionId")->toString(), adapter->sessionId());
    EXPECT_EQ(userDuringNotice, "demo_1");
    EXPECT_TRUE(adapter->isLogin());
    EXPECT_FALSE(adapter->loginWindowOpen());
    // Age 20 means that the platform sent a nonzero status other than 2.
    EXPECT_EQ(adapter->realNameInfo().find("age")->toInteger(), 20);

    adapter->logout();
    // Logout posts inside the call, so no main loop run is needed. The exact count also shows that
    // one logout gives one notice.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].name, kAdapterLogoutNotification);
    EXPECT_EQ(adapter->userId(), "");
    EXPECT_EQ(adapter->sessionId(), "");
    EXPECT_FALSE(adapter->isLogin());
    // The login style set in SetUp must survive a logout.
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 2u);

    // An amount that is no payable one opens nothing and is answered as failed at once.
    AdapterProductInfo product;
    product.productOrderID = "cp-1";
    product.amountCents = 0;
    // Drops the login and logout notices, so the first one found below is the payment answer.
    notices.clear();
    adapter->buyOrderId("agg-1", product, {});
    // The rejection is queued on the main loop even though nothing was opened, so the test has to
    // run the loop to hear it.
    ASSERT_TRUE(test::pumpUntil([&] { return !notices.empty(); }));
    EXPECT_EQ(notices[0].name, kAdapterRechargeResultNotification);
    EXPECT_EQ(notices[0].userInfo.find("error")->toInteger(), -31);
    EXPECT_EQ(notices[0].userInfo.find("orderId")->toString(), "agg-1");
    EXPECT_EQ(notices[0].userInfo.find("cpOrderId")->toString(), "cp-1");
}

// The checkout's outcomes reach the aggregator as paid, cancelled and failed, each with the
// ids of its own order. A refused payment leaves the checkout open for another attempt and
// says so; leaving the checkout after it settles the order as cancelled.
TEST_F(SdkChannelAdapterTest, CheckoutOutcomesArePaidCancelledOrFailed)
{
    NBPayVC::install();
    ShareVale::sharedInstance().setUserName(std::string("player"));
    AdapterRoleInfo role;
    role.gameRoleID = "role-1";
    role.serverId = "s-1";
    // The act drives the open checkout to one outcome. The other fields describe the first notice
    // that follows; a second one is expected only when orderOpen is set.
    struct Case {
        const char* name;
        std::function<void(NBPayVC&)> act;
        int64_t error;
        bool orderOpen;
        bool unconfirmed = false;
    };
    const Case cases[] = {
        {"paid", [](NBPayVC& vc) { vc.doPay(); }, 0, false},
        {"cancelled", [](NBPayVC& vc) { vc.popAction(); }, -32, false},
        {"failed",
         [this](NBPayVC& vc) {
             control("script", R"({"path": "TtbpayBillion/ttbnew", "reply": {"json": {"z": 3, "c": "余额不足"}}})");
             vc.doPay();
         },
         -31, true},
        {"unconfirmed",
         [this](NBPayVC& vc) {
             // The coins' answer never comes and the balance shows no charge: after the asking,
             // the result view says it is not confirmed, and the player leaves it.
             control("script", R"({"path": "TtbpayBillion/ttbnew", "reply": {"json": {"z": 1}, "hold": true}})");
             // A short timeout and two quick balance requests bring the unconfirmed result in well
             // under a second. These settings are shared by the process, so they are put back
             // after the act, once the held reply is released.
             EncodedRequestChannel::sharedInstance().setTimeout(std::chrono::milliseconds(300));
             NBPayPolling::setInterval(std::chrono::milliseconds(20));
             NBPayPolling::setMaxRequests(2);
             vc.doPay();
             test::pumpUntil([&] {
                 return vc.noticeView() && vc.noticeView()->statusText() == NBCheckoutOrders::kUnconfirmedText;
             });
             vc.noticeView()->doCancel();
             control("release", R"({"path": "TtbpayBillion/ttbnew"})");
             EncodedRequestChannel::sharedInstance().setTimeout(EncodedRequestChannel::defaultTimeout);
             NBPayPolling::setInterval(NBPayPolling::kInterval);
             NBPayPolling::setMaxRequests(NBPayPolling::kMaxRequests);
         },
         -31, false, true},
    };
    // Numbers the orders from 1, so each case has its own pair of ids and a late answer from an
    // earlier case would not match.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterProductInfo product;
        product.amountCents = 600;
        product.productOrderID = "cp-" + std::to_string(++n);
        notices.clear();
        adapter->buyOrderId("agg-" + std::to_string(n), product, role);
        NBPayVC* vc = NBPayVC::current();
        ASSERT_TRUE(vc);
        // The checkout is not acted on until it has a pay style, which it gets only as the main
        // loop runs.
        ASSERT_TRUE(test::pumpUntil([&] { return vc->payStyle() != 0; }));
        c.act(*vc);
        ASSERT_TRUE(test::pumpUntil([&] { return !notices.empty(); }));
        const PlistValue& info = notices[0].userInfo;
        EXPECT_EQ(info.find("error")->toInteger(), c.error);
        EXPECT_EQ(info.find("orderId")->toString(), "agg-" + std::to_string(n));
        EXPECT_EQ(info.find("cpOrderId")->toString(), "cp-" + std::to_string(n));
        // Tests whether the key is there, not its value, because the adapter leaves a false flag
        // out.
        EXPECT_EQ(info.find("orderOpen") != nullptr, c.orderOpen);
        EXPECT_EQ(info.find("unconfirmed") != nullptr, c.unconfirmed);
        // After a refusal the same window must still be current. Leaving it then gives a second
        // notice for the same order: -32, and without orderOpen, so the order is settled.
        if (c.orderOpen) {
            ASSERT_NE(info.find("orderOpen"), nullptr);
            EXPECT_TRUE(info.find("orderOpen")->toBool());
            EXPECT_EQ(NBPayVC::current(), vc);
            vc->popAction();
            ASSERT_TRUE(test::pumpUntil([&] { return notices.size() == 2; }));
            EXPECT_EQ(notices[1].userInfo.find("error")->toInteger(), -32);
            EXPECT_EQ(notices[1].userInfo.find("orderId")->toString(), "agg-" + std::to_string(n));
            EXPECT_EQ(notices[1].userInfo.find("orderOpen"), nullptr);
        }
        // Closes what the case left open, so the next buy meets no earlier checkout.
        NBPayVC::closeCurrent();
    }
    // The order the checkout was opened with: the amount as "%.2f", the aggregator's order id
    // as the pass-through field.
    auto orders = received("TtbpayBillion/ttbnew");
    ASSERT_FALSE(orders.empty());
    // The first request comes from the paid case, order 1. Its 600 hundredths arrive here as "60",
    // and the ids are those given to buyOrderId.
    EXPECT_EQ(orders[0]["p"], "60");
    EXPECT_EQ(orders[0]["y"], "agg-1");
    EXPECT_EQ(orders[0]["x"], "role-1");
    EXPECT_EQ(orders[0]["h"], "s-1");
    // TearDown clears the login window hook but not the checkout one, so it is cleared here.
    NorbSDK::setCheckout(nullptr);
}

// The game buys again while the checkout is open, after a refused attempt or before any: the
// order given way to is answered as cancelled, with its own ids, before the new order's
// outcome, which carries the new order's ids.
TEST_F(SdkChannelAdapterTest, ABuyOverAnOpenCheckoutCancelsTheOrderItReplaces)
{
    NBPayVC::install();
    ShareVale::sharedInstance().setUserName(std::string("player"));
    AdapterRoleInfo role;
    role.gameRoleID = "role-1";
    // Places an order and waits until its checkout can be used. Null means that no checkout is
    // open or that it never got a pay style.
    auto buy = [&](const std::string& n) -> NBPayVC* {
        AdapterProductInfo product;
        product.amountCents = 600;
        product.productOrderID = "cp-" + n;
        adapter->buyOrderId("agg-" + n, product, role);
        NBPayVC* vc = NBPayVC::current();
        if (vc && !test::pumpUntil([&] { return vc->payStyle() != 0; }))
            return nullptr;
        return vc;
    };
    struct Heard {
        std::string order;
        int64_t error;
        bool open;
    };
    // The second round uses orders 3 and 4, so no id from the first round can satisfy its checks.
    for (bool attempted : {true, false}) {
        SCOPED_TRACE(attempted ? "after a refused attempt" : "before any attempt");
        notices.clear();
        const std::string first = attempted ? "1" : "3", second = attempted ? "2" : "4";
        NBPayVC* vc = buy(first);
        ASSERT_TRUE(vc);
        std::vector<Heard> expected;
        if (attempted) {
            control("script", R"({"path": "TtbpayBillion/ttbnew", "reply": {"json": {"z": 3, "c": "余额不足"}}})");
            vc->doPay();
            // Waits for the refusal before the second buy; otherwise the payment would still be
            // under way, which is the different case tested last.
            ASSERT_TRUE(test::pumpUntil([&] { return notices.size() == 1; }));
            expected.push_back({first, -31, true});
        }
        vc = buy(second);
        ASSERT_TRUE(vc);
        vc->doPay();
        // The list follows the order in which the notices must arrive. After a refused attempt
        // that is order 1 with -31 and still open, order 1 with -32, then order 2 with 0; without
        // an attempt, only the last two, for orders 3 and 4.
        expected.push_back({first, -32, false});
        expected.push_back({second, 0, false});
        // The count is compared exactly and the contents are checked afterwards, so a notice in
        // the wrong order fails below.
        ASSERT_TRUE(test::pumpUntil([&] { return notices.size() == expected.size(); }));
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const PlistValue& info = notices[i].userInfo;
            EXPECT_EQ(info.find("error")->toInteger(), expected[i].error);
            EXPECT_EQ(info.find("orderId")->toString(), "agg-" + expected[i].order);
            EXPECT_EQ(info.find("cpOrderId")->toString(), "cp-" + expected[i].order);
            EXPECT_EQ(info.find("orderOpen") != nullptr, expected[i].open);
        }
        NBPayVC::closeCurrent();
    }

    // A buy while the open order's payment is under way (its balance payment not answered
    // yet): the new order is answered as failed with its own ids, and the first one, left
    // alone, hears its payment.
    notices.clear();
    NBPayVC* vc = buy("5");
    ASSERT_TRUE(vc);
    control("script", R"({"path": "TtbpayBillion/ttbnew", "reply": {"json": {"z": 1, "b": "B-5", "c": "支付成功"}, "hold": true}})");
    vc->doPay();
    // The reply is held back, so once the request has been counted the payment stays unanswered
    // until the release.
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("TtbpayBillion/ttbnew") > 0; }));
    // The same window comes back, which shows that the second buy did not replace the checkout of
    // order 5.
    EXPECT_EQ(buy("6"), vc);
    // The answer to order 6 must arrive while the reply for order 5 is still held. Releasing that
    // reply afterwards fixes the order of the two notices.
    ASSERT_TRUE(test::pumpUntil([&] { return notices.size() == 1; }));
    control("release", R"({"path": "TtbpayBillion/ttbnew"})");
    ASSERT_TRUE(test::pumpUntil([&] { return notices.size() == 2; }));
    const std::pair<const char*, int64_t> heard[] = {{"6", -31}, {"5", 0}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const PlistValue& info = notices[i].userInfo;
        EXPECT_EQ(info.find("error")->toInteger(), heard[i].second);
        EXPECT_EQ(info.find("orderId")->toString(), std::string("agg-") + heard[i].first);
        EXPECT_EQ(info.find("cpOrderId")->toString(), std::string("cp-") + heard[i].first);
        // The failure of order 6 must not claim an open checkout: the one on screen belongs to
        // order 5.
        EXPECT_EQ(info.find("orderOpen"), nullptr);
    }
    // Cleared here for the same reason as in the test above: the checkout hook outlives the
    // fixture.
    NorbSDK::setCheckout(nullptr);
}

} // namespace
