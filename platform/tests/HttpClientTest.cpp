#include "platform/HttpClient.h"
#include "platform/MainThread.h"
#include "tools/testing/LocalServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace tolvan;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    test::LocalServer server {{"python3", test::LocalServer::sourcePath("tools/testing/echo_server.py")}};

    HttpResponse roundTrip(HttpRequest request)
    {
        std::optional<HttpResponse> response;
        HttpClient::shared().send(std::move(request), [&](HttpResponse r) {
            EXPECT_TRUE(MainThread::isCurrent());
            response = std::move(r);
        });
        EXPECT_TRUE(MainThread::runUntil([&] { return response.has_value(); }));
        return response.value_or(HttpResponse {});
    }
};

} // namespace

TEST_F(HttpClientTest, PostsBodyAndHeadersAndDeliversOnMainThread)
{
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/echo");
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Test", "yes"}};
    request.body = "a=1&b=2";
    HttpResponse response = roundTrip(request);
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_NE(response.body.find("\"body\": \"a=1&b=2\""), std::string::npos) << response.body;
    EXPECT_NE(response.body.find("\"X-Test\": \"yes\""), std::string::npos);
    EXPECT_EQ(response.header("content-type"), "application/json");
}

TEST_F(HttpClientTest, StatusRedirectTimeoutAndRefusedSchemes)
{
    HttpResponse notFound = roundTrip({"GET", server.url("/status/404")});
    EXPECT_EQ(notFound.status, 404);
    EXPECT_FALSE(notFound.ok());
    EXPECT_FALSE(notFound.transportFailed());

    HttpResponse redirected = roundTrip({"GET", server.url("/redirect/2")});
    EXPECT_EQ(redirected.status, 200);
    EXPECT_NE(redirected.body.find("/redirect/0"), std::string::npos);

    HttpRequest slow {"GET", server.url("/slow/3000")};
    slow.timeout = std::chrono::milliseconds(200);
    HttpResponse timedOut = roundTrip(slow);
    EXPECT_TRUE(timedOut.transportFailed());
    EXPECT_TRUE(timedOut.timedOut);

    HttpResponse file = roundTrip({"GET", "file:///etc/passwd"});
    EXPECT_TRUE(file.transportFailed());
    EXPECT_TRUE(file.body.empty());
}

TEST_F(HttpClientTest, CancelledRequestNeverCompletes)
{
    bool completed = false;
    uint64_t id = HttpClient::shared().send({"GET", server.url("/slow/300")}, [&](HttpResponse) { completed = true; });
    HttpClient::shared().cancel(id);
    std::optional<HttpResponse> later;
    HttpClient::shared().send({"GET", server.url("/slow/500")}, [&](HttpResponse r) { later = std::move(r); });
    ASSERT_TRUE(MainThread::runUntil([&] { return later.has_value(); }));
    EXPECT_FALSE(completed);
}

TEST_F(HttpClientTest, BlockingSendWorksOffTheMainThread)
{
    HttpResponse response = HttpClient::sendBlocking({"GET", server.url("/plain")});
    EXPECT_EQ(response.status, 200);
}

TEST_F(HttpClientTest, RequestsCarryingSecretsNeedHttpsUnlessPlainHttpIsAllowed)
{
    struct Case {
        const char* allow; // TOLVAN_ALLOW_PLAIN_HTTP, or none
        bool requireHttps;
        bool sent;
    };
    const Case cases[] = {
        {nullptr, true, false}, {"0", true, false}, {"no", true, false},
        {"1", true, true},      {"YES", true, true}, {nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.allow ? c.allow : "(unset)") + (c.requireHttps ? " secrets" : " plain"));
        if (c.allow)
            setenv("TOLVAN_ALLOW_PLAIN_HTTP", c.allow, 1);
        else
            unsetenv("TOLVAN_ALLOW_PLAIN_HTTP");
        HttpRequest request {"POST", server.url("/echo")};
        request.body = "password=pw-1";
        request.requireHttps = c.requireHttps;
        for (const HttpResponse& response : {roundTrip(request), HttpClient::sendBlocking(request)}) {
            EXPECT_EQ(response.ok(), c.sent) << response.error;
            if (!c.sent) {
                EXPECT_EQ(response.error.rfind("refused", 0), 0u) << response.error;
            }
        }
    }
    unsetenv("TOLVAN_ALLOW_PLAIN_HTTP");
}

// Requests under way when the client shuts down, and one after: 0 when each ended with
// "cancelled" and no completion ran.
int runRequestsAcrossShutdown()
{
    test::LocalServer server {{"python3", test::LocalServer::sourcePath("tools/testing/echo_server.py")}};
    bool asyncCompleted = false;
    HttpClient::shared().send({"GET", server.url("/slow/20000")}, [&](HttpResponse) { asyncCompleted = true; });
    HttpResponse blocking;
    std::thread worker([&] { blocking = HttpClient::sendBlocking({"GET", server.url("/slow/20000")}); });
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(300));
    HttpClient::shutdown();
    worker.join();
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(200));
    HttpResponse later = HttpClient::sendBlocking({"GET", server.url("/plain")});
    return blocking.error == "cancelled" && !asyncCompleted && later.error == "cancelled" ? 0 : 1;
}

TEST(HttpClientShutdownTest, EndsRequestsUnderWayAtOnce)
{
    // A fresh process, since after shutdown the client sends nothing more.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runRequestsAcrossShutdown()), ::testing::ExitedWithCode(0), "");
}
