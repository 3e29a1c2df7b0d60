#include "platform/AdvertisingIdentifier.h"
#include "platform/HttpClient.h"
#include "platform/MainThread.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBAccountRequests.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBJson.h"
#include "platformsdk/core/NBPayRequests.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/tests/support/SdkTestEnvironment.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tolvan;

namespace {

// Expected wherever a request carries the advertising identifier, and used as a contrast to the
// store's own identifier, which must differ from it.
const std::string kZeroUuid = "00000000-0000-0000-0000-000000000000";

// One stand-in server and one app home per test process: the store is a process singleton.
class RequestsTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<test::TempHome> home;
    static inline std::unique_ptr<test::SdkResources> resources;
    static inline std::unique_ptr<test::LocalServer> server;

    static void SetUpTestSuite()
    {
        // The home directory comes first, so that it is in place before a test touches the store,
        // which is created once and then stays for the whole process.
        home = std::make_unique<test::TempHome>();
        resources = std::make_unique<test::SdkResources>();
        // These values return in the expected fields: 1001 is the "j" and 2001 the "d" of a coin
        // order, and agent-7 is its "e". Changing one here means changing the expected strings
        // too.
        resources->writeNBPlist({{"NORBEL_APPKEY", PlistValue("key")},
                                 {"NORBEL_GAMEID", PlistValue("1001")},
                                 {"NORBEL_APPID", PlistValue("2001")},
                                 {"NORBEL_AGENT", PlistValue("agent-7")}});
        server = std::make_unique<test::LocalServer>(
            std::vector<std::string> {"python3", test::LocalServer::sourcePath("tools/platformserver/server.py")});
    }

    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of the set-up, and explicitly, because static members
        // would otherwise live until the process ends.
        server.reset();
        resources.reset();
        home.reset();
    }

    void SetUp() override
    {
        // Set again before each test because the transport test points the variable at a dead
        // port. A test that stops early therefore cannot pass that address on to the next.
        setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
        control("reset");
        ShareVale& share = ShareVale::sharedInstance();
        share.setUserName(std::string("player"));
        // The sub-account and the token decide whether optional fields such as "tr" and "tk" are
        // sent. The store keeps them between tests, so they start absent and a test that wants
        // them sets them.
        share.setSubUserName(std::nullopt);
        share.setLoginToken(std::nullopt);
    }

    static PlistValue control(const std::string& name, const std::string& body = {})
    {
        // Listing the requests is the one control call made with GET; the others are POST, even
        // without a body. The call blocks and does not depend on the main thread's queue, so it
        // can be used inside a wait condition.
        HttpRequest request {body.empty() && name == "requests" ? "GET" : "POST", server->url("/__control/" + name)};
        request.body = body;
        return NBJson::parse(HttpClient::sendBlocking(request).body);
    }

    // The next request to `path` gets `reply` (a JSON text of the script format).
    static void script(const std::string& path, const std::string& reply)
    {
        // Both parts are pasted in without escaping, so the path must need none and the reply must
        // already be valid JSON. Several replies for one path queue up and are used in the order
        // they were scripted.
        control("script", R"({"path":")" + path + R"(","reply":)" + reply + "}");
    }

    static PlistValue received()
    {
        // Gives the newest request, or null when the server has recorded none. Control calls are
        // not among them, or asking for the list would hide the request under test.
        PlistValue all = control("requests");
        return all.array() && !all.array()->empty() ? all.array()->back() : PlistValue();
    }

    static size_t receivedCount()
    {
        PlistValue all = control("requests");
        return all.array() ? all.array()->size() : 0;
    }

    // The server reports the fields as an array of [key, value] pairs. That keeps the order in
    // which they were sent, which an object would not guarantee and which the tests compare. A
    // request without such a list gives no keys.
    static std::vector<std::string> keysOf(const PlistValue& request)
    {
        std::vector<std::string> keys;
        if (const PlistValue* params = request.find("params"))
            for (const auto& pair : *params->array())
                keys.push_back((*pair.array())[0].toString());
        return keys;
    }

    // Returns null for a key that was not sent, whose text is empty. To tell a missing key from an
    // empty value, look in keysOf() instead.
    static PlistValue field(const PlistValue& request, const std::string& key)
    {
        if (const PlistValue* params = request.find("params"))
            for (const auto& pair : *params->array())
                if ((*pair.array())[0].toString() == key)
                    return (*pair.array())[1];
        return {};
    }

    // Takes the counter by reference because the callbacks raise it while the queue runs; a copy
    // would stay at 0. The caller has to set it to 0 before sending, or the wait ends at once.
    static void waitFor(const int& calls)
    {
        ASSERT_TRUE(MainThread::runUntil([&] { return calls > 0; }));
        // Runs whatever else is already queued, so that a second callback for the same request
        // shows up in the count.
        MainThread::runPending();
    }

    // Waits until the server has seen one more request and its answer has been handled.
    static void waitForRequests(size_t count)
    {
        // The count is a total and not an increase, so callers take receivedCount() before sending
        // and pass that number plus one.
        ASSERT_TRUE(MainThread::runUntil([&] { return receivedCount() >= count; }));
        // The condition is never true, so this simply keeps the queue running for 150 ms. The
        // server has seen the request by now, but its answer still has to come back and be
        // handled.
        MainThread::runUntil([] { return false; }, std::chrono::milliseconds(150));
    }

    // An order without a coupon; tests that need one set cid on a copy. The values differ from one
    // another on purpose: money "6" is sent as "p" and realMoney "5" as "b", so mixing the two up
    // changes the compared text.
    static NBOrderInfo order()
    {
        NBOrderInfo o;
        o.money = "6";
        o.realMoney = "5";
        o.sb = "sb-1";
        o.orderNumber = "CP-1";
        o.discount = "0.9";
        o.roleId = "r1";
        o.serverId = "s1";
        o.productName = "60 gems";
        o.productDesc = "a pile of gems";
        o.cpExtend = "ext";
        return o;
    }
};

using Keys = std::vector<std::string>;

} // namespace

TEST_F(RequestsTest, EachRequestSendsItsFieldsInOrderOnItsChannel)
{
    // With a sub-account and a token present, the optional keys "xh", "tr" and "tk" are sent, so
    // the key lists below are the longest form of each request.
    ShareVale::sharedInstance().setSubUserName(std::string("alt"));
    ShareVale::sharedInstance().setLoginToken(std::string("tk-1"));
    // Has "ext" as well, since a role without it is sent without "h".
    PlistValue role(PlistValue::Dict {{"roleId", PlistValue("9")},     {"roleName", PlistValue("hero")},
                                      {"roleLevel", PlistValue(int64_t(30))}, {"zoneId", PlistValue("2")},
                                      {"zoneName", PlistValue("zone")}, {"ext", PlistValue("e")}});
    NBOrderInfo withCoupon = order();
    withCoupon.cid = "c-5";
    int calls = 0;
    // Fits callbacks of whatever signature and serves as both success and failure. This test looks
    // at what was sent, so either outcome ends the wait.
    auto any = [&calls](auto&&...) { ++calls; };
    // The keys are compared as a sequence, so a field that moves is a failure just like one that
    // is missing. The orders resemble each other but differ in places: the Alipay order has "sb"
    // before "p", the WeChat order the other way round.
    struct Case {
        const char* path;
        const char* channel;
        Keys keys;
        std::function<void()> send;
    } cases[] = {
        {"Login/telregister", "encoded", {"z", "c", "d", "e", "f", "x", "h", "i"},
         [&] { NBAccountRequests::doPhoneYzmLoginWithNumber("13800000000", "123456", any, any); }},
        {"Sdkhome/yzm", "plain", {"sj", "username", "type"},
         [&] { NBAccountRequests::getSdkCodeWithNumber("13800000000", "", "8", any, any); }},
        {"login/dologin", "encoded", {"z", "b", "c", "d", "e", "f", "x"},
         [&] { NBAccountRequests::LonginWithUsername("demo", "demo123", any, any); }},
        {"login/register", "encoded", {"z", "b", "c", "d", "e", "f", "x", "h"},
         [&] { NBAccountRequests::registerNewWithUsername("newbie", "pw123456", any, any); }},
        {"login/idcheck", "encoded", {"id", "r", "i", "g"},
         [&] { NBAccountRequests::postRealNameToServerWithRealName("张三", "110101199003077777", any, any); }},
        {"Sdkmsg/getmsg", "encoded", {"z", "b", "c"}, [&] { NBAccountRequests::GetNoticeWithSuccess(any, any); }},
        {"User/setRole", "encoded", {"z", "b", "c", "d", "e", "f", "x", "h", "i", "xh"},
         [&] { NBAccountRequests::SetRoleInfoWithInfoDic(role, any, any); }},
        {"Login/auto_login", "encoded", {"z", "b", "c", "d", "e", "f", "x", "tk"},
         [&] { NBAccountRequests::doNoPwdLoginWithSuccess(any, any); }},
        {"AlipayappBillion/apppay", "encoded",
         {"z", "sb", "p", "xx", "b", "cid", "c", "d", "e", "f", "x", "y", "j", "k", "tr", "h", "l", "n", "os"},
         [&] { NBPayRequests::doAlipayAppPayWithMoney(withCoupon, "AlipayappBillion/apppay", any, any); }},
        {"Wxh5otherBillion/h5pay", "encoded",
         {"z", "p", "sb", "xx", "b", "cid", "c", "d", "e", "f", "x", "y", "j", "k", "tr", "h", "l", "n", "os"},
         [&] { NBPayRequests::doWxPayWithMoney(withCoupon, "Wxh5otherBillion/h5pay", any, any); }},
        {"TtbpayBillion/ttbnew", "encoded",
         {"z", "p", "xx", "b", "cid", "sb", "c", "d", "e", "f", "x", "y", "j", "k", "tr", "h", "l", "os"},
         [&] { NBPayRequests::doPtbPayWithMoney(withCoupon, any, any); }},
        {"TtbpayBillion/djqpay", "encoded",
         {"z", "p", "b", "cid", "xx", "sb", "c", "d", "e", "f", "x", "h", "j", "tr", "k", "l", "y", "os"},
         [&] { NBPayRequests::doDjqPayWithMoney(withCoupon, any, any); }},
        {"TtbpayBillion/starcoinpay", "encoded",
         {"z", "p", "b", "cid", "xx", "sb", "c", "d", "e", "f", "x", "h", "j", "k", "l", "y", "tr", "os"},
         [&] { NBPayRequests::doStarsPayWithMoney(withCoupon, any, any); }},
        {"Alipay/alipay", "encoded", {"z", "b", "c", "os", "h", "j", "k"},
         [&] { NBPayRequests::doBuyPtbByAlipayWithMoney("30", any, any); }},
        {"Wxh5ptb/wxpay", "encoded", {"z", "b", "c", "os", "h", "j", "k"},
         [&] { NBPayRequests::doBuyPtbByWxWithMoney("30", any, any); }},
        {"Service/getkefu", "encoded", {"z", "x", "v", "g", "f"}, [&] { NBPayRequests::doGetSdkInfo(any, any); }},
    };
    for (const auto& c : cases) {
        calls = 0;
        c.send();
        waitFor(calls);
        // Success and failure share the counter, so a request that reported both, or one of them
        // twice, would give 2 here.
        EXPECT_EQ(calls, 1) << c.path;
        PlistValue request = received();
        EXPECT_EQ(request.find("path")->toString(), c.path);
        EXPECT_EQ(request.find("channel")->toString(), c.channel) << c.path;
        EXPECT_EQ(keysOf(request), c.keys) << c.path;
    }

    // Requests without a callback: logout and the online time.
    size_t before = receivedCount();
    NBAccountRequests::LonginOutSendToService();
    // There is no callback to wait for, so the server's count tells when the request has arrived.
    // Only then does received() return the logout and not the last request of the table.
    waitForRequests(before + 1);
    EXPECT_EQ(keysOf(received()), (Keys {"z", "b", "c", "e", "f", "h", "d"}));
    // The callback passed here is not a sign of completion: it is called just for a reached time
    // limit. The wait therefore goes by the server's count again.
    NBAccountRequests::doUploadUserOlineTimeBlock(any);
    waitForRequests(before + 2);
    EXPECT_EQ(keysOf(received()), (Keys {"n", "g"}));
}

TEST_F(RequestsTest, EveryOrderFieldCarriesItsValue)
{
    // Each order value differs from the others, so a key given the wrong value shows.
    ShareVale& share = ShareVale::sharedInstance();
    share.setSubUserName(std::string("alt"));
    // The coin orders send this stored identifier as "c" and the Alipay app order sends it as "h".
    // The WeChat order and the two top-ups send the all-zero one as "h" instead.
    const std::string idfa = share.idfaStr().value();
    NBOrderInfo withCoupon = order();
    withCoupon.cid = "c-5";
    int calls = 0;
    auto any = [&calls](auto&&...) { ++calls; };
    // The expected fields are written as key=value joined by "|", in sending order. One text thus
    // checks names, values and order together, and a failure prints the whole request.
    struct Case {
        const char* path;
        std::string fields;
        std::function<void()> send;
    } cases[] = {
        {"TtbpayBillion/ttbnew",
         "z=ptb|p=6|xx=0.9|b=5|cid=c-5|sb=sb-1|c=" + idfa
             + "|d=2001|e=agent-7|f=player|x=r1|y=ext|j=1001|k=60 gems|tr=alt|h=s1|l=a pile of gems|os=ios",
         [&] { NBPayRequests::doPtbPayWithMoney(withCoupon, any, any); }},
        {"TtbpayBillion/djqpay",
         "z=djq|p=6|b=5|cid=c-5|xx=0.9|sb=sb-1|c=" + idfa
             + "|d=2001|e=agent-7|f=player|x=r1|h=s1|j=1001|tr=alt|k=60 gems|l=a pile of gems|y=ext|os=ios",
         [&] { NBPayRequests::doDjqPayWithMoney(withCoupon, any, any); }},
        {"TtbpayBillion/starcoinpay",
         "z=xb|p=6|b=5|cid=c-5|xx=0.9|sb=sb-1|c=" + idfa
             + "|d=2001|e=agent-7|f=player|x=r1|h=s1|j=1001|k=60 gems|l=a pile of gems|y=ext|tr=alt|os=ios",
         [&] { NBPayRequests::doStarsPayWithMoney(withCoupon, any, any); }},
        {"AlipayappBillion/apppay",
         "z=zfb|sb=sb-1|p=6|xx=0.9|b=5|cid=c-5|c=player|d=r1|e=s1|f=1001|x=CP-1|y=a pile of gems|j=2001|k=agent-7"
         "|tr=alt|h=" + idfa + "|l=60 gems|n=ext|os=ios",
         [&] { NBPayRequests::doAlipayAppPayWithMoney(withCoupon, "AlipayappBillion/apppay", any, any); }},
        {"Wxh5Billion/h5pay",
         "z=wx|p=6|sb=sb-1|xx=0.9|b=5|cid=c-5|c=player|d=r1|e=s1|f=1001|x=CP-1|y=a pile of gems|j=2001|k=agent-7"
         "|tr=alt|h=" + kZeroUuid + "|l=60 gems|n=ext|os=ios",
         [&] { NBPayRequests::doWxPayWithMoney(withCoupon, "Wxh5Billion/h5pay", any, any); }},
        {"Alipay/alipay", "z=zfb|b=30|c=player|os=ios|h=" + kZeroUuid + "|j=1001|k=agent-7",
         [&] { NBPayRequests::doBuyPtbByAlipayWithMoney("30", any, any); }},
        {"Wxh5ptb/wxpay", "z=wx|b=30|c=player|os=ios|h=" + kZeroUuid + "|j=1001|k=agent-7",
         [&] { NBPayRequests::doBuyPtbByWxWithMoney("30", any, any); }},
    };
    for (const auto& c : cases) {
        calls = 0;
        c.send();
        waitFor(calls);
        PlistValue request = received();
        EXPECT_EQ(request.find("path")->toString(), c.path);
        // Rebuilds the text from what the server recorded; the first pair gets no separator. The
        // WeChat top-up, for example, starts "z=wx|b=30|c=player".
        std::string fields;
        for (const std::string& key : keysOf(request))
            fields += (fields.empty() ? "" : "|") + key + "=" + field(request, key).toString();
        EXPECT_EQ(fields, c.fields) << c.path;
    }
}

TEST_F(RequestsTest, WeChatRepliesFillOnlyTheirOwnKeys)
{
    // The web-payment model takes the page (and, for a top-up, the message) from the reply;
    // the status is never copied into it.
    std::optional<NotifyServer> web;
    int calls = 0;
    // The reply holds both naming schemes, "code", "data" and "msg" as well as "z", "b" and "c",
    // each with its own value. A handler reading from the wrong scheme would therefore show a
    // wrong letter.
    script("Wxh5Billion/h5pay", R"({"json":{"code":1,"data":"D","msg":"M","z":1,"b":"B","c":"C"}})");
    NBPayRequests::doWxPayWithMoney(order(), "Wxh5Billion/h5pay", [&](const NotifyServer& n) { web = n, ++calls; }, nullptr);
    waitFor(calls);
    ASSERT_TRUE(web.has_value());
    // The page of an order comes from "data" and not from "c". The message stays null although
    // both "msg" and "b" are present.
    EXPECT_EQ(web->url, PlistValue("D"));
    EXPECT_TRUE(web->messge.isNull());
    EXPECT_TRUE(web->code.isNull());

    calls = 0;
    // The top-up uses the other scheme: its page comes from "c" and its message from "b", while
    // "data" is ignored. The result of the order above is still in the variable, but its values
    // differ from the ones expected here.
    script("Wxh5ptb/wxpay", R"({"json":{"z":1,"b":"B","c":"C","data":"D"}})");
    NBPayRequests::doBuyPtbByWxWithMoney("30", [&](const NotifyServer& n) { web = n, ++calls; }, nullptr);
    waitFor(calls);
    EXPECT_EQ(web->url, PlistValue("C"));
    EXPECT_EQ(web->messge, PlistValue("B"));
    EXPECT_TRUE(web->code.isNull());
}

TEST_F(RequestsTest, FieldValuesComeFromTheStoreAndTheArguments)
{
    int calls = 0;
    auto any = [&calls](auto&&...) { ++calls; };
    NBAccountRequests::LonginWithUsername("demo", "demo123", any, any);
    waitFor(calls);
    PlistValue login = received();
    EXPECT_EQ(field(login, "z").toString(), "demo");
    EXPECT_EQ(field(login, "c").toString(), "3");
    EXPECT_EQ(field(login, "d").toString(), "1001");
    EXPECT_EQ(field(login, "e").toString(), kZeroUuid);
    EXPECT_EQ(field(login, "f").toString(), "agent-7");
    EXPECT_EQ(field(login, "x").toString(), "2001");

    // No coupon, no sub-account: those keys stay out; the app order's "h" is the device id,
    // the WeChat order's the advertising id.
    calls = 0;
    // The order has no coupon and SetUp has removed the sub-account, so neither "cid" nor "tr" may
    // appear, not even with an empty value.
    NBPayRequests::doAlipayAppPayWithMoney(order(), "AlipayappBillion/apppay", any, any);
    waitFor(calls);
    PlistValue app = received();
    Keys keys = keysOf(app);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "cid"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "tr"), 0);
    EXPECT_EQ(field(app, "z").toString(), "zfb");
    EXPECT_EQ(field(app, "h").toString(), ShareVale::sharedInstance().idfaStr().value());
    // Needed beside the check above: comparing with the store alone would also pass if the store
    // held the all-zero value.
    EXPECT_NE(field(app, "h").toString(), kZeroUuid);
    EXPECT_EQ(field(app, "os").toString(), "ios");
    calls = 0;
    NBPayRequests::doWxPayWithMoney(order(), "Wxh5Billion/h5pay", any, any);
    waitFor(calls);
    EXPECT_EQ(field(received(), "h").toString(), kZeroUuid);
    EXPECT_EQ(field(received(), "z").toString(), "wx");

    // Before the first login the user name is absent and left out; a role without "ext" sends no "h".
    ShareVale::sharedInstance().setUserName(std::nullopt);
    calls = 0;
    NBAccountRequests::SetRoleInfoWithInfoDic(PlistValue(PlistValue::Dict {{"roleId", PlistValue("9")}}), any, any);
    waitFor(calls);
    // Just one role value was given and the user name is absent, so seven of the ten keys sent for
    // a complete role are left out instead of being sent empty.
    EXPECT_EQ(keysOf(received()), (Keys {"b", "c", "i"}));
    calls = 0;
    NBPayRequests::doStarsPayWithMoney(order(), any, any);
    waitFor(calls);
    EXPECT_EQ(field(received(), "z").toString(), "xb");
    EXPECT_EQ(field(received(), "os").toString(), "ios");
    calls = 0;
    NBPayRequests::doGetSdkInfo(any, any);
    waitFor(calls);
    EXPECT_EQ(field(received(), "v").toString(), "3");
}

TEST_F(RequestsTest, LoginRequestsStoreWhatTheyShouldAndReportFailures)
{
    std::optional<LoginResult> result;
    PlistValue message, code;
    int calls = 0;
    // Both callbacks raise the same counter, so waitFor() returns whichever one is called. The
    // result and the message then show which it was.
    auto ok = [&](const LoginResult& r) { result = r, ++calls; };
    auto failed = [&](const PlistValue& m, const PlistValue& c) { message = m, code = c, ++calls; };

    NBAccountRequests::LonginWithUsername("demo", "demo123", ok, failed);
    waitFor(calls);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->userName.toString(), "demo");
    EXPECT_EQ(result->urserPwd.toString(), "demo123");
    EXPECT_EQ(NBValue::integerValue(result->code), 1);
    EXPECT_FALSE(result->isMustRZ);
    // A successful login also stores an address from the reply. An absent address becomes an empty
    // text here, in which "/box" is not found, so the check fails without reading an empty
    // optional.
    EXPECT_NE(ShareVale::sharedInstance().iosWapBoxUrl().value_or("").find("/box"), std::string::npos);

    calls = 0;
    NBAccountRequests::LonginWithUsername("demo", "wrong", ok, failed);
    waitFor(calls);
    // On a refusal the handler passes on the server's own message and status, here 0, where the
    // transport test expects a fixed text and 501.
    EXPECT_EQ(message.toString(), "用户名或密码错误");
    EXPECT_EQ(NBValue::integerValue(code), 0);

    // The phone login stores the token, and a success without "tk" clears it.
    calls = 0;
    NBAccountRequests::doPhoneYzmLoginWithNumber("13800000000", "123456", ok, failed);
    waitFor(calls);
    // Kept as a copy, because the token login below replaces the one in the store and the test
    // needs both for comparison.
    std::optional<std::string> token = ShareVale::sharedInstance().loginToken();
    ASSERT_TRUE(token.has_value());
    calls = 0;
    // Removes the earlier success, so that the check below cannot pass on an old result.
    result.reset();
    NBAccountRequests::doNoPwdLoginWithSuccess(ok, failed);
    waitFor(calls);
    ASSERT_TRUE(result.has_value());
    // The request must carry the token as it was before the call, and the next line shows that the
    // reply then replaced it in the store.
    EXPECT_EQ(field(received(), "tk").toString(), *token);
    EXPECT_NE(ShareVale::sharedInstance().loginToken(), token);
    // This success has neither a token nor an address in it. Both stored values must be gone
    // afterwards, so a login without them does not leave those of the previous login in use.
    script("Login/telregister", R"({"json":{"z":1,"b":"13800000000"}})");
    calls = 0;
    NBAccountRequests::doPhoneYzmLoginWithNumber("13800000000", "123456", ok, failed);
    waitFor(calls);
    EXPECT_FALSE(ShareVale::sharedInstance().loginToken().has_value());
    EXPECT_FALSE(ShareVale::sharedInstance().iosWapBoxUrl().has_value());

    // Replies that do not decode fail with nothing; a valid body under status 500 succeeds.
    script("login/dologin", R"({"text":"xy"})");
    script("login/dologin", R"({"raw_base64":"bm90IGd6aXA="})");
    script("login/dologin", R"({"status":500,"json":{"z":1,"b":"demo"}})");
    // Uses up the first two of the three scripted replies; the third is left for the login after
    // the loop.
    for (int i = 0; i < 2; ++i) {
        calls = 0;
        // Starts from a value that is not null, so the null checks prove that the failure callback
        // itself delivered null.
        message = code = PlistValue("unset");
        NBAccountRequests::LonginWithUsername("demo", "demo123", ok, failed);
        waitFor(calls);
        EXPECT_TRUE(message.isNull());
        EXPECT_TRUE(code.isNull());
    }
    calls = 0;
    result.reset();
    // Takes the scripted reply with status 500. On this channel the decoded body decides and not
    // the HTTP status, so the login counts as a success.
    NBAccountRequests::LonginWithUsername("demo", "demo123", ok, failed);
    waitFor(calls);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->userName.toString(), "demo");
}

TEST_F(RequestsTest, AccountRequestsReadTheirOwnStatusKeys)
{
    int calls = 0;
    PlistValue message, code;
    // Two forms of failure callback are in use: some requests report a message alone, others a
    // message and a code. The name's digit is the number of arguments.
    auto failed1 = [&](const PlistValue& m) { message = m, ++calls; };
    auto failed2 = [&](const PlistValue& m, const PlistValue& c) { message = m, code = c, ++calls; };

    std::optional<RegisterResult> registered;
    NBAccountRequests::registerNewWithUsername("fresh", "pw", [&](const RegisterResult& r) { registered = r, ++calls; }, failed1);
    waitFor(calls);
    ASSERT_TRUE(registered.has_value());
    EXPECT_EQ(registered->userPwd.toString(), "pw");
    EXPECT_EQ(registered->mesage.toString(), "注册成功");
    calls = 0;
    // Repeats the name registered just above, which the server remembers, so the outcome depends
    // on the order of the two calls.
    NBAccountRequests::registerNewWithUsername("fresh", "pw", nullptr, failed1);
    waitFor(calls);
    EXPECT_EQ(message.toString(), "用户名已存在");

    std::optional<NBBaseResponse> sms;
    calls = 0;
    NBAccountRequests::getSdkCodeWithNumber("13800000000", "", "8", [&](const NBBaseResponse& r) { sms = r, ++calls; }, failed1);
    waitFor(calls);
    ASSERT_TRUE(sms.has_value());
    EXPECT_EQ(sms->mesage.toString(), "验证码已发送");
    calls = 0;
    NBAccountRequests::getSdkCodeWithNumber("", "", "8", nullptr, failed1);
    waitFor(calls);
    EXPECT_EQ(message.toString(), "手机号不能为空");
    // The same body under a normal status would be no failure. This request uses the plain
    // channel, where status 500 is an error, unlike the encoded channel, on which a login succeeds
    // under it.
    script("Sdkhome/yzm", R"({"status":500,"json":{"a":1}})");
    calls = 0;
    NBAccountRequests::getSdkCodeWithNumber("13800000000", "", "8", nullptr, failed1);
    waitFor(calls);
    EXPECT_EQ(message.toString(), "服务器错误");

    std::optional<RealNameResult> rz;
    calls = 0;
    NBAccountRequests::postRealNameToServerWithRealName("张三", "110101199003077777", [&](const RealNameResult& r) { rz = r, ++calls; }, failed1);
    waitFor(calls);
    ASSERT_TRUE(rz.has_value());
    // A valid name and number give the status 1, while the short number further down is refused
    // with a message.
    EXPECT_EQ(rz->rzStatus.toInteger(), 1);
    calls = 0;
    NBAccountRequests::postRealNameToServerWithRealName("张三", "123", nullptr, failed1);
    waitFor(calls);
    EXPECT_EQ(message.toString(), "身份证号码有误");

    std::optional<GetNotice> notice;
    calls = 0;
    NBAccountRequests::GetNoticeWithSuccess([&](const GetNotice& n) { notice = n, ++calls; }, failed2);
    waitFor(calls);
    ASSERT_TRUE(notice.has_value());
    EXPECT_FALSE(notice->content.toString().empty());
    // The two status keys disagree on purpose. The notice goes by "code", so 3 is a failure in
    // spite of "z" being 1. With no message in the reply the handler supplies a fixed text, and it
    // passes the 3 on.
    script("Sdkmsg/getmsg", R"({"json":{"code":3,"z":1}})");
    calls = 0;
    NBAccountRequests::GetNoticeWithSuccess(nullptr, failed2);
    waitFor(calls);
    EXPECT_EQ(message.toString(), "获取失败");
    EXPECT_EQ(code.toInteger(), 3);

    bool roleOk = false;
    calls = 0;
    // An empty role is accepted, and the success callback takes no arguments, so a flag records
    // the call.
    NBAccountRequests::SetRoleInfoWithInfoDic(PlistValue(PlistValue::Dict {}), [&] { roleOk = true, ++calls; }, failed1);
    waitFor(calls);
    EXPECT_TRUE(roleOk);
    // Here too "code" decides and not "z". The failure text is a fixed one: the "bad" from the
    // reply is not passed on.
    script("User/setRole", R"({"json":{"code":0,"z":1,"msg":"bad"}})");
    calls = 0;
    NBAccountRequests::SetRoleInfoWithInfoDic(PlistValue(PlistValue::Dict {}), nullptr, failed1);
    waitFor(calls);
    EXPECT_EQ(message.toString(), "信息错误");

    // Online time: only -2 calls back, with "b" or nothing.
    std::vector<PlistValue> limits;
    // Collects the calls in a list in place of a counter, since the test has to tell apart the
    // message, the null and a call too many.
    auto limit = [&](const PlistValue& m) { limits.push_back(m); };
    script("login/setTime", R"({"json":{"z":-2,"b":"今日游戏时间已用完"}})");
    // The status may be text as well: "-2" has to act like the number. There is no "b" in this
    // reply, so the callback receives null.
    script("login/setTime", R"({"json":{"z":"-2"}})");
    size_t before = receivedCount();
    // Three requests for two scripted replies. The third gets the server's ordinary answer, which
    // must not lead to a call.
    for (size_t i = 1; i <= 3; ++i) {
        NBAccountRequests::doUploadUserOlineTimeBlock(limit);
        waitForRequests(before + i);
    }
    // Waits for the two expected calls and then another 150 ms, so that a third one would have
    // time to arrive before the size is checked.
    ASSERT_TRUE(MainThread::runUntil([&] { return limits.size() >= 2; }));
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(150));
    ASSERT_EQ(limits.size(), 2u);
    // Counts the values without regard to their position, so the test does not depend on which of
    // the answers was handled first.
    EXPECT_EQ(std::count(limits.begin(), limits.end(), PlistValue("今日游戏时间已用完")), 1);
    EXPECT_EQ(std::count(limits.begin(), limits.end(), PlistValue()), 1);

    // Any answer to the logout clears the user name, one that does not decode too.
    script("login/logout", R"({"text":"garbage"})");
    ShareVale& share = ShareVale::sharedInstance();
    share.setLoginStyle(2);
    NBAccountRequests::LonginOutSendToService();
    // Cleared means an empty text and not an absent name; a comparison with an absent value would
    // be false and the wait would fail.
    EXPECT_TRUE(MainThread::runUntil([&] { return share.userName() == ""; }));

    // A login that completes before the logout's answer keeps its name.
    share.setUserName(std::string("leaving"));
    before = receivedCount();
    NBAccountRequests::LonginOutSendToService();
    // The name and the login style change straight after the logout was sent, before the main
    // thread's queue has run again. The answer is therefore handled with the new login already in
    // the store.
    share.setUserName(std::string("arriving"));
    share.setLoginStyle(1);
    waitForRequests(before + 1);
    // Allows more time than the usual wait, because the test expects that nothing happens: a late
    // clearing must have its chance before the name is checked.
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(share.userName(), "arriving");
}

TEST_F(RequestsTest, PaymentRepliesAndTheSettledOrderCode)
{
    int calls = 0;
    PlistValue message, code;
    auto failed1 = [&](const PlistValue& m) { message = m, ++calls; };
    auto failed2 = [&](const PlistValue& m, const PlistValue& c) { message = m, code = c, ++calls; };

    std::optional<AlipayInfo> alipay;
    NBPayRequests::doAlipayAppPayWithMoney(order(), "AlipayappBillion/apppay", [&](const AlipayInfo& a) { alipay = a, ++calls; }, failed1);
    waitFor(calls);
    ASSERT_TRUE(alipay.has_value());
    // The success value is the signed order text for the payment app, in which the order number
    // must be present.
    EXPECT_NE(alipay->signStr.toString().find("out_trade_no="), std::string::npos);
    // No settled callback is passed here, so status 11 reaches the failure callback as the text
    // "11" in place of the reply's message. Status 0 delivers the message from "b".
    for (auto [reply, expected] : {std::pair {R"({"json":{"z":11,"b":"settled"}})", "11"},
                                   std::pair {R"({"json":{"z":0,"b":"refused"}})", "refused"}}) {
        script("AlipayappBillion/apppay", reply);
        calls = 0;
        NBPayRequests::doAlipayAppPayWithMoney(order(), "AlipayappBillion/apppay", nullptr, failed1);
        waitFor(calls);
        EXPECT_EQ(message.toString(), expected);
    }

    std::optional<NotifyServer> web;
    calls = 0;
    NBPayRequests::doWxPayWithMoney(order(), "Wxh5Billion/h5pay", [&](const NotifyServer& n) { web = n, ++calls; }, failed1);
    waitFor(calls);
    ASSERT_TRUE(web.has_value());
    EXPECT_NE(web->url.toString().find("/pay/page"), std::string::npos);
    // The WeChat order takes its status from "code" and its message from "msg", and accepts "11"
    // as text too. A reply that does not decode gives the fixed server error text, whereas the
    // login reports null in that case.
    for (auto [reply, expected] : {std::pair {R"({"json":{"code":"11"}})", "11"},
                                   std::pair {R"({"json":{"code":0,"msg":"no"}})", "no"},
                                   std::pair {R"({"text":"xy"})", "服务器错误"}}) {
        script("Wxh5Billion/h5pay", reply);
        calls = 0;
        NBPayRequests::doWxPayWithMoney(order(), "Wxh5Billion/h5pay", nullptr, failed1);
        waitFor(calls);
        EXPECT_EQ(message.toString(), expected);
    }

    std::optional<PtbPay> ptb;
    calls = 0;
    NBPayRequests::doPtbPayWithMoney(order(), [&](const PtbPay& p) { ptb = p, ++calls; }, failed2);
    waitFor(calls);
    ASSERT_TRUE(ptb.has_value());
    EXPECT_EQ(ptb->mesage.toString(), "支付成功");
    EXPECT_FALSE(ptb->orderID.toString().empty());
    // For the coin orders the message is in "c" and the status is reported with it, so the caller
    // receives both the text and the 2.
    script("TtbpayBillion/djqpay", R"({"json":{"z":2,"c":"余额不足"}})");
    calls = 0;
    NBPayRequests::doDjqPayWithMoney(order(), nullptr, failed2);
    waitFor(calls);
    EXPECT_EQ(message.toString(), "余额不足");
    EXPECT_EQ(NBValue::integerValue(code), 2);

    std::optional<NotifyServer> topUp;
    calls = 0;
    NBPayRequests::doBuyPtbByWxWithMoney("30", [&](const NotifyServer& n) { topUp = n, ++calls; }, failed1);
    waitFor(calls);
    ASSERT_TRUE(topUp.has_value());
    EXPECT_NE(topUp->url.toString().find("/pay/page"), std::string::npos);
    // The Alipay top-up takes its refusal from "b", unlike the coin orders above.
    script("Alipay/alipay", R"({"json":{"z":0,"b":"关闭充值"}})");
    calls = 0;
    NBPayRequests::doBuyPtbByAlipayWithMoney("30", nullptr, failed1);
    waitFor(calls);
    EXPECT_EQ(message.toString(), "关闭充值");

    PlistValue info;
    calls = 0;
    NBPayRequests::doGetSdkInfo([&](const PlistValue& data) { info = data, ++calls; }, failed1);
    waitFor(calls);
    EXPECT_TRUE(info.isDict());
    // Any other code calls nothing.
    script("Service/getkefu", R"({"json":{"code":0}})");
    calls = 0;
    // With neither callback called there is no counter to wait on, so the test goes by the
    // server's count and then checks that the counter is still 0.
    size_t before = receivedCount();
    NBPayRequests::doGetSdkInfo([&](const PlistValue&) { ++calls; }, failed1);
    waitForRequests(before + 1);
    EXPECT_EQ(calls, 0);
}

// With a settled callback, status 11 goes there alone, and a refusal whose message happens to
// be "11" stays a refusal.
TEST_F(RequestsTest, SettledOrdersAreAStatusNotAMessage)
{
    struct Case {
        const char* path;
        const char* reply;
        // Tells which callback is expected. The rows come in pairs per path: the true status 11,
        // and a refusal whose message merely looks like it.
        bool settled;
    };
    const Case cases[] = {
        {"AlipayappBillion/apppay", R"({"json":{"z":11,"b":"x"}})", true},
        {"AlipayappBillion/apppay", R"({"json":{"z":0,"b":"11"}})", false},
        {"Wxh5Billion/h5pay", R"({"json":{"code":11,"msg":"x"}})", true},
        {"Wxh5Billion/h5pay", R"({"json":{"code":0,"msg":"11"}})", false},
    };
    for (const Case& c : cases) {
        script(c.path, c.reply);
        int calls = 0, settled = 0;
        PlistValue message;
        auto failed = [&](const PlistValue& m) { message = m, ++calls; };
        // Raises the shared counter as well, so that waitFor() ends, and its own counter, so that
        // the two outcomes can be told apart.
        auto settle = [&] { ++settled, ++calls; };
        // Both functions take the path as an argument, so its beginning picks the one it belongs
        // to.
        if (std::string(c.path).starts_with("Alipay"))
            NBPayRequests::doAlipayAppPayWithMoney(order(), c.path, nullptr, failed, settle);
        else
            NBPayRequests::doWxPayWithMoney(order(), c.path, nullptr, failed, settle);
        waitFor(calls);
        EXPECT_EQ(settled, c.settled ? 1 : 0) << c.reply;
        // In the settled case the message must still be null, whose text is empty. That proves the
        // failure callback was not called in addition.
        EXPECT_EQ(message.toString(), c.settled ? "" : "11") << c.reply;
    }
}

TEST_F(RequestsTest, TransportFailuresAndTimeOutsGive501)
{
    // A port nothing listens on: the stand-in's own port once it is gone is not safe to
    // assume, so use port 1.
    setenv("TOLVAN_PLATFORM_SERVICE_URL", "http://127.0.0.1:1/", 1);
    int calls = 0;
    PlistValue message, code;
    auto failed1 = [&](const PlistValue& m) { message = m, ++calls; };
    auto failed2 = [&](const PlistValue& m, const PlistValue& c) { message = m, code = c, ++calls; };
    // The code is null for requests whose failure callback has just the message. The token login
    // differs from the other rows in its text, so the messages cannot be replaced by one common
    // constant.
    struct Case {
        const char* name;
        std::function<void()> send;
        const char* message;
        const char* code;
    } cases[] = {
        {"password login", [&] { NBAccountRequests::LonginWithUsername("a", "b", nullptr, failed2); }, "服务器错误", "501"},
        {"notice", [&] { NBAccountRequests::GetNoticeWithSuccess(nullptr, failed2); }, "服务器错误", "501"},
        {"token login", [&] { NBAccountRequests::doNoPwdLoginWithSuccess(nullptr, failed2); }, "无法连接服务器", "501"},
        {"registration", [&] { NBAccountRequests::registerNewWithUsername("a", "b", nullptr, failed1); }, "服务器错误", nullptr},
        {"sms code", [&] { NBAccountRequests::getSdkCodeWithNumber("1", "", "8", nullptr, failed1); }, "服务器错误", nullptr},
        {"coin order", [&] { NBPayRequests::doPtbPayWithMoney(order(), nullptr, failed2); }, "服务器错误", "501"},
        {"app order", [&] { NBPayRequests::doAlipayAppPayWithMoney(order(), "AlipayappBillion/apppay", nullptr, failed1); }, "服务器错误", nullptr},
        {"start-up", [&] { NBPayRequests::doGetSdkInfo(nullptr, failed1); }, "服务器错误", nullptr},
    };
    for (const auto& c : cases) {
        calls = 0;
        // Clears what the row before left behind; otherwise an old "501" could satisfy the check
        // of a callback that passed no code.
        message = code = PlistValue();
        c.send();
        waitFor(calls);
        EXPECT_EQ(message.toString(), c.message) << c.name;
        if (c.code) {
            EXPECT_EQ(code.toString(), c.code) << c.name;
        }
    }

    setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
    // The replies are held back for 1500 ms, five times this limit, so the time-out is certain to
    // come first. Both channels are changed because the login uses the encoded one and the
    // text-message code the plain one.
    EncodedRequestChannel::sharedInstance().setTimeout(std::chrono::milliseconds(300));
    PlainRequestChannel::sharedTool().setTimeout(std::chrono::milliseconds(300));
    script("login/dologin", R"({"delay_ms":1500,"json":{"z":1}})");
    script("Sdkhome/yzm", R"({"delay_ms":1500,"json":{"a":1}})");
    calls = 0;
    NBAccountRequests::LonginWithUsername("demo", "demo123", nullptr, failed2);
    waitFor(calls);
    // A time-out must look just like a refused connection to the caller, with the same text and
    // the same 501.
    EXPECT_EQ(message.toString(), "服务器错误");
    EXPECT_EQ(code.toString(), "501");
    calls = 0;
    NBAccountRequests::getSdkCodeWithNumber("1", "", "8", nullptr, failed1);
    waitFor(calls);
    EXPECT_EQ(message.toString(), "服务器错误");
    // The channels are shared by the whole process, so without this the tests after this one would
    // run with the 300 ms limit.
    EncodedRequestChannel::sharedInstance().setTimeout(EncodedRequestChannel::defaultTimeout);
    PlainRequestChannel::sharedTool().setTimeout(PlainRequestChannel::defaultTimeout);
}
