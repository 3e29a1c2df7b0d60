// Script sockets in a real JavaScriptCore context against a local WebSocket server
// (tools/testing/websocket_server.py, python3-websockets).

#include "base/FrameTasks.h"
#include "base/WorkerPool.h"
#include "platform/MainThread.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/io/websocket/NativeWebSocket.h"
#include "runtime/io/websocket/WebSocketBinding.h"
#include "runtime/io/websocket/WebSocketClientSystem.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"

using namespace tolvan;

namespace {

// connect(url) makes a socket whose events are recorded in `seen` as they arrive.
const char* const kRecorder = R"JS(
var seen = [];
function describe(data) {
    if (data instanceof ArrayBuffer) return 'bytes ' + Array.prototype.join.call(new Uint8Array(data), ',');
    return 'text ' + data;
}
function connect(url) {
    var socket = new WebSocket(url);
    socket.onopen = function () { seen.push('open ' + socket.readyState); };
    socket.$onmsg = function (data) { seen.push(describe(data)); };
    socket.$onerror = function (message) { seen.push('error ' + (message ? 'with text' : 'without text')); };
    socket.$onclose = function (code, reason, clean) { seen.push('close ' + code + ' ' + reason + ' ' + clean + ' ' + socket.readyState); };
    return socket;
}
function answers() { var list = seen; seen = []; return list.join('|'); }
)JS";

const std::string kServer = test::LocalServer::sourcePath("tools/testing/websocket_server.py");

class WebSocketTest : public test::ScriptTest {
protected:
    void SetUp() override
    {
        test::ScriptTest::SetUp();
        createWorkerPool();
        system = std::make_unique<WebSocketClientSystem>(nullptr);
        registerScriptClass(context, webSocketScriptClass(), global());
        run(kRecorder);
    }
    void TearDown() override
    {
        system.reset();
        destroyWorkerPool();
        test::ScriptTest::TearDown();
    }

    // Runs the main loop and the runtime's queue until `condition` holds in the script.
    bool waitFor(const std::string& condition)
    {
        return MainThread::runUntil([&] {
            runFrameTasks();
            return runBool(condition);
        });
    }
    std::string socketUrl(const test::LocalServer& server, const std::string& scheme = "ws") const
    {
        return scheme + "://127.0.0.1:" + std::to_string(server.port()) + "/echo";
    }

    std::unique_ptr<WebSocketClientSystem> system;
};

TEST_F(WebSocketTest, EchoesTextAndBinaryAndSendsWhatWaitedForTheOpen)
{
    test::LocalServer server {{"/usr/bin/python3", kServer}};
    run("var socket = connect('" + socketUrl(server) + "');"
        "seen.push('made ' + socket.readyState);"
        "socket.send('sent while connecting');"
        "socket.open(); socket.open();"
        "socket.onopen = function () {"
        "  seen.push('open ' + socket.readyState);"
        "  socket.send('汉字 かな 한글');"
        "  socket.send(new Float32Array([1, 0, 0, 0]));"
        "  socket.send(new Uint8Array([0, 255, 7]).buffer);"
        "  socket.send(42); socket.send(null);"
        "  socket.send('last');"
        "};");
    ASSERT_TRUE(waitFor("seen.indexOf('text last') >= 0")) << runString("seen.join('|')");
    run("socket.close(1000, 'done'); seen.push('closing ' + socket.readyState);");
    ASSERT_TRUE(waitFor("seen.some(function (line) { return line.indexOf('close') === 0; })")) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "made 0|open 1|text sent while connecting|text 汉字 かな 한글|bytes 0,0,128,63,0,0,0,0,0,0,0,0,0,0,0,0|"
                                      "bytes 0,255,7|text last|closing 2|close 1000 done true 3");
}

TEST_F(WebSocketTest, TheServerEndsTheConnection)
{
    test::LocalServer server {{"/usr/bin/python3", kServer}};
    struct Case {
        const char* command;
        const char* expected;
    };
    const Case cases[] = {
        // The server's code and reason reach the script.
        {"close 4001 server says bye", "open 1|close 4001 server says bye true 3"},
        // No closing handshake: an abnormal close, and the socket is closed.
        {"drop", "open 1|close 1006  false 3"},
    };
    for (const Case& c : cases) {
        run(std::string("var socket = connect('") + socketUrl(server) + "'); socket.open();"
            "socket.onopen = function () { seen.push('open ' + socket.readyState); socket.send('" + c.command + "'); };");
        ASSERT_TRUE(waitFor("socket.readyState === 3 && seen.length >= 2")) << c.command << " " << runString("seen.join('|')");
        EXPECT_EQ(runString("answers()"), c.expected) << c.command;
    }
}

TEST_F(WebSocketTest, RefusedConnectionsReportErrorThenClose)
{
    const std::string folder = log.home().file("tls");
    ASSERT_EQ(test::ShellCommand::run("mkdir -p '" + folder + "' && openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                      " -addext subjectAltName=IP:127.0.0.1 -keyout '" + folder + "/key.pem' -out '" + folder
                                      + "/cert.pem' 2>/dev/null")
                  .status,
              0);
    test::LocalServer tlsServer {{"/usr/bin/python3", kServer, "--tls", folder + "/cert.pem", folder + "/key.pem"}};
    struct Case {
        std::string url;
        const char* label;
    };
    const Case cases[] = {
        {socketUrl(tlsServer, "wss"), "self-signed certificate"},
        {"ws://127.0.0.1:1/echo", "nobody listening"},
        {"http:/example.invalid/", "not a socket scheme"},
    };
    for (const Case& c : cases) {
        run("var socket = connect('" + c.url + "'); socket.send('never'); socket.open();");
        ASSERT_TRUE(waitFor("socket.readyState === 3 && seen.length >= 2")) << c.label << " " << runString("seen.join('|')");
        EXPECT_EQ(runString("answers()"), "error with text|close 1006  false 3") << c.label;
    }
}

TEST_F(WebSocketTest, ClosingWhileConnectingStillEndsWithClose)
{
    test::LocalServer server {{"/usr/bin/python3", kServer}};
    run("var socket = connect('" + socketUrl(server) + "'); socket.open(); socket.close();"
        "seen.push('closing ' + socket.readyState);");
    ASSERT_TRUE(waitFor("socket.readyState === 3")) << runString("seen.join('|')");
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(200));
    runFrameTasks();
    EXPECT_EQ(runString("answers()"), "closing 2|close 1006  false 3");
    // The peer drops the connection while this end is closing: the script hears the close
    // (whichever way the race ends), never an error.
    run("var racing = connect('" + socketUrl(server) + "'); racing.open();"
        "racing.onopen = function () { racing.send('drop'); racing.close(4000, 'leaving'); };");
    ASSERT_TRUE(waitFor("racing.readyState === 3")) << runString("seen.join('|')");
    EXPECT_THAT(runString("answers()"), testing::MatchesRegex("close [0-9]+ .* (true|false) 3"));
    // A socket that never opened does nothing on close.
    run("var idle = connect('" + socketUrl(server) + "'); idle.close(); seen.push('idle ' + idle.readyState);");
    EXPECT_EQ(runString("answers()"), "idle 3");
}

TEST_F(WebSocketTest, StoppingTheRuntimeEndsEverySocketSilently)
{
    test::LocalServer server {{"/usr/bin/python3", kServer}};
    run("var socket = connect('" + socketUrl(server) + "'); socket.open();");
    ASSERT_TRUE(waitFor("seen.length > 0"));
    EXPECT_EQ(runString("answers()"), "open 1");
    system.reset();
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(300));
    runFrameTasks();
    EXPECT_EQ(runString("answers() + socket.readyState"), "3");
    // Later sockets of a stopped runtime do not connect.
    run("var late = connect('" + socketUrl(server) + "'); late.open();");
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(300));
    runFrameTasks();
    EXPECT_EQ(runString("answers() + late.readyState"), "0");
}

TEST_F(WebSocketTest, UrlsAreNormalisedAtTheSchemeSeparator)
{
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"ws:\\\\h:1/p", "ws://h:1/p"}, {"ws:/h", "ws://h"},   {"ws:h", "ws://h"},
        {"ws:///h", "ws://h"},          {"wss://h", "wss://h"}, {"no-colon", "no-colon"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeWebSocket::normaliseUrl(c.url), c.expected) << c.url;

    test::LocalServer server {{"/usr/bin/python3", kServer}};
    run("var socket = connect('ws:\\\\\\\\127.0.0.1:" + std::to_string(server.port()) + "/echo'); socket.open();"
        "socket.onopen = function () { socket.send('through backslashes'); };");
    ASSERT_TRUE(waitFor("seen.length > 0")) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "text through backslashes");
    run("WebSocket.prototype.open.call({});");
    EXPECT_NE(log.all().find("WebSocket.open() : Invalid Native Object"), std::string::npos);
}

} // namespace
