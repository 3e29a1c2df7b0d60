// A mini-game package end to end: tolvan-headless runs the fixture package of
// tests/data/minigame (copied into the package root of a fresh home) as the scripted host,
// with its sub-package, request targets and sockets on local servers. Each scenario of the
// package prints "<name> <JSON>" lines and asks to exit when its last step is done.

#include "tools/testing/LocalServer.h"
#include "tools/testing/ProxyEnvironment.h"
#include "tools/testing/RecordedRequests.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace tolvan::test {
namespace {

namespace fs = std::filesystem;

const std::string kFixture = LocalServer::sourcePath("tools/headless/tests/data/minigame");

class MiniGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home.file("Library/minigame"));
        fs::copy(kFixture + "/package", home.file("Library/minigame/package"), fs::copy_options::recursive);
        fs::copy(kFixture + "/served", home.file("served"), fs::copy_options::recursive);
        for (const char* stage : {"stage2", "stage3", "stage4"})
            ASSERT_TRUE(serveSubpackage(stage));
        pages = std::make_unique<LocalServer>(std::vector<std::string>{
            "python3", LocalServer::sourcePath("tools/testing/page_server.py"), "--type", ".txt=text/plain", home.file("served")});
        std::ofstream(home.file("host.json")) << R"({
            "answers": {"Login@": {"cmd": "success", "data": {"code": "c1", "errMsg": "login:ok"}}},
            "send": [{"frame": 3, "name": "RTGlobalEvent", "value": {"cmd": "windowResize", "data": {}, "id": 7}}]})";
    }

    // Runs the package with the launch options {"scenario": scenario, ...extra}.
    ShellCommand run(const std::string& scenario, const std::string& extra = "", const std::string& arguments = "")
    {
        const std::string launch = "{\"scenario\":\"" + scenario + "\"" + extra + "}";
        return ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --mode minigame --timeout 20 --host " + home.file("host.json")
                                 + " --option identification=fixture --option packHost=" + pages->url("/")
                                 + " --option 'launchOptions=" + launch + "' " + arguments + " game 2>/dev/null");
    }

    // Zips the fixture's sub-package folder as the served <stage>.zip.
    bool serveSubpackage(const std::string& stage)
    {
        const std::string zip = "cd " + kFixture + "/subpackages && python3 -c \"import os, sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w');"
                                " [z.write(os.path.join(sys.argv[2], name)) for name in sorted(os.listdir(sys.argv[2]))]; z.close()\" "
                                + home.file("served/" + stage + ".zip") + " " + stage;
        return system(zip.c_str()) == 0;
    }

    TempHome home;
    std::unique_ptr<LocalServer> pages;
};

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void expectLines(const ShellCommand& run, std::initializer_list<const char*> lines)
{
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(hasLine(run.out, "exitRuntime ")) << "the game did not finish:\n" << run.out;
    for (const char* line : lines)
        EXPECT_TRUE(hasLine(run.out, line)) << line << "\n" << run.out;
}

TEST_F(MiniGameTest, ModulesLaunchSubpackageAndHostOperations)
{
    const ShellCommand game = run("modules");
    expectLines(game, {
        // After the launch the runtime object is gone and the API is locked.
        "JS:INFO:launched undefined undefined object",
        "JS:ERROR:try to set readonly login",
        R"(JS:INFO:Function [true,"undefined"])",
        R"(JS:INFO:env "user://user")",
        // ./ from a/b, / from the root, ../ above it, and a circular pair's partial exports.
        R"(JS:INFO:paths {"relative":"a/c","fromRoot":"top","up":"top"})",
        R"(JS:INFO:circular "x early")",
        // A module that threw is evaluated again, not handed out half-made.
        R"(JS:INFO:flaky first "first run fails")",
        "JS:INFO:flaky again 2",
        R"(JS:ERROR:module "nothing.js" is not defined)",
        "JS:INFO:missing {}",
        // The host serves "Login@"; nothing serves "GetUserInfo@".
        R"(Login@ {"type":"Login@","obj":1,"data":{}})",
        R"(JS:INFO:login {"code":"c1","errMsg":"login:ok"})",
        R"(JS:INFO:getUserInfo {"errMsg":"getUserInfo:fail not supported"})",
        // Each listener's result, undefined (null in JSON) for the one that threw.
        R"(RTGlobalCallback {"cmd":"windowResize","id":7,"ret":["first",null]})",
        "JS:INFO:stage2 runs with stage2/part",
        R"(JS:INFO:subpackage "loadSubpackage:ok")",
        R"(JS:INFO:unknown subpackage "subpackage(stage9) not found:fail")",
    });
    // The request's object is gone once it was answered.
    EXPECT_TRUE(hasLine(game.out, R"(Login@ {"obj":1})")) << game.out;
}

TEST_F(MiniGameTest, ScreenContextWritesTheBatchStreamAndAnswersItsOwnObjects)
{
    expectLines(run("batch", "", "--option nativeGLBatch=YES"), {
        R"(JS:INFO:batch object "number")",
        "JS:INFO:bound [true,true,null]",
        "JS:INFO:cleared [255,0,0,255]",
        "JS:INFO:one context per canvas [null,true,null,true]",
    });
}

TEST_F(MiniGameTest, RequestsAndSocketsAgainstLocalPeers)
{
    LocalServer echo {{"python3", LocalServer::sourcePath("tools/testing/echo_server.py")}};
    LocalServer sockets {{"/usr/bin/python3", LocalServer::sourcePath("tools/testing/websocket_server.py")}};
    const std::string peers = ",\"echo\":\"" + echo.url("/") + "\",\"pages\":\"" + pages->url("/") + "\",\"socket\":\"ws://127.0.0.1:"
        + std::to_string(sockets.port()) + "/\"";
    expectLines(run("network", peers), {
        R"(JS:INFO:get ["GET","/q?a=1&b=x%20y",""])",
        R"(JS:INFO:get with query ["GET","/q?z=1&a=1",""])",
        R"(JS:INFO:post json ["POST","/p","{\"a\":1}"])",
        R"(JS:INFO:post form ["POST","/p","a=1&b=x%26y"])",
        R"(JS:INFO:post text ["POST","/p","plain text"])",
        R"(JS:INFO:json as text/plain "string")",
        R"(JS:INFO:json as application/json {"k":1})",
        R"(JS:INFO:bad method "request:fail invalid method \"GE T\"")",
        R"(JS:INFO:bad header "request:fail invalid header value")",
        R"(JS:INFO:aborted request "request:fail abort")",
        R"(JS:INFO:upload without a name "uploadFile param incomplete")",
        R"(JS:INFO:upload ["uploadFile:ok","POST","/up",true])",
        R"(JS:INFO:connect {"errMsg":"connectSocket:ok","socketTaskId":1})",
        R"(JS:INFO:early send "SocketTask.send:fail SocketTask.readState is not OPEN")",
        R"(JS:INFO:socket echo "hello")",
        R"(JS:INFO:long close reason "SocketTask.close:fail Failed to execute 'close' on 'WebSocket': The close reason must not be )"
        R"(greater than 123 UTF-8 bytes.")",
        "JS:INFO:socket closed 3",
    });
}

// Hosts that would write header lines of their own into a request, and hosts and ports no peer
// may be asked for, fail without reaching the proxy (every tunnel of which goes to a server
// that records what it is asked); valid names reach it. The transfers go through the proxy as
// plain requests, which it refuses with 405.
TEST_F(MiniGameTest, HostsThatCouldWriteHeaderLinesReachNoPeer)
{
    const std::string serverLog = home.file("server.log"), proxyLog = home.file("proxy.log");
    LocalServer server {{"/usr/bin/python3", LocalServer::sourcePath("tools/testing/raw_socket_server.py"), "record", serverLog}};
    LocalServer proxy {{"/usr/bin/python3", LocalServer::sourcePath("tools/testing/connect_proxy.py"), proxyLog, "--to",
                        std::to_string(server.port())}};
    ProxyEnvironment environment({{"http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port())}, {"no_proxy", "127.0.0.1"}});
    const ShellCommand game = run("hosts", ",\"port\":" + std::to_string(server.port()));
    expectLines(game, {});
    struct Row {
        const char* label;
        const char* socket;
    };
    const Row rows[] = {
        {"crlf", "error close 1006"},
        {"escaped", "error close 1006"},
        {"punycode", "open close 1006"},
        {"ipv6", "open close 1006"},
        {"nul", "error close 1006"},
        {"port0", "error close 1006"},
        {"percent", "error close 1006"},
        {"emptypunycode", "error close 1006"},
        {"controlpunycode", "error close 1006"},
        {"asciipunycode", "error close 1006"},
        // Joiners out of their context: another name once dropped.
        {"joiner", "error close 1006"},
        {"nonjoiner", "error close 1006"},
        // The backslash ends the host: what follows it is the path.
        {"backslash", "open close 1006"},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(hasLine(game.out, std::string("JS:INFO:socket ") + row.label + " \"" + row.socket + "\"")) << row.label << "\n" << game.out;
        for (const char* api : {"request", "download", "upload"})
            EXPECT_TRUE(hasLine(game.out, std::string("JS:INFO:") + api + " " + row.label + " \"fail\"")) << api << " " << row.label;
    }
    std::string records = "\n" + fileText(proxyLog) + fileText(serverLog);
    std::transform(records.begin(), records.end(), records.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(records.find("x-injected"), std::string::npos) << records;
    EXPECT_EQ(records.find("trusted.example"), std::string::npos) << records;
    // What reached the proxy and the server: the valid names only, each once through every
    // road (a tunnel and a request of each socket).
    const std::string port = std::to_string(server.port());
    std::vector<std::string> valid;
    // Each place: the host and port, then the path the backslash left before the API's name.
    for (const std::string& place : {"xn--bcher-kva.example:" + port, "[::1]:" + port, "xn--bcher-kva.example:" + port + "/@probe.invalid"}) {
        const std::string host = place.substr(0, place.find('/'));
        const std::string path = place.substr(host.size());
        for (const std::string& line : {"connect " + host + " http/1.0", "get " + path + "/ http/1.1", "get http://" + place + "/request http/1.1",
                                        "get http://" + place + "/download http/1.1", "post http://" + place + "/upload http/1.1"})
            valid.push_back(line);
    }
    std::sort(valid.begin(), valid.end());
    EXPECT_EQ(recordedRequestLines(records), valid) << records;
}

TEST_F(MiniGameTest, FileSystemManagerRoundTripAndErrors)
{
    expectLines(run("files"), {
        R"(JS:INFO:read "hello world")",
        R"(JS:INFO:readdir ["a.txt"])",
        "JS:INFO:binary 11",
        R"(JS:INFO:ascii "readFileSync with encoding(ascii) not support")",
        R"(JS:INFO:missing "readFile:fail no such file or directory user://user/none.txt")",
        R"(JS:INFO:not a string "pathmust be a string")",
        R"(JS:INFO:outside "readFile:fail no such file or directory /etc/passwd")",
        R"(JS:INFO:package file "exports.name = 'top';\n")",
        R"(JS:INFO:stat ["stat:ok",true,false,11])",
        R"(JS:INFO:rename "rename:fail no such file or directory , rename user://user/none -> user://user/b")",
        R"(JS:INFO:parameter "mkdir:fail parameter error: parameter.dirPath should be String instead of Number;")",
        R"(JS:INFO:wx.readFile ["readFile:ok","hello world"])",
    });
}

TEST_F(MiniGameTest, StorageSurvivesARestart)
{
    expectLines(run("storage", ",\"phase\":\"write\""), {R"(JS:INFO:setStorage "setStorage:ok")"});
    expectLines(run("storage", ",\"phase\":\"read\""), {
        R"(JS:INFO:progress {"level":3,"name":"stage2"})",
        "JS:INFO:absent null",
        R"(JS:INFO:getStorage {"errMsg":"getStorage:ok","data":42})",
        R"(JS:INFO:getStorage absent "getStorage:fail data not found")",
    });
}

TEST_F(MiniGameTest, AudioReachesTheNativeClassAndMissingDevicesAnswer)
{
    // The plug-in runs after the layer and before the launch, where the native class is found.
    const std::string zip = "cd " + kFixture + " && python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w');"
                            " z.write('audio_standin.js', 'plugin.js'); z.close()\" " + home.file("plugin.zip");
    ASSERT_EQ(system(zip.c_str()), 0);
    // No battery, no vibration motor, no gyroscope here: each answers without crashing.
    expectLines(run("devices", "", "--option pluginPath=" + home.file("plugin.zip")), {
        "JS:INFO:native load sound.mp3",
        "JS:INFO:native play",
        R"(JS:INFO:audio event "play")",
        "JS:INFO:audio loop true",
        R"(JS:INFO:battery "getBatteryInfoSync:fail")",
        "JS:INFO:battery sync null",
        R"(JS:INFO:vibrate "vibrateShort:ok")",
        R"(JS:INFO:gyroscope "startGyroscope:ok")",
    });
}

TEST_F(MiniGameTest, ThePackageRootIsReadOnlyToScripts)
{
    expectLines(run("sandbox"), {
        R"(JS:INFO:write "writeFile:fail permission denied game.js")",
        R"(JS:INFO:write new "writeFile:fail permission denied hack.js")",
        R"(JS:INFO:append "appendFile:fail permission denied a/c.js")",
        R"(JS:INFO:rename "rename:fail permission denied , rename top.js -> user://user/top.js")",
        R"(JS:INFO:unlink "unlink:fail permission denied top.js")",
        R"(JS:INFO:mkdir "mkdir:fail permission denied planted")",
        R"(JS:INFO:copy "copyFile:fail permission denied user://user/h.js -> hack.js")",
        R"(JS:ERROR:module "hack.js" is not defined)",
        "JS:INFO:hack {}",
        R"(JS:INFO:write async "writeFile:fail permission denied a/b.js")",
    });
    const std::string root = home.file("Library/minigame/package/");
    for (const char* file : {"game.js", "a/b.js", "a/c.js", "top.js"})
        EXPECT_EQ(fileText(root + file), fileText(kFixture + "/package/" + file)) << file;
    EXPECT_FALSE(fs::exists(root + "hack.js"));
    EXPECT_FALSE(fs::exists(root + "planted"));
    EXPECT_FALSE(fs::exists(home.file("Library/minigame/user/top.js")));
    // The next launch runs the code as it shipped.
    expectLines(run("sandbox", ",\"phase\":\"check\""), {R"(JS:INFO:unchanged ["a/c","top",-1])", "JS:INFO:hack {}"});
}

TEST_F(MiniGameTest, EverySubpackageLoadAnswersAndABadDownloadIsFetchedAgain)
{
    // A captive portal's page where the archive should be, with status 200.
    std::ofstream(home.file("served/stage5.zip")) << "<html><body>Sign in to the network</body></html>";
    const ShellCommand game = run("subpackages");
    expectLines(game, {
        // An entry that throws: reported as a script error, and the task fails, then completes.
        R"(JS:INFO:onError "Error: stage3 entry throws")",
        R"(JS:INFO:stage3 ["fail subpackage(stage3) entry failed:fail"])",
        // An entry that does not compile.
        R"(JS:INFO:onError "SyntaxError: Unexpected token ';'")",
        R"(JS:INFO:stage4 ["fail subpackage(stage4) entry failed:fail"])",
        R"(JS:INFO:stage5 ["fail download subpackage failed:fail"])",
        // A module of the main package that does not compile: empty exports, and the game goes on.
        "JS:INFO:syntax error {}",
        R"(JS:INFO:after it "top")",
    });
    EXPECT_FALSE(fs::exists(home.file("Library/minigame/subpacks/stage5.zip")));
    // Once the server has the archive, the next call downloads it instead of reusing the page.
    ASSERT_TRUE(serveSubpackage("stage5"));
    expectLines(run("subpackages", ",\"only\":\"stage5\""), {"JS:INFO:stage5 runs", R"(JS:INFO:stage5 ["success loadSubpackage:ok"])"});
}

TEST_F(MiniGameTest, HostileArchivesAreRefusedWithNothingLeftBehind)
{
    const std::string user = home.file("Library/minigame/user");
    fs::create_directories(user);
    ASSERT_EQ(system(("python3 " + kFixture + "/make_archives.py " + user).c_str()), 0);
    // Twenty names over one entry's data; 1200 entries that unpack to 1.2 GiB from 1.3 MB;
    // 20,000 folders from 80 KB; 2000 empty names over one local header.
    expectLines(run("archives"), {
        R"(JS:INFO:overlap ["unzip:fail operation not permitted , unzip user://user/overlap.zip -> user://user/out/overlap",[]])",
        R"(JS:INFO:many ["unzip:fail operation not permitted , unzip user://user/many.zip -> user://user/out/many",[]])",
        R"(JS:INFO:deep ["unzip:fail operation not permitted , unzip user://user/deep.zip -> user://user/out/deep",[]])",
        R"(JS:INFO:empties ["unzip:fail operation not permitted , unzip user://user/empties.zip -> user://user/out/empties",[]])",
        R"(JS:INFO:fine ["unzip:ok",["a.txt","d"]])",
    });
    EXPECT_EQ(fileText(user + "/out/fine/d/b.txt"), "inside");
    for (const char* refused : {"overlap", "many", "deep", "empties"})
        EXPECT_TRUE(fs::is_empty(user + "/out/" + refused)) << refused;
    // The bound is a setting: a tight one refuses the ordinary archive too.
    fs::remove_all(user + "/out");
    expectLines(run("archives", "", "--option unzipMaxBytes=4096"),
                {R"(JS:INFO:fine ["unzip:fail operation not permitted , unzip user://user/fine.zip -> user://user/out/fine",[]])"});
}

} // namespace
} // namespace tolvan::test
