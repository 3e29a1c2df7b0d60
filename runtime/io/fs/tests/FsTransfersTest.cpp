// Downloads, sub-packages, uploads and sources through a real Network at a local server.

#include "base/ParsedUrl.h"
#include "runtime/io/HttpCache.h"
#include "runtime/io/Network.h"
#include "runtime/io/ScriptRequestFunctions.h"
#include "runtime/io/fs/tests/support/FsTesting.h"
#include "runtime/io/tests/support/NetworkTesting.h"
#include "tools/testing/LocalServer.h"

#include <regex>

namespace tolvan::test {
namespace {

class FsTransfersTest : public FsSandboxTest {
protected:
    void SetUp() override
    {
        FsSandboxTest::SetUp();
        NetworkConfig config;
        config.defaultTimeoutMs = 2000;
        network = std::make_unique<Network>(config);
        network->init();
        setScriptNetwork(network.get());
    }
    void TearDown() override
    {
        setScriptNetwork(nullptr);
        network.reset();
        FsSandboxTest::TearDown();
    }

    std::string fileSize(const std::string& path) { return std::to_string(readFileBytes(path).size()); }

    LocalServer server {{"python3", cacheServerScript()}};
    std::unique_ptr<Network> network;
};

TEST_F(FsTransfersTest, DownloadsLandInTheTmpRootOrTheUserRoot)
{
    const std::string url = server.url("/file/p/a.png?size=1000&v=2");
    run("var id = fs.downloadFile('" + url + "', '', '{\"X-Test\":\"1\"}', cb('plain'));");
    EXPECT_GE(runNumber("id"), 1);
    run("fs.downloadFile('" + url + "', 'user://user/a.png', '', cb('user'));");
    run("fs.downloadFile('" + url + "', 'user://cache/a.png', '', cb('cache'));");
    run("fs.downloadFile('" + url + "', 'user://user/nodir/a.png', '', cb('nodir'));");
    run("fs.downloadFile('" + server.url("/status/404") + "', '', '', cb('missing'));");
    ASSERT_TRUE(waitFor("['plain', 'user', 'cache', 'nodir', 'missing'].every(function (t) { return calls(t).length; })"));

    const std::string plain = runString("calls('plain')[0][1]");
    EXPECT_TRUE(std::regex_match(plain, std::regex("user://tmp/tmp_[0-9]+\\.png"))) << plain;
    EXPECT_EQ(fileSize(work + "tmp/" + plain.substr(11)), "1000");
    EXPECT_EQ(runString("JSON.stringify(progress.plain)"), "[1000,1000]");
    EXPECT_EQ(runString("headers.plain['Content-Length']"), "1000");
    EXPECT_EQ(serverLog(server.url("/"))[0].method, "GET");

    EXPECT_EQ(runString("result('user')"), R"([["ok","user://user/a.png"]])");
    EXPECT_EQ(fileSize(work + "user/a.png"), "1000");
    EXPECT_TRUE(runBool("/^user:\\/\\/tmp\\/tmp_\\d+\\.png$/.test(calls('cache')[0][1])"));
    EXPECT_FALSE(isRegularFile(work + "cache/a.png"));
    // A move that fails is a failure, and the file stays in the tmp root.
    EXPECT_EQ(runString("calls('nodir')[0][0]"), "err");
    const std::string failedPath = runString("JSON.parse(calls('nodir')[0][1]).path");
    EXPECT_EQ(failedPath.compare(0, work.size() + 4, work + "tmp/"), 0) << failedPath;
    EXPECT_TRUE(isRegularFile(failedPath));
    EXPECT_EQ(runString("calls('missing')[0][0]"), "err");
    EXPECT_EQ(runNumber("JSON.parse(calls('missing')[0][1]).code"), 404);

    // No path part, or no URL at all: refused before the call returns.
    EXPECT_EQ(answer("var r1 = fs.downloadFile('a.png', '', '', CB)", false), R"([["err","no such file or directory"]])");
    EXPECT_EQ(runNumber("r1"), -1);
    EXPECT_EQ(answer("var r2 = fs.downloadFile('" + server.url("") .substr(0, server.url("").size() - 1) + "', '', '', CB)", false),
              R"([["err","no such file or directory"]])");
    EXPECT_EQ(runNumber("r2"), -1);
}

TEST_F(FsTransfersTest, ATimeOutReachesTheScriptAsAFailureAndAnAbortAsOnAbort)
{
    run("var slowId = fs.downloadFile('" + server.url("/slow?ms=3000") + "', '', '', cb('aborted'));");
    network->abortRequest(int32_t(runNumber("slowId")));
    EXPECT_TRUE(runBool("aborted.aborted === true"));
    EXPECT_EQ(runString("result('aborted')"), "[]");

    run("fs.downloadFile('" + server.url("/slow?ms=5000") + "', '', '', cb('slow'));");
    ASSERT_TRUE(waitFor("calls('slow').length > 0", std::chrono::seconds(8)));
    EXPECT_EQ(runString("calls('slow')[0][0]"), "err");
    EXPECT_EQ(runString("JSON.parse(calls('slow')[0][1]).url"), server.url("/slow?ms=5000"));
}

TEST_F(FsTransfersTest, SubpackagesAreCopiedOutOfTheCacheOnce)
{
    const std::string url = server.url("/zip/stage2.zip");
    const std::string target = work + "subpacks/stage2.zip";
    resetServerLog(server.url("/"));
    run("fs.downloadSubpack('" + url + "', cb('first'));");
    ASSERT_TRUE(waitFor("calls('first').length > 0"));
    EXPECT_EQ(runString("result('first')"), R"([["ok",")" + target + R"("]])");
    // The cached copy stays where the cache's record says it is.
    const std::string cached = work + urlToCachePath(parseUrl(url)).full;
    EXPECT_TRUE(isRegularFile(cached)) << cached;
    const std::string archive(readFileBytes(cached).view());
    EXPECT_EQ(archive.substr(0, 2), "PK");
    EXPECT_EQ(std::string(readFileBytes(target).view()), archive);
    EXPECT_EQ(serverLog(server.url("/")).size(), 1u);

    // Fetched before: answered at once, without a request.
    EXPECT_EQ(answer("fs.downloadSubpack('" + url + "', CB)", false), R"([["ok",")" + target + R"("]])");
    EXPECT_EQ(serverLog(server.url("/")).size(), 1u);

    // Gone from the subpacks root: the HTTP cache answers, and the copy is made again.
    removeFile(target);
    run("fs.downloadSubpack('" + url + "', cb('again'));");
    ASSERT_TRUE(waitFor("calls('again').length > 0"));
    EXPECT_EQ(runString("result('again')"), R"([["ok",")" + target + R"("]])");
    EXPECT_EQ(std::string(readFileBytes(target).view()), archive);
    EXPECT_EQ(serverLog(server.url("/")).size(), 1u);
    EXPECT_TRUE(isRegularFile(cached));

    // What is not an archive (a portal's page with status 200) is kept neither in the subpacks
    // root nor in the cache: the next call asks the server again.
    const std::string page = server.url("/file/portal.zip");
    run("fs.downloadSubpack('" + page + "', cb('page'));");
    ASSERT_TRUE(waitFor("calls('page').length > 0"));
    EXPECT_EQ(runString("calls('page')[0][0]"), "err");
    EXPECT_FALSE(isRegularFile(work + "subpacks/portal.zip"));
    EXPECT_FALSE(isRegularFile(work + urlToCachePath(parseUrl(page)).full));
    run("fs.downloadSubpack('" + page + "', cb('page again'));");
    ASSERT_TRUE(waitFor("calls('page again').length > 0"));
    EXPECT_EQ(runString("calls('page again')[0][0]"), "err");
    EXPECT_EQ(serverLog(server.url("/")).size(), 3u);

    // A name held by a package answers with the name; a URL naming no file fails.
    EXPECT_EQ(answer("fs.downloadSubpack('https://example.invalid/game.js', CB)", false), R"([["ok","game.js"]])");
    EXPECT_EQ(answer("fs.downloadSubpack('" + server.url("/file/") + "', CB)", false), R"([["err","no such file or directory"]])");
    EXPECT_EQ(answer("fs.downloadSubpack('" + server.url("/file/..") + "', CB)", false), R"([["err","no such file or directory"]])");
}

TEST_F(FsTransfersTest, UploadsSendTheFileAndTheFormFields)
{
    writeFileBytes(work + "user/up.txt", "upload-body", 11);
    run("var id = fs.uploadFile('" + server.url("/echo") + "', 'user://user/up.txt', 'myfile', '{\"X-H\":\"1\"}',"
        " '{\"a\":\"1\",\"b\":\"two words\",\"n\":3,\"h\":0.5}', cb('up'));");
    EXPECT_GE(runNumber("id"), 1);
    ASSERT_TRUE(waitFor("calls('up').length > 0"));
    run("var echoed = JSON.parse(calls('up')[0][1]), body = echoed.body;");
    EXPECT_EQ(runString("echoed.method"), "POST");
    EXPECT_EQ(runString("echoed.headers['X-H']"), "1");
    EXPECT_TRUE(runBool("/^multipart\\/form-data; boundary=/.test(echoed.headers['Content-Type'])"));
    EXPECT_TRUE(runBool("/name=\"a\"\\r\\n\\r\\n1\\r\\n/.test(body)"));
    EXPECT_TRUE(runBool("/name=\"b\"\\r\\n\\r\\ntwo words\\r\\n/.test(body)"));
    // Numbers go as a script writes them.
    EXPECT_TRUE(runBool("/name=\"n\"\\r\\n\\r\\n3\\r\\n/.test(body)"));
    EXPECT_TRUE(runBool("/name=\"h\"\\r\\n\\r\\n0.5\\r\\n/.test(body)"));
    EXPECT_TRUE(runBool("/name=\"myfile\"; filename=\"up.txt\"[\\s\\S]*\\r\\n\\r\\nupload-body\\r\\n/.test(body)"));

    // A package entry goes from its extracted copy.
    run("fs.uploadFile('" + server.url("/echo") + "', 'images/a.png', 'f', '', '', cb('pkg'));");
    ASSERT_TRUE(waitFor("calls('pkg').length > 0"));
    EXPECT_TRUE(runBool("/filename=\"a.png\"[\\s\\S]*\\r\\n\\r\\nPNG!\\r\\n/.test(JSON.parse(calls('pkg')[0][1]).body)"));

    // Nothing outside the sandbox, and nothing missing, is sent.
    EXPECT_EQ(answer("var r1 = fs.uploadFile('" + server.url("/echo") + "', '/etc/passwd', 'f', '', '', CB)", false),
              R"([["err","no such file or directory"]])");
    EXPECT_EQ(runNumber("r1"), -1);
    EXPECT_EQ(answer("fs.uploadFile('" + server.url("/echo") + "', 'user://user/none.txt', 'f', '', '', CB)", false),
              R"([["err","no such file or directory"]])");
}

TEST_F(FsTransfersTest, SourcesAnswerFromTheSandboxOrDownload)
{
    writeFileBytes(work + "user/b.png", "b", 1);
    EXPECT_EQ(answer("fs.loadFileWithSrc('images/a.png', CB, false)", false), R"([["ok","images/a.png"]])");
    EXPECT_EQ(answer("fs.loadFileWithSrc('images/a.png', CB, true)", false), R"([["ok",")" + work + R"(package/images/a.png"]])");
    EXPECT_EQ(answer("fs.loadFileWithSrc('user://user/b.png', CB)", false), R"([["ok",")" + work + R"(user/b.png"]])");
    EXPECT_EQ(answer("fs.loadFileWithSrc('/etc/passwd', CB)", false), R"([["err","no such file or directory"]])");
    run("fs.loadFileWithSrc('" + server.url("/file/c.png?size=10") + "', cb('remote'));");
    EXPECT_EQ(runString("result('remote')"), "[]");
    ASSERT_TRUE(waitFor("calls('remote').length > 0"));
    const std::string path = runString("calls('remote')[0][1]");
    EXPECT_EQ(path.compare(0, work.size() + 4, work + "tmp/"), 0) << path;
    EXPECT_EQ(fileSize(path), "10");
}

} // namespace
} // namespace tolvan::test
