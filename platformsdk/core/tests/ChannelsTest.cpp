#include "platform/HttpClient.h"
#include "platform/MainThread.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBJson.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/core/tests/support/SdkTestEnvironment.h"
#include "tools/testing/LocalServer.h"

#include <gtest/gtest.h>

using namespace tolvan;

namespace {

class ChannelsTest : public ::testing::Test {
protected:
    test::SdkResources resources;
    test::LocalServer platform {{"python3", test::LocalServer::sourcePath("tools/platformserver/server.py")}};
    test::LocalServer echo {{"python3", test::LocalServer::sourcePath("tools/testing/echo_server.py")}};

    struct Outcome {
        int calls = 0;
        PlistValue reply;
        std::optional<NBRequestError> error;
    };

    Outcome plain(const std::string& url, const NBParameters& p, int method)
    {
        Outcome out;
        PlainRequestChannel::sharedTool().requestWithURLString(
            url, p, method, [&](const PlistValue& r) { out.reply = r, ++out.calls; },
            [&](const NBRequestError& e) { out.error = e, ++out.calls; });
        MainThread::runUntil([&] { return out.calls > 0; });
        return out;
    }
};

} // namespace

TEST_F(ChannelsTest, PlainChannelSendsFormsAndQueriesInOrder)
{
    NBParameters p;
    p.set("z", "a b&c=d/é");
    p.set("a", PlistValue(int64_t(7)));
    p.setObjectForField("empty", PlistValue());
    p.setObjectForTMField("zero", PlistValue());
    p.setObjectForOPField("gone", PlistValue());
    EXPECT_EQ(PlainRequestChannel::formEncode(p), "z=a%20b%26c%3Dd%2F%C3%A9&a=7&empty=&zero=0");
    NBParameters nested;
    nested.set("r", PlistValue(1234567.5));
    nested.set("l", PlistValue(PlistValue::Array {PlistValue("x"), PlistValue(true)}));
    nested.set("d", PlistValue(PlistValue::Dict {{"k", PlistValue("v")}}));
    nested.setObjectForFKField("n", PlistValue());
    EXPECT_EQ(PlainRequestChannel::formEncode(nested), "r=1234567.5&l%5B%5D=x&l%5B%5D=1&d%5Bk%5D=v&n");

    Outcome post = plain(echo.url("/echo"), p, 0);
    ASSERT_FALSE(post.error.has_value()) << post.error->description;
    EXPECT_EQ(post.reply.find("method")->toString(), "POST");
    EXPECT_EQ(post.reply.find("body")->toString(), "z=a%20b%26c%3Dd%2F%C3%A9&a=7&empty=&zero=0");
    EXPECT_NE(post.reply.find("headers")->find("Content-Type")->toString().find("application/x-www-form-urlencoded"),
              std::string::npos);

    Outcome get = plain(echo.url("/echo?k=1"), p, 1);
    ASSERT_FALSE(get.error.has_value());
    EXPECT_EQ(get.reply.find("path")->toString(), "/echo?k=1&z=a%20b%26c%3Dd%2F%C3%A9&a=7&empty=&zero=0");

    // Any other method number sends nothing and calls nothing.
    int calls = 0;
    PlainRequestChannel::sharedTool().requestWithURLString(echo.url("/echo"), p, 2, [&](const PlistValue&) { ++calls; },
                                                     [&](const NBRequestError&) { ++calls; });
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(calls, 0);
}

TEST_F(ChannelsTest, PlainChannelRefusesBadStatusTypeAndJson)
{
    // The echo server answers JSON; its status paths give non-2xx replies with JSON bodies.
    Outcome notFound = plain(echo.url("/status/404"), {}, 1);
    ASSERT_TRUE(notFound.error.has_value());
    EXPECT_EQ(notFound.error->status, 404);

    std::string base = platform.url("/sdkapicoupon2/");
    auto scriptReply = [&](const std::string& reply) {
        HttpRequest request {"POST", platform.url("/__control/script")};
        request.body = R"({"path":"Sdkdetail/fuli","reply":)" + reply + "}";
        HttpClient::sendBlocking(request);
    };
    struct Case {
        const char* reply;
        bool ok;
    } cases[] = {
        {R"({"json":{"a":1,"b":"","c":{"lists":[]}}})", true},
        {R"({"json":[{"id":1}]})", true},
        {R"({"json":{"a":1},"content_type":"text/html; charset=utf-8"})", true},
        {R"({"json":{"a":1},"content_type":"text/plain"})", false},
        {R"({"json":{"a":1},"status":500})", false},
        {R"({"raw_base64":"bm90IGpzb24="})", false},
        {R"({"raw_base64":""})", false},
        {R"({"json":"just text"})", false},
    };
    for (const auto& c : cases) {
        scriptReply(c.reply);
        Outcome out = plain(base + "Sdkdetail/fuli", {}, 0);
        EXPECT_EQ(out.calls, 1) << c.reply;
        EXPECT_EQ(!out.error.has_value(), c.ok) << c.reply;
        if (c.ok) {
            EXPECT_FALSE(out.reply.isNull()) << c.reply;
        }
    }
}

TEST_F(ChannelsTest, EncodedChannelPostsTheWireBodyAndIgnoresTheStatus)
{
    NBParameters p;
    p.set("z", "demo");
    std::optional<PlistValue> reply;
    EncodedRequestChannel::sharedInstance().POST(echo.url("/echo"), p, [&](const PlistValue& r) { reply = r; }, nullptr);
    ASSERT_TRUE(MainThread::runUntil([&] { return reply.has_value(); }));
    // The echo's JSON is no wire reply: success with nothing.
    EXPECT_TRUE(reply->isNull());

    // Empty parameters that do not encode go out as an empty body, and the service answers.
    HttpRequest script {"POST", platform.url("/__control/script")};
    script.body = R"({"path":"x/y","reply":{"status":503,"json":{"z":1,"b":"ok"}}})";
    HttpClient::sendBlocking(script);
    reply.reset();
    EncodedRequestChannel::sharedInstance().POST(platform.url("/sdkapicoupon2/x/y"), p, [&](const PlistValue& r) { reply = r; },
                                          nullptr);
    ASSERT_TRUE(MainThread::runUntil([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->isDict());
    EXPECT_EQ(reply->find("b")->toString(), "ok");

    NBParameters bad;
    bad.set("d", PlistValue(PlistValue::Data {1}));
    reply.reset();
    EncodedRequestChannel::sharedInstance().POST(platform.url("/sdkapicoupon2/login/logout"), bad,
                                          [&](const PlistValue& r) { reply = r; }, nullptr);
    ASSERT_TRUE(MainThread::runUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->isDict());
    HttpRequest requests {"GET", platform.url("/__control/requests")};
    PlistValue received = NBJson::parse(HttpClient::sendBlocking(requests).body);
    ASSERT_TRUE(received.isArray());
    EXPECT_TRUE(received.array()->back().find("params")->array()->empty());
}

TEST_F(ChannelsTest, BothChannelsNeedHttpsUnlessPlainHttpIsAllowed)
{
    // Passwords and tokens travel in these bodies: without the setting nothing leaves over
    // plain http, and each channel reports the failure.
    unsetenv("TOLVAN_ALLOW_PLAIN_HTTP");
    NBParameters p;
    p.set("password", "pw-9");
    Outcome plainOut = plain(echo.url("/echo"), p, 0);
    ASSERT_TRUE(plainOut.error.has_value());
    EXPECT_EQ(plainOut.error->description.rfind("refused", 0), 0u) << plainOut.error->description;

    std::optional<NBRequestError> encodedError;
    EncodedRequestChannel::sharedInstance().POST(echo.url("/echo"), p, nullptr,
                                          [&](const NBRequestError& e) { encodedError = e; });
    ASSERT_TRUE(MainThread::runUntil([&] { return encodedError.has_value(); }));
    EXPECT_EQ(encodedError->description.rfind("refused", 0), 0u) << encodedError->description;

    setenv("TOLVAN_ALLOW_PLAIN_HTTP", "1", 1);
    EXPECT_FALSE(plain(echo.url("/echo"), p, 0).error.has_value());
}
