/*
 * Drives Network with real transfers against a small local server and checks what each listener
 * hears and what ends up in the cache. A request is built, handed over together with a
 * RecordingListener, and answered through the main-thread queue, which the tests must keep
 * running; the listener notes its calls in an Outcome that the test shares. Cached files lie under
 * the work directory, so that is set before a Network is made. Making a second Network on the same
 * directory stands for the next run of the program: its memory is empty but the files are still
 * there.
 */
#include "base/FileHelpers.h"
#include "base/ParsedUrl.h"
#include "platform/MainThread.h"
#include "runtime/core/RuntimeServices.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/HttpCache.h"
#include "runtime/io/HttpTask.h"
#include "runtime/io/Network.h"
#include "runtime/io/tests/support/NetworkTesting.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvan;
using test::Outcome;

namespace {

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache paths the tests compute start with this folder, so it needs its closing slash
        // and has to be set before the first request.
        work = home.file("games/");
        makeDirectories(work);
        FileTool::setWorkDirectory(work);
        base = server.url("/");
        network = makeNetwork();
    }

    // When the result is assigned to the network member, the new Network is made and initialised
    // while the old one still exists; the old one is deleted only afterwards. A time-out of 0 sets
    // no default.
    std::unique_ptr<Network> makeNetwork(uint32_t defaultTimeoutMs = 0, TransferSettings transfer = {})
    {
        NetworkConfig config;
        config.defaultTimeoutMs = defaultTimeoutMs;
        config.transfer = std::move(transfer);
        // The callback writes into the fixture, so a Network must not outlive it.
        config.screenLog = [this](const std::string& text, int) { screenLines.push_back(text); };
        auto created = std::make_unique<Network>(config);
        created->init();
        // Freshness needs a document; the entry page would set it.
        created->resolver().setBaseUrl(server.url("/index.html").c_str());
        return created;
    }

    std::unique_ptr<RequestInfo> request(int32_t kind, const std::string& url, uint32_t timeoutMs = 0)
    {
        auto info = std::make_unique<RequestInfo>();
        info->kind = kind;
        info->url = url;
        info->timeoutMs = timeoutMs;
        return info;
    }

    // The Network takes ownership of request and listener. The Outcome is shared, so the test can
    // still read it, and see that the listener was destroyed, after the Network has let go of it.
    std::shared_ptr<Outcome> send(std::unique_ptr<RequestInfo> info, int32_t* id = nullptr)
    {
        auto outcome = std::make_shared<Outcome>();
        int32_t answer = network->addNetworkRequest(std::move(info), std::make_unique<test::RecordingListener>(outcome));
        if (id)
            *id = answer;
        return outcome;
    }

    std::shared_ptr<Outcome> fetch(std::unique_ptr<RequestInfo> info, int32_t* id = nullptr)
    {
        auto outcome = send(std::move(info), id);
        // Answers arrive on this thread, so it has to run the queue while it waits; simply
        // sleeping would never finish the request.
        EXPECT_TRUE(MainThread::runUntil([&] { return outcome->finished; }));
        return outcome;
    }

    // The path is passed in the form it has on disk, with the colon before the port written as
    // #3A. Spelling it out checks the name itself, whereas cacheFileOf relies on the same mapping
    // that the Network uses.
    std::string cacheFile(const std::string& path) { return work + "http/127.0.0.1#3A" + std::to_string(server.port()) + path; }
    std::string cacheFileOf(const std::string& url) { return work + urlToCachePath(parseUrl(url)).full; }
    // Whether a temporary file of a download into `file` was left behind.
    static bool tempLeftBeside(const std::string& file)
    {
        const std::string folder = file.substr(0, file.rfind('/'));
        const std::string prefix = file.substr(file.rfind('/') + 1) + "#temp";
        // With an error code a folder that does not exist gives an empty listing and no exception,
        // which here rightly means that no temporary file is left.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // Compared without printing: the bodies are large.
    static bool sameBytes(const ByteBuffer& file, const std::string& expected) { return file.view() == expected; }

    test::TempHome home;
    test::LocalServer server {{"python3", test::cacheServerScript()}};
    std::string work;
    std::string base;
    std::vector<std::string> screenLines;
    // Declared last and therefore destroyed first, while the server and the list of screen lines
    // that its callback fills still exist.
    std::unique_ptr<Network> network;
};

} // namespace

TEST_F(NetworkTest, DownloadsIntoTheCacheThenAnswersLocallyOrConditionally)
{
    const std::string fresh = server.url("/file/fresh.js?size=3000&cc=max-age%3D3600");
    int32_t id = -1;
    auto first = fetch(request(RequestInfo::Resource, fresh), &id);
    EXPECT_GE(id, 1);
    // In the cache path the query follows "#/", and %3D stays as it was written, not decoded.
    const std::string file = cacheFile("/file/fresh.js#/size=3000&cc=max-age%3D3600");
    EXPECT_EQ(first->calls, (std::vector<std::string> {"header", "success"}));
    EXPECT_EQ(first->text, "{\"url\":\"" + fresh + "\",\"path\":\"" + file + "\",\"redirect\":0}");
    EXPECT_TRUE(sameBytes(readFileBytes(file), test::servedBytes("fresh.js", 3000)));
    EXPECT_FALSE(tempLeftBeside(file));
    std::string record(readFileBytes(file + "#header").view());
    for (const char* field : {"ETag: \"fresh.js-3000\"\r\n", "Cache-Control: max-age=3600\r\n", "Tolvan-Response-Time: ", "Tolvan-Save-Time: "})
        EXPECT_NE(record.find(field), std::string::npos) << field;
    // The last progress report equals the full size, so no final piece goes unreported.
    EXPECT_EQ(first->lastProgress, 3000);

    // A new run (empty memo) answers from the fresh copy without asking the server.
    test::resetServerLog(base);
    network = makeNetwork();
    auto second = send(request(RequestInfo::Resource, fresh), &id);
    // No transfer was started, so there is no id to cancel or look up.
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(second->finished); // the answer comes through the main-thread queue
    ASSERT_TRUE(MainThread::runUntil([&] { return second->finished; }));
    // A local answer has no header call, unlike the download above.
    EXPECT_EQ(second->calls, (std::vector<std::string> {"success"}));
    EXPECT_TRUE(test::serverLog(base).empty());

    // A copy that must be revalidated asks with its entity tag and keeps the file on 304.
    const std::string revalidated = server.url("/file/stale.js?cc=no-cache");
    fetch(request(RequestInfo::Resource, revalidated));
    const std::string staleFile = cacheFile("/file/stale.js#/cc=no-cache");
    network = makeNetwork();
    // Cleared after the first download, so the log holds only what the new run asks.
    test::resetServerLog(base);
    auto third = fetch(request(RequestInfo::Resource, revalidated));
    EXPECT_EQ(third->calls.back(), "success");
    auto log = test::serverLog(base);
    ASSERT_EQ(log.size(), 1u);
    // The served tag is made of name and size, here 64 bytes as the URL gives none; it must come
    // back to the server exactly as it was recorded, quotes included.
    EXPECT_EQ(log[0].ifNoneMatch, "\"stale.js-64\"");
    EXPECT_EQ(readFileBytes(staleFile).view(), test::servedBytes("stale.js", 64));
}

TEST_F(NetworkTest, SimultaneousDownloadsOfOneUrlKeepTheFileWhole)
{
    // Two images with the same source load at once; neither may write into the other's file.
    const std::string url = server.url("/drip/twice.png?size=60000&chunk=4096&delay=5");
    // Both requests go out before the queue runs, so the second cannot be answered from the first
    // one's finished copy. The body comes in about 15 slow pieces, which makes the two transfers
    // overlap.
    auto first = send(request(RequestInfo::Resource, url));
    auto second = send(request(RequestInfo::Resource, url));
    ASSERT_TRUE(MainThread::runUntil([&] { return first->finished && second->finished; }));
    EXPECT_EQ(first->calls.back(), "success");
    EXPECT_EQ(second->calls.back(), "success");
    EXPECT_TRUE(sameBytes(readFileBytes(cacheFileOf(url)), test::servedBytes("twice.png", 60000)));
    EXPECT_FALSE(tempLeftBeside(cacheFileOf(url)));
}

TEST_F(NetworkTest, RedirectsAreFollowedToTheirEnd)
{
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        std::string url;
        std::string finalUrl;
    };
    // The relative target file/rel is resolved against /redirect and so ends at /file/rel. The row
    // with another host reaches the same server under the name localhost.
    const Case cases[] = {
        {"absolute", server.url("/redirect?to=http://127.0.0.1:" + port + "/file/abs"), server.url("/file/abs")},
        {"root-relative", server.url("/redirect?to=/file/root"), server.url("/file/root")},
        {"relative", server.url("/redirect?to=file/rel"), server.url("/file/rel")},
        {"another host", server.url("/redirect?to=http://localhost:" + port + "/file/other"), "http://localhost:" + port + "/file/other"},
        {"temporary 307", server.url("/redirect?code=307&to=/file/t307"), server.url("/file/t307")},
        {"permanent 301", server.url("/redirect?code=301&to=/file/p301"), server.url("/file/p301")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = fetch(request(RequestInfo::Get, c.url));
        ASSERT_EQ(outcome->calls.back(), "data") << outcome->text;
        // The listener is told the URL at the end of the chain, not the one it asked for, and
        // redirect is 0 because the hop is already done.
        EXPECT_EQ(outcome->text, "{\"url\":\"" + c.finalUrl + "\",\"path\":\"\",\"redirect\":0}");
        std::string name = c.finalUrl.substr(c.finalUrl.rfind('/') + 1);
        EXPECT_EQ(outcome->body, test::servedBytes(name, 64));
        // The headers of the redirect itself are not passed on: the listener hears only those of
        // the final response.
        EXPECT_EQ(std::count(outcome->calls.begin(), outcome->calls.end(), "header"), 1);
    }

    // A resource load lands in the final URL's cache file; a permanent redirect is noted in
    // the first URL's record.
    auto moved = fetch(request(RequestInfo::Resource, server.url("/redirect?code=301&to=/file/moved.js")));
    EXPECT_EQ(moved->calls.back(), "success");
    EXPECT_EQ(readFileBytes(cacheFile("/file/moved.js")).view(), test::servedBytes("moved.js", 64));
    // The 301 belongs to the URL that was asked for, so it is looked for in that URL's record
    // while the body lies under the final one.
    std::string record(readFileBytes(cacheFileOf(server.url("/redirect?code=301&to=/file/moved.js")) + "#header").view());
    EXPECT_NE(record.find("Tolvan-Response-Code: 301"), std::string::npos) << record;

    auto loop = fetch(request(RequestInfo::Get, server.url("/loop")));
    EXPECT_EQ(loop->calls.back(), "error");
    // A chain without an end fails with the status of the redirect itself, under the URL of the
    // loop.
    EXPECT_EQ(loop->text, "{\"url\":\"" + server.url("/loop") + "\",\"path\":\"\",\"code\":302}");

    // A server must not be able to send the client to a local file, so the scheme is checked again
    // at each redirect and not just for the first URL.
    auto toFile = fetch(request(RequestInfo::Get, server.url("/redirect?to=file:///etc/passwd")));
    EXPECT_EQ(toFile->calls.back(), "error");
    EXPECT_TRUE(toFile->body.empty());
}

TEST_F(NetworkTest, FailuresAndTimeOutsReachTheirCalls)
{
    auto missing = fetch(request(RequestInfo::Resource, server.url("/status/404")));
    EXPECT_EQ(missing->calls.back(), "error");
    // The error names the cache file that would have been written, but neither that file nor a
    // record exists afterwards: an error page must never be served later as the resource.
    EXPECT_EQ(missing->text, "{\"url\":\"" + server.url("/status/404") + "\",\"path\":\"" + cacheFile("/status/404") + "\",\"code\":404}");
    EXPECT_FALSE(isRegularFile(cacheFile("/status/404")));
    EXPECT_FALSE(isRegularFile(cacheFile("/status/404") + "#header"));
    EXPECT_FALSE(tempLeftBeside(cacheFile("/status/404")));
    ASSERT_FALSE(screenLines.empty());
    EXPECT_EQ(screenLines.back(), "Network Error: " + server.url("/status/404") + " Response Code: 404");

    // A download that cannot be moved into place is a failure, and leaves no temporary file.
    const std::string blocked = cacheFile("/file/blocked.js");
    // A folder that is not empty stands where the file should go. A file cannot be renamed over a
    // folder, so the transfer succeeds and only the last step fails.
    makeDirectories(blocked + "/inside");
    auto unmovable = fetch(request(RequestInfo::Resource, server.url("/file/blocked.js")));
    EXPECT_EQ(unmovable->calls.back(), "error");
    EXPECT_FALSE(tempLeftBeside(blocked));
    EXPECT_FALSE(isRegularFile(blocked + "#header"));

    // The server waits 3000 ms and the request allows 300. The code is 0 because no status line
    // had arrived by then.
    auto slow = fetch(request(RequestInfo::Get, server.url("/slow?ms=3000"), 300));
    EXPECT_EQ(slow->calls.back(), "timeout");
    EXPECT_EQ(slow->text, "{\"url\":\"" + server.url("/slow?ms=3000") + "\",\"path\":\"\",\"code\":0}");
    // The screen line names the URL without its query: queries carry tokens.
    EXPECT_EQ(screenLines.back(), "Network Timeout: " + server.url("/slow"));

    // Without a time-out of its own a request takes the Network's default.
    network = makeNetwork(300);
    // The request passes 0, which leaves it to the 300 ms given to the Network.
    EXPECT_EQ(fetch(request(RequestInfo::Get, server.url("/slow?ms=3000")))->calls.back(), "timeout");

    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        // Both ways of receiving a body, in memory and into the cache, have to refuse schemes
        // other than HTTP.
        for (int32_t kind : {RequestInfo::Get, RequestInfo::Resource}) {
            auto refused = fetch(request(kind, url));
            EXPECT_EQ(refused->calls.back(), "error");
            EXPECT_TRUE(refused->body.empty());
        }
    }
}

TEST_F(NetworkTest, MethodsHeadersAndBodies)
{
    auto info = request(RequestInfo::kindForMethod("PoSt", RequestInfo::Get), server.url("/echo"));
    EXPECT_EQ(info->kind, RequestInfo::Post);
    // Only the plain string pair is taken over. The number is no string, and a line break in a
    // name or value would let one header smuggle in another, so those pairs are dropped. The array
    // and the empty text after it add nothing and do no harm to what is already there.
    info->addHeadersFromJson(R"({"X-A":"1","X-Num":2,"Bad\r\nName":"x","X-Split":"a\r\nInjected: yes"})");
    info->addHeadersFromJson("[1,2]");
    info->addHeadersFromJson("");
    EXPECT_EQ(info->headerLines, (std::vector<std::string> {"X-A: 1"}));
    info->body.assignBytes("payload", 7);
    // Asks for the answer as raw bytes; the listener records which of the two forms it was given.
    info->responseAsBytes = 1;
    auto posted = fetch(std::move(info));
    ASSERT_EQ(posted->calls, (std::vector<std::string> {"header", "data"}));
    EXPECT_TRUE(posted->asBytes);
    EXPECT_NE(posted->body.find("\"method\": \"POST\""), std::string::npos);
    EXPECT_NE(posted->body.find("\"X-A\": \"1\""), std::string::npos);
    EXPECT_NE(posted->body.find("\"body\": \"payload\""), std::string::npos);
    EXPECT_NE(posted->headerJson.find("\"X-Echo\":\"yes\""), std::string::npos);

    // Methods as scripts name them: the ones browsers normalise go out upper-case, any
    // other as written; every request names the runtime's user agent and the language.
    struct Case {
        const char* method;
        int32_t kind;
        const char* sent;
    };
    const Case methods[] = {
        {"put", RequestInfo::Put, "PUT"},         {"Delete", RequestInfo::Other, "DELETE"},
        {"options", RequestInfo::Other, "OPTIONS"}, {"patch", RequestInfo::Other, "patch"},
        {"PATCH", RequestInfo::Other, "PATCH"},   {"get", RequestInfo::Get, "GET"},
    };
    for (const Case& c : methods) {
        SCOPED_TRACE(c.method);
        auto other = request(RequestInfo::Get, server.url("/echo"));
        // The method's text and its kind are set together. Methods without a kind of their own
        // become Other, and what is sent then comes from the text.
        other->setMethod(c.method, RequestInfo::Get);
        EXPECT_EQ(other->kind, c.kind);
        auto outcome = fetch(std::move(other));
        EXPECT_NE(outcome->body.find(std::string("\"method\": \"") + c.sent + "\""), std::string::npos) << outcome->body;
        EXPECT_NE(outcome->body.find("\"User-Agent\": \"" + userAgent() + "\""), std::string::npos) << outcome->body;
        EXPECT_NE(outcome->body.find("\"Accept-Language\": \"zh-CN\""), std::string::npos) << outcome->body;
    }
    // A method that is no token never reaches the server; its caller hears the error.
    test::resetServerLog(base);
    auto bad = request(RequestInfo::Get, server.url("/echo"));
    bad->setMethod("BAD METHOD", RequestInfo::Get);
    auto refused = fetch(std::move(bad));
    // The refusal comes before any transfer, so there is no header call, and the error still
    // travels through the usual queue.
    EXPECT_EQ(refused->calls, (std::vector<std::string> {"error"}));
    EXPECT_EQ(refused->text, "{\"url\":\"" + server.url("/echo") + "\",\"path\":\"\",\"code\":0}");
    EXPECT_TRUE(test::serverLog(base).empty());
    // The response to HEAD announces 500 bytes but carries none; the request must finish without
    // waiting for them.
    auto head = fetch(request(RequestInfo::Head, server.url("/file/h.bin?size=500")));
    EXPECT_EQ(head->calls.back(), "data");
    EXPECT_TRUE(head->body.empty());

    // An upload sends the file as a form field; a file that cannot be read fails it.
    const std::string upload = home.file("upload.txt");
    writeFileBytes(upload, "uploaded bytes", 14);
    auto form = request(RequestInfo::Upload, server.url("/echo"));
    form->targetPath = upload;
    form->formFieldName = "file";
    const char fields[] = "{\"user\":\"me\"}";
    // The size includes the closing zero of the array, so 14 bytes are handed over for 13
    // characters of JSON. Each pair of this object becomes a form field beside the file.
    form->body.assignBytes(fields, sizeof fields);
    auto uploaded = fetch(std::move(form));
    EXPECT_EQ(uploaded->calls.back(), "data");
    EXPECT_NE(uploaded->body.find("uploaded bytes"), std::string::npos);
    // The echo returns the received body inside a JSON string, where the quotes round the field
    // name are escaped.
    EXPECT_NE(uploaded->body.find("name=\\\"user\\\""), std::string::npos);
    auto lost = request(RequestInfo::Upload, server.url("/echo"));
    lost->targetPath = home.file("missing.txt");
    EXPECT_EQ(fetch(std::move(lost))->calls.back(), "error");
}

TEST_F(NetworkTest, SynchronousRequestsAnswerBeforeReturning)
{
    struct Case {
        std::string url;
        int32_t kind;
        const char* call;
    };
    const Case cases[] = {
        {server.url("/redirect?to=/file/sync.js"), RequestInfo::Get, "data"},
        {server.url("/redirect?to=/file/sync.js"), RequestInfo::Resource, "success"},
        {server.url("/status/500"), RequestInfo::Get, "error"},
        {server.url("/loop"), RequestInfo::Get, "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto outcome = std::make_shared<Outcome>();
        EXPECT_EQ(network->addSyncNetworkRequest(request(c.kind, c.url), std::make_unique<test::RecordingListener>(outcome)), -1);
        // A synchronous request reports only its end: there is no header call, and redirects are
        // followed before anything is reported.
        EXPECT_EQ(outcome->calls, (std::vector<std::string> {c.call}));
        // The listener is gone when the call returns, so a caller must keep its results somewhere
        // else, as the Outcome does here.
        EXPECT_TRUE(outcome->destroyed);
    }
    auto late = std::make_shared<Outcome>();
    // The time-out has to work without the main-thread queue, because this thread is blocked in
    // the call.
    network->addSyncNetworkRequest(request(RequestInfo::Get, server.url("/slow?ms=3000"), 200), std::make_unique<test::RecordingListener>(late));
    EXPECT_EQ(late->calls, (std::vector<std::string> {"timeout"}));

    // After a stop no transfer starts: the caller gets an error rather than waiting forever.
    network->stop();
    auto stopped = std::make_shared<Outcome>();
    network->addSyncNetworkRequest(request(RequestInfo::Get, server.url("/file/x")), std::make_unique<test::RecordingListener>(stopped));
    EXPECT_EQ(stopped->calls, (std::vector<std::string> {"error"}));
}

TEST_F(NetworkTest, PauseAndResumeContinueDownloadsWhole)
{
    struct Case {
        const char* name;
        const char* query;
    };
    // Either way the client asks for the rest; a server that sends the whole again has the
    // download start over instead of appending.
    for (const Case& c : {Case {"server honours Range", ""}, Case {"server ignores Range", "&norange=1"}}) {
        SCOPED_TRACE(c.name);
        test::resetServerLog(base);
        const std::string url = server.url(std::string("/drip/big.bin?size=200000&chunk=8192&delay=15") + c.query);
        auto outcome = send(request(RequestInfo::Resource, url));
        // Pausing must come in the middle: at least 20000 of the 200000 bytes have arrived, but
        // most are still to come.
        ASSERT_TRUE(MainThread::runUntil([&] { return outcome->lastProgress > 20000; }));
        network->pause();
        // Let the pause land, then check that nothing more arrives while paused.
        MainThread::runUntil([] { return false; }, std::chrono::milliseconds(150));
        const int64_t paused = outcome->lastProgress;
        MainThread::runUntil([] { return false; }, std::chrono::milliseconds(200));
        // Compared only after the first wait, since data already on its way may still be reported
        // just after the pause.
        EXPECT_EQ(outcome->lastProgress, paused);
        EXPECT_FALSE(outcome->finished);
        network->resume();
        ASSERT_TRUE(MainThread::runUntil([&] { return outcome->finished; }, std::chrono::seconds(20)));
        EXPECT_EQ(outcome->calls.back(), "success");
        EXPECT_TRUE(sameBytes(readFileBytes(cacheFileOf(url)), test::servedBytes("big.bin", 200000)));
        auto log = test::serverLog(base);
        // The pause ends the first transfer and resume starts another, so the server sees two
        // requests. The first asks for everything, the second for a range that begins past 0,
        // which shows that the bytes already received were kept.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_TRUE(log[0].range.empty());
        EXPECT_EQ(log[1].range.rfind("bytes=", 0), 0u) << log[1].range;
        EXPECT_NE(log[1].range, "bytes=0-");
    }

    // A POST is never cut off and sent again.
    test::resetServerLog(base);
    auto post = request(RequestInfo::Post, server.url("/slow?ms=400"));
    post->body.assignBytes("once", 4);
    auto posted = send(std::move(post));
    // Gives the POST time to reach the server. The answer takes 400 ms, so the 600 ms pause that
    // follows covers the moment it becomes ready.
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(100));
    network->pause();
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(600));
    network->resume();
    ASSERT_TRUE(MainThread::runUntil([&] { return posted->finished; }));
    EXPECT_EQ(posted->calls.back(), "data");
    auto log = test::serverLog(base);
    // Sending it again could carry out the action twice on the server; one entry shows that it
    // stayed on its first transfer right through the pause.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& r) { return r.method == "POST"; }), 1);
}

TEST_F(NetworkTest, StopCancelsQueuedWork)
{
    network->resolver().lookup(server.url("/never.js"), nullptr); // nothing to remember
    auto running = send(request(RequestInfo::Get, server.url("/slow?ms=300")));
    auto streaming = send(request(RequestInfo::Resource, server.url("/drip/s.bin?size=100000&chunk=4096&delay=5")));
    // Makes sure that one transfer is really receiving when the stop comes, while the other still
    // waits for its first byte.
    ASSERT_TRUE(MainThread::runUntil([&] { return streaming->lastProgress > 0; }));
    network->stop();
    // Stop destroys the listeners before it returns, so whatever they refer to may be released
    // straight afterwards.
    EXPECT_TRUE(running->destroyed);
    EXPECT_TRUE(streaming->destroyed);
    EXPECT_EQ(network->pendingRequestCount(), 0u);
    // Longer than the 300 ms of the slow answer, so a late result would have had time to arrive. A
    // listener that was cancelled hears nothing at all, not even an error.
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(running->finished);
    EXPECT_FALSE(streaming->finished);
    // An asynchronous request made after the stop stays unanswered, whereas a synchronous one gets
    // an error.
    auto afterStop = send(request(RequestInfo::Get, server.url("/file/late")));
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(afterStop->finished);

    // Deleting the Network with answers still queued for the main thread drops them.
    network = makeNetwork();
    // Puts a copy that is fresh for 60 seconds into the cache, so that the next Network answers
    // from the disk and its answer waits in the queue at the moment of deletion.
    fetch(request(RequestInfo::Resource, server.url("/file/local.js?cc=max-age%3D60")));
    network = makeNetwork();
    auto queued = send(request(RequestInfo::Resource, server.url("/file/local.js?cc=max-age%3D60")));
    network.reset();
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(queued->finished);
    EXPECT_TRUE(queued->destroyed);
}

TEST_F(NetworkTest, ListenersMayStopOrDeleteTheNetwork)
{
    // A script that reloads the game from inside a callback stops and deletes the Network
    // while its own listener is still running.
    struct Stopper : test::RecordingListener {
        Stopper(std::shared_ptr<Outcome> outcome, std::function<void()> action)
            : RecordingListener(std::move(outcome)), action_(std::move(action))
        {
        }
        void onHeader(const HttpResponseHeader& headers) override
        {
            RecordingListener::onHeader(headers);
            action_();
        }
        void onFinish(const HttpResult& result) override
        {
            RecordingListener::onFinish(result);
            action_();
        }
        std::function<void()> action_;
    };
    struct Case {
        const char* name;
        std::function<void()> action;
    };
    // The actions look at the network member when they run, not when they are made, so they hit
    // the Network created for their own row.
    const Case cases[] = {
        {"stop", [this] { network->stop(); }},
        {"delete", [this] { network.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        network = makeNetwork();
        auto first = std::make_shared<Outcome>();
        auto second = std::make_shared<Outcome>();
        network->addNetworkRequest(request(RequestInfo::Get, server.url("/file/a")), std::make_unique<Stopper>(first, c.action));
        // This request is still waiting for its answer when the first one's header arrives, so the
        // stop has a second listener to clear away.
        network->addNetworkRequest(request(RequestInfo::Get, server.url("/slow?ms=300")), std::make_unique<test::RecordingListener>(second));
        ASSERT_TRUE(MainThread::runUntil([&] { return !first->calls.empty(); }));
        MainThread::runUntil([&] { return first->destroyed && second->destroyed; }, std::chrono::seconds(2));
        // The action ran in the header call, and the body that followed must not be delivered any
        // more.
        EXPECT_EQ(first->calls, (std::vector<std::string> {"header"}));
        EXPECT_TRUE(first->destroyed);
        EXPECT_TRUE(second->destroyed);
        EXPECT_FALSE(second->finished);
    }
    network = makeNetwork();
    auto sync = std::make_shared<Outcome>();
    network->addSyncNetworkRequest(request(RequestInfo::Get, server.url("/file/b")), std::make_unique<Stopper>(sync, [this] { network.reset(); }));
    // With no header call in a synchronous request, the action runs from onFinish, deep inside
    // addSyncNetworkRequest. That method has to return without touching the Network it was called
    // on.
    EXPECT_EQ(sync->calls, (std::vector<std::string> {"data"}));
    EXPECT_EQ(network, nullptr);
}

TEST_F(NetworkTest, RedirectsChangeMethodsAndDropCredentialsAsBrowsersDo)
{
    // A POST with credentials through each redirect status, to the same origin and to another
    // (another host name for the same server), as the echo at its end saw it.
    struct Case {
        int code;
        bool otherOrigin;
        const char* method;
        bool keepsBody;
        bool keepsAuthorization;
    };
    // After 301, 302 and 303 the POST becomes a GET without its body; 307 and 308 repeat it as it
    // was. Authorization depends only on the origin: it survives on the same one and is dropped on
    // another, whatever the status.
    const Case cases[] = {
        {301, false, "GET", false, true},  {301, true, "GET", false, false},  {302, false, "GET", false, true},
        {302, true, "GET", false, false},  {303, false, "GET", false, true},  {303, true, "GET", false, false},
        {307, false, "POST", true, true},  {307, true, "POST", true, false},  {308, false, "POST", true, true},
        {308, true, "POST", true, false},
    };
    // Another host name makes another origin even though the address and port are the same, so no
    // second server is needed.
    const std::string otherOrigin = "http://localhost:" + std::to_string(server.port()) + "/echo";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.otherOrigin ? " to another origin" : " to the same origin"));
        const std::string target = c.otherOrigin ? otherOrigin : "/echo";
        auto post = request(RequestInfo::Post, server.url("/redirect?code=" + std::to_string(c.code) + "&to=" + target));
        post->addHeaderLine("Authorization", "Bearer secret");
        post->addHeaderLine("Proxy-Authorization", "Basic secret");
        post->addHeaderLine("Content-Type", "text/plain");
        post->addHeaderLine("X-Kept", "always");
        post->body.assignBytes("payload", 7);
        auto outcome = fetch(std::move(post));
        ASSERT_EQ(outcome->calls.back(), "data") << outcome->text;
        const std::string& echo = outcome->body;
        EXPECT_NE(echo.find(std::string("\"method\": \"") + c.method + "\""), std::string::npos) << echo;
        EXPECT_EQ(echo.find("\"body\": \"payload\"") != std::string::npos, c.keepsBody) << echo;
        // Content-Type describes the body, so it has to go when the body goes.
        EXPECT_EQ(echo.find("\"Content-Type\": \"text/plain\"") != std::string::npos, c.keepsBody) << echo;
        EXPECT_EQ(echo.find("\"Authorization\": \"Bearer secret\"") != std::string::npos, c.keepsAuthorization) << echo;
        // The proxy credentials follow the same rule as Authorization, while the ordinary X-Kept
        // header passes through each redirect.
        EXPECT_EQ(echo.find("\"Proxy-Authorization\"") != std::string::npos, c.keepsAuthorization) << echo;
        EXPECT_NE(echo.find("\"X-Kept\": \"always\""), std::string::npos) << echo;
    }
}

TEST(HttpTaskRedirectTest, NeverFromHttpsDownToPlainHttp)
{
    struct Case {
        const char* from;
        const char* location;
        int32_t completion;
        const char* next;
    };
    // A target that starts with // takes the scheme of the page it came from, here https. Only the
    // step from https down to http fails, and it leaves the request's URL unchanged; going up to
    // https is allowed.
    const Case cases[] = {
        {"https://a.test/x", "http://a.test/y", HttpTask::Failed, "https://a.test/x"},
        {"https://a.test/x", "//b.test/y", HttpTask::Redirected, "https://b.test/y"},
        {"https://a.test/x", "https://b.test/y", HttpTask::Redirected, "https://b.test/y"},
        {"http://a.test/x", "https://a.test/y", HttpTask::Redirected, "https://a.test/y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.location);
        auto info = std::make_unique<RequestInfo>();
        info->kind = RequestInfo::Get;
        info->url = c.from;
        Network network;
        // The task gets no listener and is never started. Its response is filled in by hand, so
        // the redirect decision can be checked without a server for https.
        HttpTask task(network, std::move(info), nullptr, 1, false);
        task.responseHeaders.parseLine(std::string("Location: ") + c.location);
        // The transfer itself counts as succeeded with status 302; complete then turns that into
        // Redirected or Failed after looking at the Location header.
        task.complete(HttpTask::Succeeded, 302);
        EXPECT_EQ(task.completionCode, c.completion);
        EXPECT_EQ(task.request().url, c.next);
    }
}

TEST_F(NetworkTest, BodiesPastTheirCapFail)
{
    TransferSettings small;
    // Both caps are 1048576 bytes, one for bodies kept in memory and one for downloads. The
    // 2000000 bytes of the plain rows are over them and the 900000 of the last row under.
    small.maxMemoryBodyBytes = 1 << 20;
    small.maxDownloadBytes = 1 << 20;
    network = makeNetwork(0, small);
    struct Case {
        const char* name;
        int32_t kind;
        std::string url;
        const char* call;
    };
    // 8 MiB of zeros travel as about 8 KB of gzip: what counts is the size inflated.
    const Case cases[] = {
        {"inflated in memory", RequestInfo::Get, server.url("/gzip?size=8388608"), "error"},
        {"inflated into the cache", RequestInfo::Resource, server.url("/gzip?size=8388608"), "error"},
        {"plain in memory", RequestInfo::Get, server.url("/file/big.bin?size=2000000"), "error"},
        {"plain into the cache", RequestInfo::Resource, server.url("/file/big.bin?size=2000000"), "error"},
        {"inflated under the cap", RequestInfo::Get, server.url("/gzip?size=1000"), "data"},
        {"cached under the cap", RequestInfo::Resource, server.url("/gzip?size=900000"), "success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = fetch(request(c.kind, c.url));
        EXPECT_EQ(outcome->calls.back(), c.call) << outcome->text;
        if (c.kind == RequestInfo::Resource) {
            // A body that is cut off at the cap must not stay in the cache as if it were complete.
            EXPECT_EQ(isRegularFile(cacheFileOf(c.url)), std::string(c.call) == "success");
            EXPECT_FALSE(tempLeftBeside(cacheFileOf(c.url)));
        }
    }
    // Below the cap the inflated body arrives whole, all 1000 bytes of it.
    EXPECT_EQ(fetch(request(RequestInfo::Get, server.url("/gzip?size=1000")))->body, std::string(1000, '\0'));
}

TEST_F(NetworkTest, AnUnresolvableUrlFailsBeforeAnyFileIsNamed)
{
    // Mini-game mode has no document: a relative URL resolves to nothing. Files in the
    // working directory named like temporary files must stay as they are.
    NetworkConfig config;
    config.miniGameMode = true;
    config.screenLog = [this](const std::string& text, int) { screenLines.push_back(text); };
    Network miniGame(config);
    miniGame.init();
    const std::string folder = home.file("cwd");
    makeDirectories(folder);
    // With an empty path the temporary name would be just #temp and a number, in the current
    // directory. These ten files lie exactly there and would be overwritten or removed if a name
    // were formed before the URL was checked.
    for (int i = 0; i < 10; ++i)
        writeFileBytes(folder + "/#temp" + std::to_string(i), "keep", 4);
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is put back before the files are
    // examined.
    std::filesystem::current_path(folder);
    // The first two kinds write to a file and the last keeps its body in memory; each must report
    // the error before it gets that far.
    for (int32_t kind : {RequestInfo::Resource, RequestInfo::Download, RequestInfo::Get}) {
        SCOPED_TRACE(kind);
        auto outcome = std::make_shared<Outcome>();
        miniGame.addNetworkRequest(request(kind, "game/relative.js"), std::make_unique<test::RecordingListener>(outcome));
        ASSERT_TRUE(MainThread::runUntil([&] { return outcome->finished; }));
        EXPECT_EQ(outcome->calls, (std::vector<std::string> {"error"}));
    }
    std::filesystem::current_path(previous);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(readFileBytes(entry.path().string()).view(), "keep") << entry.path();
    }
    // The loop shows that each file still has its content, and the count shows that none was
    // removed or added.
    EXPECT_EQ(files, 10u);
}

TEST_F(NetworkTest, CookiesAreKeptSentBackAndStoredForTheNextRun)
{
    TransferSettings settings;
    settings.cookieFile = home.file("Library/Cookies/cookies.txt");
    network = makeNetwork(0, settings);
    // This cookie has no age and so lasts for the session, while the next one is given an hour.
    fetch(request(RequestInfo::Get, server.url("/cookie?set=session%3Dabc")));
    fetch(request(RequestInfo::Resource, server.url("/cookie?set=kept%3D1&max_age=3600")));
    // Cookies set through a GET and through a resource load both go out with a POST, so all kinds
    // of request share one store.
    auto echo = fetch(request(RequestInfo::Post, server.url("/echo")));
    EXPECT_NE(echo->body.find("session=abc"), std::string::npos) << echo->body;
    EXPECT_NE(echo->body.find("kept=1"), std::string::npos) << echo->body;

    struct stat info {};
    ASSERT_EQ(stat(settings.cookieFile.c_str(), &info), 0);
    // Cookies can hold a login, so only the owner may read or write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next run sends the lasting cookie; the session cookie ended with the last run.
    network = makeNetwork(0, settings);
    auto next = fetch(request(RequestInfo::Get, server.url("/echo")));
    EXPECT_NE(next->body.find("kept=1"), std::string::npos) << next->body;
    EXPECT_EQ(next->body.find("session=abc"), std::string::npos) << next->body;
}

TEST_F(NetworkTest, ANewerCopyReplacesTheCachedFileInOneStep)
{
    const std::string url = server.url("/version/game.js");
    // The first copy is in place before the watch begins, so the events below come from the
    // replacement alone.
    ASSERT_EQ(fetch(request(RequestInfo::Resource, url))->calls.back(), "success");
    const std::string file = cacheFileOf(url);
    const std::string folder = file.substr(0, file.rfind('/'));
    const std::string name = file.substr(file.rfind('/') + 1);
    const std::string first(readFileBytes(file).view());

    // Non-blocking, so that the read further down returns at once when nothing was reported,
    // instead of waiting for ever.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // A file renamed over another raises neither of these events for the name it takes. The
    // temporary file does report that it moved away, which is why the events are compared by name.
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_DELETE | IN_MOVED_FROM), 0);
    network = makeNetwork(); // a new run: the copy is revalidated, and the server has a newer one
    ASSERT_EQ(fetch(request(RequestInfo::Resource, url))->calls.back(), "success");
    const std::string second(readFileBytes(file).view());
    EXPECT_NE(first, second);
    // The body and its record belong together.
    EXPECT_NE(std::string(readFileBytes(file + "#header").view()).find("ETag: \"" + second + "\""), std::string::npos);

    // A reader never finds the cached file missing: the new one is renamed over it.
    alignas(inotify_event) char events[8192];
    const ssize_t length = read(watch, events, sizeof events);
    // The length is -1 when there was nothing to read, and the loop is then skipped.
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        EXPECT_NE(event->len ? std::string(event->name) : std::string(), name) << "the cached file was removed";
        // Records differ in length: the name after the fixed part takes len bytes, padding
        // included, so the next one starts only after both.
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    close(watch);
}
