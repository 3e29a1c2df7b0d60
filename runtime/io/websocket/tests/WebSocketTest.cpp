// Script sockets in a real JavaScriptCore context against a local WebSocket server
// (tools/testing/websocket_server.py, python3-websockets).

#include "base/FrameTasks.h"
#include "base/RuntimeOptions.h"
#include "base/WorkerPool.h"
#include "platform/MainThread.h"
#include "runtime/io/Network.h"
#include "runtime/io/RequestInfo.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/io/websocket/GatheringPolicy.h"
#include "runtime/io/websocket/NativeWebSocket.h"
#include "runtime/io/websocket/WebSocketBinding.h"
#include "runtime/io/websocket/WebSocketClient.h"
#include "runtime/io/websocket/WebSocketClientSystem.h"
#include "runtime/io/websocket/WebSocketPage.h"
#include "tools/testing/HeapBytes.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/ProxyEnvironment.h"
#include "tools/testing/ShellCommand.h"

#include <glib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
// The script engine's collection at once, which its public interface only asks for.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

using namespace tolvan;
using test::liveHeapBytes;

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
const std::string kRawServer = test::LocalServer::sourcePath("tools/testing/raw_socket_server.py");
const std::string kProxy = test::LocalServer::sourcePath("tools/testing/connect_proxy.py");

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

uint64_t statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, field.size(), field) == 0)
            return std::stoull(line.substr(field.size())) * 1024;
    return 0;
}

// Linux lets a process reset the peak of its resident memory: answers the peak as reset.
uint64_t startResidentPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmHWM:");
}

// How far the resident peak rose since startResidentPeak answered `start`. The kernel folds
// its resident counts in lazily, so a peak read later can stand a little below one read
// earlier: that is no growth, never a negative one.
uint64_t residentPeakGrowth(uint64_t start)
{
    const uint64_t peak = statusBytes("VmHWM:");
    return peak > start ? peak - start : 0;
}

const std::string kFloodServer = test::LocalServer::sourcePath("tools/testing/websocket_flood.py");

// flood(url) opens a socket that counts what the page hears; `flooding` holds from its open
// to the server's "done". A page that is slow to take each message spends `busyMs` on it.
const char* const kFloodPage = R"JS(
var flooding = false, messages = 0, busyMs = 0;
function flood(url, onopen) {
    var socket = new WebSocket(url);
    socket.onopen = function () { seen.push('open'); flooding = true; if (onopen) onopen(socket); };
    socket.$onmsg = function (data) {
        if (data === 'done') { flooding = false; seen.push('done ' + messages); } else { ++messages; }
        for (var until = Date.now() + busyMs; Date.now() < until;) {}
    };
    socket.$onerror = function () { flooding = false; seen.push('error'); };
    socket.$onclose = function (code, reason, clean) { flooding = false; seen.push('close ' + code + ' ' + clean + ' ' + socket.readyState); };
    socket.open();
    return socket;
}
)JS";

// Sets its flag when the request it was handed with ends, whatever the outcome.
class FinishListener : public IUrlRequestListener {
public:
    explicit FinishListener(std::shared_ptr<bool> finished) : finished_(std::move(finished)) {}
    void onFinish(const HttpResult&) override { *finished_ = true; }

private:
    std::shared_ptr<bool> finished_;
};

// A WebSocket server that the test plays by hand, in its own process: it answers the opening
// handshake of one connection and sends a text message when the test says, so that the test
// knows the frame at which the bytes were there for the page's socket.
class HandPlayedServer {
public:
    HandPlayedServer()
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the hand-played server could not listen");
        port_ = ntohs(address.sin_port);
    }
    ~HandPlayedServer()
    {
        if (connection_ >= 0)
            ::close(connection_);
        ::close(listener_);
    }
    HandPlayedServer(const HandPlayedServer&) = delete;
    HandPlayedServer& operator=(const HandPlayedServer&) = delete;

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }

    // One step of taking the connection and reading its handshake, without waiting; true once
    // the whole request came and its answer was written.
    bool answerWhenAsked()
    {
        if (answered_)
            return true;
        if (connection_ < 0)
            connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        char bytes[4096];
        for (ssize_t count; connection_ >= 0 && (count = ::recv(connection_, bytes, sizeof bytes, 0)) > 0;)
            request_.append(bytes, size_t(count));
        const size_t keyAt = request_.find("Sec-WebSocket-Key: ");
        if (request_.find("\r\n\r\n") == std::string::npos || keyAt == std::string::npos)
            return false;
        const size_t keyStart = keyAt + std::strlen("Sec-WebSocket-Key: ");
        const std::string key = request_.substr(keyStart, request_.find('\r', keyStart) - keyStart);
        writeAll("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
                 + acceptFor(key) + "\r\n\r\n");
        answered_ = true;
        return true;
    }

    // One unmasked text frame of fewer than 126 bytes, as a server sends it.
    void sendText(const std::string& text) { writeAll(std::string {char(0x81), char(text.size())} + text); }
    // Bytes as they are, a few frames of a few KiB at most.
    void sendBytes(const std::string& bytes) { writeAll(bytes); }
    // What the kernel takes now of `bytes`, without waiting.
    size_t sendSome(const std::string& bytes)
    {
        const ssize_t count = ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            throw std::runtime_error("the hand-played server could not write");
        return count < 0 ? 0 : size_t(count);
    }

private:
    static std::string acceptFor(const std::string& key)
    {
        const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        guint8 digest[20];
        gsize size = sizeof digest;
        GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA1);
        g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), gssize(text.size()));
        g_checksum_get_digest(checksum, digest, &size);
        g_checksum_free(checksum);
        gchar* encoded = g_base64_encode(digest, size);
        std::string accept = encoded;
        g_free(encoded);
        return accept;
    }
    // Small writes to a loopback peer that reads: the kernel takes them whole at once.
    void writeAll(const std::string& bytes)
    {
        if (::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
            throw std::runtime_error("the hand-played server could not write");
    }

    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
    std::string request_;
    bool answered_ = false;
};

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
    bool waitFor(const std::string& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return MainThread::runUntil(
            [&] {
                runFrameTasks();
                return runBool(condition);
            },
            timeout);
    }
    // Closes `socket` and waits for its end, whose events are not kept.
    void closeAndForget()
    {
        run("socket.close();");
        EXPECT_TRUE(waitFor("socket.readyState === 3"));
        run("answers();");
    }
    std::string socketUrl(const test::LocalServer& server, const std::string& scheme = "ws") const
    {
        return scheme + "://127.0.0.1:" + std::to_string(server.port()) + "/echo";
    }

    // After a stop, with the options back to their defaults: a socket of the page loaded again
    // opens, sends and hears its echo.
    void expectAReloadedPageToHaveItsSockets()
    {
        RuntimeOptions::clear();
        test::LocalServer echo {{"/usr/bin/python3", kServer}};
        run("var socket = connect('" + socketUrl(echo) + "'); socket.onopen = function () { socket.send('again'); }; socket.open();");
        ASSERT_TRUE(waitFor("seen.length > 0")) << runString("seen.join('|')");
        EXPECT_EQ(runString("answers()"), "text again");
    }

    // What stepping frames saw: frames in all, frames while the page was flooded, and how far
    // the live heap rose above where it started, sampled before the page takes what was read
    // and after every frame.
    struct Frames {
        int all = 0;
        int flooded = 0;
        uint64_t heapRise = 0;
    };

    // Steps frames back to back as the runtime does (the main loop's ready work, then the frame
    // queue) until `condition` holds in the script or `maxFrames` ran; `eachFrame` runs as the
    // page's own frame work. With `collect`, the script engine collects before each sample, so
    // that the messages the page took and dropped do not count (the engine's memory is the
    // process heap where the sanitizer runs).
    Frames stepFrames(const std::string& condition, int maxFrames, const std::string& eachFrame = {}, bool collect = false)
    {
        Frames frames;
        const uint64_t start = liveHeapBytes();
        const auto sample = [&] {
            if (collect)
                JSSynchronousGarbageCollectForDebugging(context);
            const uint64_t now = liveHeapBytes();
            frames.heapRise = std::max(frames.heapRise, now > start ? now - start : 0);
        };
        while (frames.all < maxFrames && !runBool(condition)) {
            MainThread::runPending();
            // What was read waits here for the page.
            sample();
            runFrameTasks();
            if (!eachFrame.empty())
                run(eachFrame);
            ++frames.all;
            if (runBool("flooding"))
                ++frames.flooded;
            sample();
            // The loop waits for the display; a frame that found nothing to do waits a little.
            MainThread::runUntil([] { return false; }, std::chrono::milliseconds(1));
        }
        return frames;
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
        "  socket.send('ping are you there');"
        "  socket.send('last');"
        "};");
    ASSERT_TRUE(waitFor("seen.indexOf('text last') >= 0")) << runString("seen.join('|')");
    run("socket.close(1000, 'done'); seen.push('closing ' + socket.readyState);");
    ASSERT_TRUE(waitFor("seen.some(function (line) { return line.indexOf('close') === 0; })")) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "made 0|open 1|text sent while connecting|text 汉字 かな 한글|bytes 0,0,128,63,0,0,0,0,0,0,0,0,0,0,0,0|"
                                      "bytes 0,255,7|text pong are you there|text last|closing 2|close 1000 done true 3");
}

TEST_F(WebSocketTest, LargeMessagesGoBothWays)
{
    test::LocalServer server {{"/usr/bin/python3", kServer}};
    // Each size goes out as text and as binary and comes back from the echo: what arrives
    // is compared whole with what was sent.
    run("var sizes = [200 * 1024, 5 * 1024 * 1024, 20 * 1024 * 1024];"
        "function textOf(size) { var unit = 'abcdefghijklmnopqrstuvwxyz012345'; var text = unit;"
        "  while (text.length < size) text += text; return text.slice(0, size - 1) + '!'; }"
        "function bytesOf(size) { var bytes = new Uint8Array(size); for (var i = 0; i < size; ++i) bytes[i] = (i * 7) % 251;"
        "  return bytes; }"
        "function sameBytes(buffer, size) { if (!(buffer instanceof ArrayBuffer) || buffer.byteLength !== size) return false;"
        "  var got = new Uint8Array(buffer); for (var i = 0; i < size; ++i) if (got[i] !== (i * 7) % 251) return false;"
        "  return true; }"
        "var socket = connect('" + socketUrl(server) + "'); var step = 0;"
        "function next() { var size = sizes[step >> 1]; socket.send(step % 2 ? bytesOf(size) : textOf(size)); }"
        "socket.onopen = next;"
        "socket.$onmsg = function (data) { var size = sizes[step >> 1];"
        "  seen.push((step % 2 ? 'binary ' : 'text ') + size + ' ' + (step % 2 ? sameBytes(data, size) : data === textOf(size)));"
        "  if (++step < 2 * sizes.length) next(); };"
        "socket.open();");
    ASSERT_TRUE(waitFor("seen.length >= 6 || socket.readyState === 3", std::chrono::seconds(240))) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "text 204800 true|binary 204800 true|text 5242880 true|binary 5242880 true|"
                                      "text 20971520 true|binary 20971520 true");
    EXPECT_EQ(runNumber("socket.readyState"), 1);
}

TEST_F(WebSocketTest, BinaryMessagesAreThePagesBytesWhateverTheirStorageAndEndWithTheEngine)
{
    test::LocalServer server {{"/usr/bin/python3", kServer}};
    // Each message's bytes differ from every other's, so a buffer over storage that was let go
    // or reused reads wrong. In turn: a whole message (its storage made at its announced
    // length), one of fragments that grows to the length of the one before and ends a little
    // shorter (its storage handed on larger than it came), one that ends far shorter than the
    // one before (given back), an empty one and one that grows past the one before.
    run("function patterned(size, seed) { var bytes = new Uint8Array(size);"
        "  for (var i = 0; i < size; ++i) bytes[i] = (i * 7 + seed) % 251; return bytes; }"
        "function samePattern(data, size, seed) { if (!(data instanceof ArrayBuffer) || data.byteLength !== size) return false;"
        "  var got = new Uint8Array(data); for (var i = 0; i < size; ++i) if (got[i] !== (i * 7 + seed) % 251) return false;"
        "  return true; }"
        "var plan = [[3000000, 0], 'in fragments of 65536', [2900000, 0], [1000000, 0], [0, 0], [5000000, 0], [4000000, 0]];"
        "var kept = [], step = 0, seed = 1;"
        "var socket = connect('" + socketUrl(server) + "');"
        "function next() { while (step < plan.length && typeof plan[step] === 'string') socket.send(plan[step++]);"
        "  if (step < plan.length) { plan[step][1] = seed++; socket.send(patterned(plan[step][0], plan[step][1])); } }"
        "socket.onopen = next;"
        "socket.$onmsg = function (data) { kept.push([data, plan[step][1]]);"
        "  seen.push(plan[step][0] + ' ' + samePattern(data, plan[step][0], plan[step][1])); ++step; next(); };"
        "socket.open();");
    ASSERT_TRUE(waitFor("step >= plan.length || socket.readyState === 3", std::chrono::seconds(120))) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "3000000 true|2900000 true|1000000 true|0 true|5000000 true|4000000 true");
    // One more on its way as the runtime stops: whatever it reached goes with the runtime.
    run("plan.push([4000000, 99]); socket.send(patterned(4000000, 99));");
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(50));
    runFrameTasks();
    // What the page kept is its engine's: it goes when the engine ends, not before, and not
    // never.
    const uint64_t keptBytes = uint64_t(runNumber("kept.reduce(function (sum, message) { return sum + message[0].byteLength; }, 0)"));
    EXPECT_GE(keptBytes, uint64_t(15900000));
    system.reset();
    ASSERT_TRUE(waitFor("socket.readyState === 3"));
    JSSynchronousGarbageCollectForDebugging(context);
    EXPECT_TRUE(runBool("kept.every(function (message) { return samePattern(message[0], message[0].byteLength, message[1]); })"));
    const uint64_t held = liveHeapBytes();
    stopEngine();
    const uint64_t after = liveHeapBytes();
    EXPECT_GE(held > after ? held - after : 0, keptBytes);
    // The page loaded again.
    startEngine();
    system = std::make_unique<WebSocketClientSystem>(nullptr);
    registerScriptClass(context, webSocketScriptClass(), global());
    run(kRecorder);
    expectAReloadedPageToHaveItsSockets();
}

TEST_F(WebSocketTest, AMessageOverTheCapEndsTheConnectionUnread)
{
    test::LocalServer server {{"/usr/bin/python3", kServer}};
    struct Case {
        const char* cap; // the option, or null for the default
        const char* send;
        const char* expected;
        const char* label;
    };
    const char* const tooBig = "open 1|error with text|close 1009  false 3";
    const Case cases[] = {
        {"1048576", "new Uint8Array(1048576 + 1)", tooBig, "one byte over a set cap"},
        {"1048576", "'fragments 3 400000'", tooBig, "fragments that together pass the cap"},
        // The server never ends the message: it is cut at the cap, not gathered without end.
        {"4194304", "'endless 1048576 67108864'", tooBig, "1 MiB fragments of a text that never ends"},
        // Announced lengths no memory could hold: refused from the header alone.
        {nullptr, "'header 9223372036854775807'", tooBig, "2^63 - 1 bytes"},
        {nullptr, "'header 67108865'", tooBig, "one byte over the default cap"},
        // A length with its top bit set breaks the protocol rather than the cap.
        {nullptr, "'header 9223372036854775808'", "open 1|error with text|close 1006  false 3", "2^63 bytes"},
    };
    for (const Case& c : cases) {
        RuntimeOptions::clear();
        if (c.cap)
            RuntimeOptions::set("tolvan.webSocketMaxMessageBytes", c.cap);
        const uint64_t cap = c.cap ? std::stoull(c.cap) : WebSocketClient::kDefaultMaxMessageBytes;
        const uint64_t before = startResidentPeak();
        run("var socket = connect('" + socketUrl(server) + "'); socket.open();"
            "socket.onopen = function () { seen.push('open ' + socket.readyState); socket.send(" + c.send + "); };");
        ASSERT_TRUE(waitFor("socket.readyState === 3")) << c.label << " " << runString("seen.join('|')");
        EXPECT_EQ(runString("answers()"), c.expected) << c.label;
        EXPECT_LT(residentPeakGrowth(before), cap + (uint64_t(64) << 20)) << c.label;
    }
    // A message of the cap's size arrives.
    RuntimeOptions::set("tolvan.webSocketMaxMessageBytes", "1048576");
    run("var socket = connect('" + socketUrl(server) + "'); socket.open();"
        "socket.onopen = function () { socket.send(new Uint8Array(1048576)); };");
    ASSERT_TRUE(waitFor("seen.length > 0")) << runString("seen.join('|')");
    EXPECT_EQ(runString("String(answers().length > 0) + ' ' + socket.readyState"), "true 1");
    RuntimeOptions::clear();
}

TEST_F(WebSocketTest, ACloseReasonTooLongThrowsAndKeepsTheConnection)
{
    test::LocalServer server {{"/usr/bin/python3", kServer}};
    run("var socket = connect('" + socketUrl(server) + "'); socket.open();"
        "socket.onopen = function () { seen.push('open'); };");
    ASSERT_TRUE(waitFor("seen.length > 0"));
    EXPECT_EQ(runString("answers()"), "open");
    // 62 two-byte characters are 124 bytes: the limit counts bytes, not characters.
    EXPECT_EQ(runString("try { socket.close(4000, new Array(63).join('é')); 'closed' } catch (e) { e.name + ' ' + socket.readyState }"),
              "SyntaxError 1");
    run("socket.send('still open');");
    ASSERT_TRUE(waitFor("seen.length > 0")) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "text still open");
    // 123 bytes fit, and the server answers with them.
    run("var reason = new Array(62).join('é') + 'x'; socket.close(4000, reason);");
    ASSERT_TRUE(waitFor("socket.readyState === 3")) << runString("seen.join('|')");
    std::string reason;
    for (int i = 0; i < 61; ++i)
        reason += "é";
    EXPECT_EQ(runString("answers()"), "close 4000 " + reason + "x true 3");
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
    ASSERT_TRUE(waitFor("socket.readyState === 3 && seen.length >= 2")) << runString("seen.join('|')");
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
    ASSERT_TRUE(waitFor("socket.readyState === 3"));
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

TEST_F(WebSocketTest, TheHandshakeSendsThePagesOriginInBrowserModeOnly)
{
    test::LocalServer server {{"/usr/bin/python3", kRawServer, "report"}};
    struct Case {
        const char* mode;
        const char* entry;
        const char* expected;
    };
    const Case cases[] = {
        {"0", "https://Game.Example.com:8443/play/index.html?x=1", "https://game.example.com:8443"},
        {"0", "http://example.com:80/index.html", "http://example.com"},
        {"0", "https://[::1]:444/", "https://[::1]:444"},
        // A local page has an origin no other host could trust.
        {"0", "file:///games/index.html", "null"},
        // Nor has a page whose host could end the line.
        {"0", "http://a%0d%0aX-Injected%3a%20yes/index.html", "null"},
        {"0", "https://Bücher.example/", "https://xn--bcher-kva.example"},
        // A mini-game has no page: its sockets send no origin.
        {"1", "https://example.com/game.zip", "none"},
    };
    for (const Case& c : cases) {
        RuntimeOptions::clear();
        RuntimeOptions::set("runtime.mode", c.mode);
        RuntimeOptions::set("Entry", c.entry);
        run("var socket = connect('" + socketUrl(server) + "'); socket.open();"
            "socket.onopen = function () { socket.send('x'); };");
        ASSERT_TRUE(waitFor("seen.length >= 1")) << c.entry << " " << runString("seen.join('|')");
        EXPECT_EQ(runString("seen[0].split(' origin ')[1]"), c.expected) << c.entry;
        closeAndForget();
    }
    RuntimeOptions::clear();
}

TEST_F(WebSocketTest, KeysAndMasksComeFromNoGeneratorAPageCouldReplay)
{
    test::LocalServer server {{"/usr/bin/python3", kRawServer, "report"}};
    // GLib's generator gives the same numbers again after the same seed; a key or a mask
    // drawn from it could be foretold by whoever knows its state.
    std::vector<std::string> reports;
    for (int i = 0; i < 2; ++i) {
        g_random_set_seed(62);
        run("var socket = connect('" + socketUrl(server) + "'); socket.open();"
            "socket.onopen = function () { socket.send('x'); };");
        ASSERT_TRUE(waitFor("seen.length >= 1")) << runString("seen.join('|')");
        const std::string report = runString("seen[0]");
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(report, parts, std::regex("text key ([A-Za-z0-9+/]{22}==) mask ([0-9a-f]{8}) origin .*"))) << report;
        reports.push_back(parts[1].str() + " " + parts[2].str());
        closeAndForget();
    }
    const auto key = [](const std::string& report) { return report.substr(0, report.find(' ')); };
    const auto mask = [](const std::string& report) { return report.substr(report.find(' ') + 1); };
    EXPECT_NE(key(reports[0]), key(reports[1]));
    EXPECT_NE(mask(reports[0]), mask(reports[1]));
}

TEST_F(WebSocketTest, AHandshakeThatIsNotHttpOrNeverCompletesFails)
{
    struct Case {
        std::vector<std::string> server;
        const char* timeoutOption; // "defaultTimeout", or null for the default limit
        std::chrono::milliseconds atLeast;
        std::chrono::milliseconds within;
        const char* label;
    };
    using std::chrono::milliseconds;
    const Case cases[] = {
        // Refused as its first line comes, long before any limit.
        {{"/usr/bin/python3", kRawServer, "greet", "SSH-2.0-OpenSSH_9.2\\r\\n"}, nullptr, milliseconds(0), milliseconds(1500),
         "an SSH greeting, then silence"},
        {{"/usr/bin/python3", kRawServer, "greet", "HTTP/2 101\\r\\n"}, nullptr, milliseconds(0), milliseconds(1500),
         "a status line without the version's minor number"},
        {{"/usr/bin/python3", kRawServer, "greet", "HTTP/1.1 101 Switching Protocols\\r\\nUpgrade: websock"}, "1000",
         milliseconds(900), milliseconds(5000), "an answer that stops halfway"},
        {{"/usr/bin/python3", kRawServer, "silent"}, "1000", milliseconds(900), milliseconds(5000), "no answer at all"},
    };
    for (const Case& c : cases) {
        test::LocalServer server {c.server};
        RuntimeOptions::clear();
        if (c.timeoutOption)
            RuntimeOptions::set("defaultTimeout", c.timeoutOption);
        const auto started = std::chrono::steady_clock::now();
        run("var socket = connect('" + socketUrl(server) + "'); socket.open();");
        ASSERT_TRUE(waitFor("socket.readyState === 3 && seen.length >= 2", c.within)) << c.label << " " << runString("seen.join('|')");
        const auto elapsed = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
        EXPECT_GE(elapsed, c.atLeast) << c.label;
        EXPECT_EQ(runString("answers()"), "error with text|close 1006  false 3") << c.label;
    }
    // The runtime stops while a handshake waits for its limit: the limit then passes unheard.
    test::LocalServer silent {{"/usr/bin/python3", kRawServer, "silent"}};
    RuntimeOptions::set("defaultTimeout", "300");
    run("var socket = connect('" + socketUrl(silent) + "'); socket.open();");
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(100));
    system.reset();
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(600));
    runFrameTasks();
    EXPECT_EQ(runString("answers() + socket.readyState"), "3");
    RuntimeOptions::clear();
}

// RFC 6455, 4.1: the answer proves it read the key with one Sec-WebSocket-Accept. A second
// one, right or wrong, fails the handshake, as browsers do.
TEST_F(WebSocketTest, TheAnswerAcceptsTheKeyOnce)
{
    const char* const refused = "error with text|close 1006  false 3";
    struct Case {
        const char* lines; // the answer's lines after Upgrade and Connection
        const char* expected;
    };
    const Case cases[] = {
        {"Sec-WebSocket-Accept: {accept}\\r\\n", "open 1"},
        {"Sec-WebSocket-Accept: {wrong}\\r\\n", refused},
        {"Sec-WebSocket-Accept: {wrong}\\r\\nSec-WebSocket-Accept: {accept}\\r\\n", refused},
        {"Sec-WebSocket-Accept: {accept}\\r\\nSec-WebSocket-Accept: {wrong}\\r\\n", refused},
        {"Sec-WebSocket-Accept: {accept}\\r\\nsec-websocket-accept: {accept}\\r\\n", refused},
    };
    for (const Case& c : cases) {
        {
            test::LocalServer server {{"/usr/bin/python3", kRawServer, "accept", c.lines}};
            run("var socket = connect('" + socketUrl(server) + "'); socket.open();");
            ASSERT_TRUE(waitFor("seen.length >= 1 && (seen[0].indexOf('open') === 0 || seen.length >= 2)")) << c.lines;
            EXPECT_EQ(runString("answers()"), c.expected) << c.lines;
        }
        // An open socket ends with its server.
        ASSERT_TRUE(waitFor("socket.readyState === 3"));
        run("answers();");
    }
}

TEST_F(WebSocketTest, SocketsTakeTheProxyAnHttpRequestToTheHostWouldTake)
{
    const std::string folder = log.home().file("tls");
    ASSERT_EQ(test::ShellCommand::run("mkdir -p '" + folder + "' && openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                      " -addext subjectAltName=IP:127.0.0.1 -keyout '" + folder + "/key.pem' -out '" + folder
                                      + "/cert.pem' 2>/dev/null")
                  .status,
              0);
    test::LocalServer server {{"/usr/bin/python3", kServer}};
    test::LocalServer tlsServer {{"/usr/bin/python3", kServer, "--tls", folder + "/cert.pem", folder + "/key.pem"}};
    const std::string proxyLog = log.home().file("proxy.log");
    test::LocalServer proxy {{"/usr/bin/python3", kProxy, proxyLog}};
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
    const std::string through = "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " ";
    const std::string throughTls = "CONNECT 127.0.0.1:" + std::to_string(tlsServer.port()) + " ";
    const char* const echoed = "open 1|text hello";
    // The test certificate is trusted by nobody: a wss socket that reached the server through
    // the tunnel fails its TLS check there.
    const char* const refused = "error with text|close 1006  false 3";
    struct Case {
        std::map<std::string, std::string> environment;
        std::string url;
        std::string proxyLine; // the start of the line the proxy saw, or empty when it saw none
        const char* expected;
    };
    const Case cases[] = {
        {{{"http_proxy", proxyUrl}}, socketUrl(server), through, echoed},
        {{{"all_proxy", proxyUrl}}, socketUrl(server), through, echoed},
        {{{"https_proxy", proxyUrl}}, socketUrl(server), "", echoed},
        {{{"https_proxy", proxyUrl}}, socketUrl(tlsServer, "wss"), throughTls, refused},
        {{{"HTTPS_PROXY", proxyUrl}}, socketUrl(tlsServer, "wss"), throughTls, refused},
        {{{"all_proxy", proxyUrl}}, socketUrl(tlsServer, "wss"), throughTls, refused},
        {{{"http_proxy", proxyUrl}}, socketUrl(tlsServer, "wss"), "", refused},
        {{{"all_proxy", proxyUrl}, {"no_proxy", "localhost,127.0.0.1"}}, socketUrl(server), "", echoed},
        // A variable that is set but empty counts as unset.
        {{{"https_proxy", ""}, {"all_proxy", proxyUrl}}, socketUrl(tlsServer, "wss"), throughTls, refused},
        {{{"all_proxy", proxyUrl}, {"no_proxy", ""}, {"NO_PROXY", "127.0.0.1"}}, socketUrl(server), "", echoed},
    };
    Network network;
    network.init();
    for (const Case& c : cases) {
        test::ProxyEnvironment environment(c.environment);
        std::string label = c.url + " with";
        for (const auto& [name, value] : c.environment)
            label += " " + name + "=" + value;
        // The page's HTTP request to the same host and port goes first.
        std::ofstream(proxyLog, std::ios::trunc).close();
        auto request = std::make_unique<RequestInfo>();
        request->kind = RequestInfo::Get;
        request->url = (c.url.rfind("wss:", 0) == 0 ? "https" : "http") + c.url.substr(c.url.find(':'));
        auto finished = std::make_shared<bool>(false);
        network.addNetworkRequest(std::move(request), std::make_unique<FinishListener>(finished));
        ASSERT_TRUE(MainThread::runUntil([&] { return *finished; })) << label;
        const bool requestProxied = !fileText(proxyLog).empty();

        std::ofstream(proxyLog, std::ios::trunc).close();
        run("var socket = connect('" + c.url + "'); socket.open();"
            "socket.onopen = function () { seen.push('open ' + socket.readyState); socket.send('hello'); };");
        ASSERT_TRUE(waitFor("seen.length >= 2")) << label << " " << runString("seen.join('|')");
        EXPECT_EQ(runString("answers()"), c.expected) << label;
        const std::string lines = fileText(proxyLog);
        if (c.proxyLine.empty())
            EXPECT_EQ(lines, "") << label;
        else
            EXPECT_EQ(lines.rfind(c.proxyLine, 0), 0u) << lines << " " << label;
        EXPECT_EQ(!lines.empty(), requestProxied) << label;
        closeAndForget();
    }
}

// A socket URL's host goes into the request's "Host" line and a proxy's CONNECT with its
// escapes decoded: one that would end a line there (and write the page's own header lines,
// such as an Origin a server trusts) is refused before anything is sent. The proxy tunnels
// every name to the recording server, so names no resolver knows still connect.
TEST_F(WebSocketTest, HostsThatCouldWriteHeaderLinesAreRefusedBeforeAnythingIsSent)
{
    const std::string serverLog = log.home().file("server.log");
    const std::string proxyLog = log.home().file("proxy.log");
    test::LocalServer server {{"/usr/bin/python3", kRawServer, "record", serverLog}};
    test::LocalServer proxy {{"/usr/bin/python3", kProxy, proxyLog, "--to", std::to_string(server.port())}};
    test::ProxyEnvironment environment({{"http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port())}});
    const std::string port = std::to_string(server.port());
    const char* const refused = "error with text|close 1006  false 3";
    struct Case {
        const char* host;      // as a script string literal, where {port} is the server's port
        const char* authority; // the server's "Host", or null when refused
        const char* tunnel;    // the proxy's CONNECT, or null when not checked
        const char* rest = ":{port}/";
    };
    const Case cases[] = {
        {R"(a\r\nX-Injected: yes)", nullptr, nullptr},
        {"a%0d%0aOrigin%3a%20http%3a%2f%2ftrusted.example%0d%0aX-Injected%3a%20yes", nullptr, nullptr},
        {R"(a\u0000b)", nullptr, nullptr},
        {"a b", nullptr, nullptr},
        {"a%2fb", nullptr, nullptr},
        // A full-width solidus is "/" once the name is mapped to ASCII.
        {R"(a\uff0fb)", nullptr, nullptr},
        // Joiners out of their context, which GLib's mapping drops to name "ab.example".
        {R"(a\u200db.example)", nullptr, nullptr},
        {R"(a\u200cb.example)", nullptr, nullptr},
        // GIO's proxy client names an IPv6 destination without its brackets.
        {"[::1]", "[::1]", nullptr},
        {"xn--bcher-kva.example", "xn--bcher-kva.example", "xn--bcher-kva.example"},
        {"Bücher.example", "xn--bcher-kva.example", "xn--bcher-kva.example"},
        {"127.0.0.1", "127.0.0.1", "127.0.0.1"},
        // No port, not the scheme's own in its place.
        {"127.0.0.1", nullptr, nullptr, ":0/"},
        {"xn--bcher-kva.example", nullptr, nullptr, ":00/"},
        // Punycode that decodes to nothing, to a control character, to ASCII alone.
        {"xn--", nullptr, nullptr},
        {"xn--a", nullptr, nullptr},
        {"a.xn--a-", nullptr, nullptr},
        // A backslash before the path is a slash: what stands past it is no host.
        {R"(127.0.0.1:{port}\\@probe.invalid)", "127.0.0.1", "127.0.0.1", "/"},
    };
    for (const Case& c : cases) {
        std::ofstream(serverLog, std::ios::trunc).close();
        std::ofstream(proxyLog, std::ios::trunc).close();
        std::string url = std::string("ws://") + c.host + c.rest;
        for (size_t at; (at = url.find("{port}")) != std::string::npos;)
            url.replace(at, 6, port);
        run("var socket = connect('" + url + "'); socket.open();");
        ASSERT_TRUE(waitFor(c.authority ? "seen.length >= 1" : "seen.length >= 2")) << c.host << " " << runString("seen.join('|')");
        EXPECT_EQ(runString("answers()"), c.authority ? "open 1" : refused) << c.host;
        const std::string proxied = fileText(proxyLog);
        const std::string served = fileText(serverLog);
        // GIO writes the host in lower case.
        for (std::string record : {proxied, served}) {
            std::transform(record.begin(), record.end(), record.begin(), [](unsigned char c) { return std::tolower(c); });
            EXPECT_EQ(record.find("\nx-injected"), std::string::npos) << c.host << "\n" << record;
            EXPECT_EQ(record.find("trusted.example"), std::string::npos) << c.host << "\n" << record;
            EXPECT_EQ(record.find("host: probe.invalid"), std::string::npos) << c.host << "\n" << record;
        }
        if (!c.authority) {
            EXPECT_EQ(proxied + served, "") << c.host;
            continue;
        }
        EXPECT_NE(served.find("\nHost: " + std::string(c.authority) + ":" + port + "\n"), std::string::npos) << c.host << "\n" << served;
        if (c.tunnel)
            EXPECT_EQ(proxied.rfind("CONNECT " + std::string(c.tunnel) + ":" + port + " ", 0), 0u) << c.host << "\n" << proxied;
        else
            EXPECT_EQ(proxied.rfind("CONNECT ", 0), 0u) << c.host << "\n" << proxied;
    }
}

TEST_F(WebSocketTest, TextIsCheckedAsItsFragmentsCome)
{
    test::LocalServer server {{"/usr/bin/python3", kServer}};
    struct Case {
        const char* command;
        const char* expected;
    };
    const Case cases[] = {
        // The second fragment cannot be UTF-8: the connection fails before the third, 2 s
        // later, comes.
        {"invalid text later", "open 1|error with text|close 1006  false 3"},
        // A character cut across fragment borders stays whole.
        {"split text", "open 1|text h😀"},
    };
    for (const Case& c : cases) {
        run(std::string("var socket = connect('") + socketUrl(server) + "'); socket.open();"
            "socket.onopen = function () { seen.push('open ' + socket.readyState); socket.send('" + c.command + "'); };");
        ASSERT_TRUE(waitFor("seen.length >= 2 && (seen[1].indexOf('error') !== 0 || seen.length >= 3)", std::chrono::milliseconds(1500)))
            << c.command << " " << runString("seen.join('|')");
        EXPECT_EQ(runString("answers()"), c.expected) << c.command;
        closeAndForget();
    }
}

// Servers that flood the page or never read: the page goes on drawing frames during the
// flood, and what waits (pongs, messages for the page, sends) stays within its bound.
TEST_F(WebSocketTest, FloodsAndADeafServerAreHeldToTheirBounds)
{
    run(kFloodPage);
    struct Case {
        std::vector<std::string> server;
        const char* messageCap; // the option, or null for the default
        const char* eachFrame;  // the page's work in each frame
        const char* until;
        const char* expected;
        uint64_t heapBound;
        int maxFrames;
        const char* label;
    };
    const Case cases[] = {
        // Empty pings, more of their pongs than the kernel's buffers take: one pong waits.
        {{"pings", "3000000"}, nullptr, "", "seen.length >= 2", "open|done 0", uint64_t(16) << 20, 20000, "ping flood"},
        // 16-byte messages: the page takes them over many frames, never all at once.
        {{"messages", "4194304", "16"}, "1048576", "", "seen.length >= 2", "open|done 262144", uint64_t(16) << 20,
         20000, "message flood"},
        // 1 MiB a frame to a server that never reads: the queue fails at its cap.
        {{"sink"}, nullptr, "if (socket.readyState === 1) socket.send(new Uint8Array(1048576));",
         "socket.readyState === 3 && seen.length >= 3", "open|error|close 1006 false 3",
         WebSocketPage::kMaxQueuedSendBytes + (uint64_t(16) << 20), 150, "send sink"},
    };
    for (const Case& c : cases) {
        // What the last case's connection held is let go before this one counts.
        MainThread::runUntil([] { return false; }, std::chrono::milliseconds(300));
        runFrameTasks();
        std::vector<std::string> command = {"/usr/bin/python3", kFloodServer};
        command.insert(command.end(), c.server.begin(), c.server.end());
        test::LocalServer server {command};
        RuntimeOptions::clear();
        if (c.messageCap)
            RuntimeOptions::set("tolvan.webSocketMaxMessageBytes", c.messageCap);
        run("flooding = false; messages = 0; var socket = flood('ws://127.0.0.1:" + std::to_string(server.port()) + "/');");
        const Frames frames = stepFrames(c.until, c.maxFrames, c.eachFrame);
        EXPECT_EQ(runString("answers()"), c.expected) << c.label;
        EXPECT_LT(frames.heapRise, c.heapBound) << c.label;
        // Reading the whole flood in one go would leave a frame or two between open and done.
        EXPECT_GE(frames.flooded, 5) << c.label << ": " << frames.all << " frames";
        // The runtime stops during what is left of the connection, and starts again.
        system.reset();
        system = std::make_unique<WebSocketClientSystem>(nullptr);
        MainThread::runPending();
        runFrameTasks();
    }
    RuntimeOptions::clear();
}

// A page has a bound number of sockets, as in browsers; an open socket holds no read buffer
// while nothing came for it.
TEST_F(WebSocketTest, SocketsPastThePageCapFailAndIdleOnesHoldNoReadBuffer)
{
    run(kFloodPage);
    test::LocalServer server {{"/usr/bin/python3", kFloodServer, "sink"}};
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/";
    const uint64_t before = liveHeapBytes();
    run("var sockets = []; for (var i = 0; i < " + std::to_string(NativeWebSocket::kMaxConnectedSockets)
        + "; ++i) sockets.push(flood('" + url + "'));");
    ASSERT_TRUE(waitFor("seen.length === sockets.length")) << runString("seen.length");
    EXPECT_EQ(runString("answers()").find("error"), std::string::npos);
    const uint64_t held = liveHeapBytes() - std::min(before, liveHeapBytes());
    // 64 KiB each would be 12.5 MiB.
    EXPECT_LT(held, uint64_t(NativeWebSocket::kMaxConnectedSockets) * 16 * 1024);

    run("var extra = flood('" + url + "');");
    ASSERT_TRUE(waitFor("extra.readyState === 3")) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "error|close 1006 false 3");
    // Closed by the page before its failure came: it still hears its close, which a page that
    // connects again from onclose waits for.
    run("var early = flood('" + url + "'); early.close(1000, ''); seen.push('closing ' + early.readyState);");
    ASSERT_TRUE(waitFor("seen.length >= 2")) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "closing 2|close 1006 false 3");
    // A socket that ended makes room for another (this server never answers the close).
    run("sockets[0].close(1000, '');");
    ASSERT_TRUE(waitFor("sockets[0].readyState === 3")) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "close 1006 false 3");
    run("var another = flood('" + url + "');");
    ASSERT_TRUE(waitFor("another.readyState === 1")) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "open");
}

// What a page's sockets hold for it is bounded for the page as a whole: many sockets hold
// about what one may, where each socket's own bounds added up.
TEST_F(WebSocketTest, APagesSocketsShareTheBoundsOfWhatTheyHoldForIt)
{
    run(kFloodPage);
    test::LocalServer floods {{"/usr/bin/python3", kFloodServer, "sink"}};
    test::LocalServer silent {{"/usr/bin/python3", kRawServer, "silent"}};
    const std::string flooding = "ws://127.0.0.1:" + std::to_string(floods.port()) + "/";
    const std::string connecting = "ws://127.0.0.1:" + std::to_string(silent.port()) + "/";
    const uint64_t MiB = uint64_t(1) << 20;
    struct Case {
        std::string sockets; // the page's script that makes them
        const char* until;
        const char* expected; // what the page heard, as a pattern
        uint64_t heapBound;
        int maxFrames;
        const char* label;
    };
    const Case cases[] = {
        // Sixteen floods to a page that takes two messages a frame: one socket's 1 MiB waits,
        // not sixteen. (Text: the page's strings are the script engine's memory, not what the
        // sockets hold.)
        {"busyMs = 2; for (var i = 0; i < 16; ++i) flood('" + flooding + "texts/0/65536');", "false", "open(\\|open){15}",
         6 * MiB, 150, "messages waiting for the page"},
        // Sixteen messages of 960 KiB whose last byte never comes: each socket gathers in its
        // turn, and those whose reads would take the pool past twice its bound fail, as soon
        // as they open or later.
        {"for (var i = 0; i < 16; ++i) flood('" + flooding + "unfinished/983040');", "false",
         "open(\\|open|\\|error\\|close 1009 false 3)*", 6 * MiB, 150, "messages being gathered"},
        // Eight sockets each send 24 MiB to a server that never reads: what the kernel does not
        // take passes the page's 64 MiB, and the sockets that would pass it fail.
        {"var big = new Uint8Array(24 << 20); for (var i = 0; i < 8; ++i) flood('" + flooding + "', function (socket) { socket.send(big); });",
         "seen.filter(function (line) { return line === 'open'; }).length === 8 && seen.indexOf('error') >= 0",
         ".*error\\|close 1006 false 3.*", 100 * MiB, 600, "sends to servers that do not read"},
        // Sends made while connecting count too, whether made before open() or after.
        {"var big = new Uint8Array(8 << 20); var early = connect('" + connecting + "'); for (var i = 0; i < 10; ++i) early.send(big); early.open();"
             "var late = connect('" + connecting + "'); late.open(); for (var i = 0; i < 10; ++i) late.send(big);",
         "seen.length >= 4", "error with text\\|close 1006  false 3\\|error with text\\|close 1006  false 3", 100 * MiB, 600,
         "sends made while connecting"},
    };
    for (const Case& c : cases) {
        MainThread::runUntil([] { return false; }, std::chrono::milliseconds(300));
        runFrameTasks();
        RuntimeOptions::set("tolvan.webSocketMaxMessageBytes", "1048576");
        // Sends made as the sockets are made count from before.
        const uint64_t before = liveHeapBytes();
        run("flooding = false; messages = 0; busyMs = 0;" + c.sockets);
        const uint64_t made = liveHeapBytes();
        const Frames frames = stepFrames(c.until, c.maxFrames, {}, true);
        EXPECT_THAT(runString("answers()"), testing::MatchesRegex(c.expected)) << c.label;
        EXPECT_LT((made > before ? made - before : 0) + frames.heapRise, c.heapBound) << c.label;
        // The runtime stops after the flood, and a page loaded again has its sockets.
        system.reset();
        system = std::make_unique<WebSocketClientSystem>(nullptr);
        run("answers();");
    }
    expectAReloadedPageToHaveItsSockets();
}

// Reading and delivery are shared so that a socket with little to read, or a new handshake,
// is not held behind other sockets' floods: it is served within a frame or two.
TEST_F(WebSocketTest, AQuietSocketAndANewHandshakeAreServedBesideFloods)
{
    run(kFloodPage);
    RuntimeOptions::set("tolvan.webSocketMaxMessageBytes", "1048576");
    test::LocalServer floods {{"/usr/bin/python3", kFloodServer, "sink"}};
    HandPlayedServer quiet;
    HandPlayedServer late;
    run("var frame = 0, lateness = [], openedAt = -1;"
        "for (var i = 0; i < 30; ++i) flood('ws://127.0.0.1:" + std::to_string(floods.port()) + "/texts/0/65536');"
        "var quiet = connect('" + quiet.url() + "'); quiet.$onmsg = function (sent) { lateness.push(frame - Number(sent)); };"
        "quiet.open();");
    // A frame as the runtime steps it: the main loop's ready work, then the frame queue.
    const auto stepFrame = [&] {
        MainThread::runPending();
        runFrameTasks();
        run("++frame;");
        MainThread::runUntil([] { return false; }, std::chrono::milliseconds(1));
    };
    for (int i = 0; i < 2000 && !(quiet.answerWhenAsked() && runBool("quiet.readyState === 1 && messages > 100")); ++i)
        stepFrame();
    ASSERT_TRUE(runBool("quiet.readyState === 1 && messages > 100")) << runString("seen.join('|') + ' ' + messages");
    int answeredAt = -1;
    for (int i = 0; i < 120; ++i) {
        const int frame = int(runNumber("frame"));
        if (i % 6 == 0)
            quiet.sendText(std::to_string(frame));
        if (i == 30)
            run("var newcomer = connect('" + late.url() + "'); newcomer.onopen = function () { openedAt = frame; }; newcomer.open();");
        if (i >= 30 && answeredAt < 0 && late.answerWhenAsked())
            answeredAt = frame;
        stepFrame();
    }
    EXPECT_EQ(runString("lateness.length"), "20");
    EXPECT_LE(runNumber("Math.max.apply(null, lateness)"), 2) << runString("lateness.join(',')");
    ASSERT_GE(answeredAt, 0);
    EXPECT_GE(runNumber("openedAt"), answeredAt);
    EXPECT_LE(runNumber("openedAt") - answeredAt, 2);
    // The runtime stops during the floods.
    system.reset();
    MainThread::runUntil([] { return false; }, std::chrono::milliseconds(300));
    runFrameTasks();
    RuntimeOptions::clear();
}

// Every ping is answered while pongs can be written, each with its own payload (a server
// that sends ten pings together hears ten pongs); only a pong that waits unsent takes a later
// ping's payload, which the deaf server of the flood test checks.
TEST_F(WebSocketTest, EveryPingIsAnsweredWhilePongsCanBeWritten)
{
    test::LocalServer server {{"/usr/bin/python3", kFloodServer, "pingpong", "10"}};
    run("var socket = connect('ws://127.0.0.1:" + std::to_string(server.port()) + "/'); socket.open();"
        "socket.$onmsg = function (data) { if (data === 'pinged') socket.send('count'); else seen.push(data); };");
    ASSERT_TRUE(waitFor("seen.length > 1")) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "open 1|pongs 0,1,2,3,4,5,6,7,8,9");
}

// A page that makes and ends sockets over and over keeps nothing of the ended ones in its
// turns, however they ended and whether or not the page still holds them; an open socket
// keeps one place in each, and a page loaded again starts with none.
TEST_F(WebSocketTest, SocketsThatEndedLeaveNoPlaceInThePagesTurns)
{
    test::LocalServer echo {{"/usr/bin/python3", kServer}};
    test::LocalServer silent {{"/usr/bin/python3", kRawServer, "silent"}};
    // make(url, count, onopen) opens `count` sockets, each handed to `onopen` once open, and
    // keeps every other one referenced; a socket whose closeOnMessage is set closes on its
    // next message.
    run("var kept = [], ended = 0, heard = 0;"
        "function make(url, count, onopen) {"
        "  for (var i = 0; i < count; ++i) (function (socket, keep) {"
        "    socket.onopen = function () { if (onopen) onopen(socket); };"
        "    socket.$onmsg = function () { ++heard; if (socket.closeOnMessage) socket.close(1000, ''); };"
        "    socket.$onclose = function () { ++ended; };"
        "    if (keep) kept.push(socket);"
        "    socket.open();"
        "  })(new WebSocket(url), i % 2 === 1);"
        "}");
    const std::string echoing = socketUrl(echo);
    // Many sockets at once, beside a full build's test jobs.
    const auto kPatience = std::chrono::seconds(30);
    const auto remembered = [&] {
        return std::to_string(system->delivery()->remembered()) + " " + std::to_string(system->page()->readTurns().remembered());
    };
    // The events of the last close may still be on their way out of the turns: `counts` is
    // read as the page's work goes on and the engine collects, until it comes to `expected`
    // or the patience runs out, and its last reading is answered.
    const auto settled = [&](const std::function<std::string()>& counts, const std::string& expected) {
        MainThread::runUntil(
            [&] {
                runFrameTasks();
                JSSynchronousGarbageCollectForDebugging(context);
                return counts() == expected;
            },
            kPatience);
        return counts();
    };
    struct Case {
        std::string sockets; // the page's script that makes them
        int count;
        const char* label;
        const char* handshakeLimit = nullptr; // "defaultTimeout" while they are made
    };
    const Case cases[] = {
        {"make('ws://127.0.0.1:1/', 40)", 40, "refused connects"},
        {"make('" + socketUrl(silent) + "', 10)", 10, "handshakes past their limit", "200"},
        {"make('" + echoing + "', 10, function (s) { s.closeOnMessage = true; s.send('x'); })", 10, "closed by the page"},
        {"make('" + echoing + "', 10, function (s) { s.send('close 4000 bye'); })", 10, "closed by the server"},
        {"make('" + echoing + "', 10, function (s) { s.send('drop'); })", 10, "dropped by the server"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            if (c.handshakeLimit)
                RuntimeOptions::set("defaultTimeout", c.handshakeLimit);
            run("ended = 0;" + c.sockets);
            RuntimeOptions::clear();
            ASSERT_TRUE(waitFor("ended === " + std::to_string(c.count), kPatience)) << c.label << " " << runNumber("ended");
            EXPECT_EQ(settled(remembered, "0 0"), "0 0") << c.label << " round " << round;
        }
    }

    // Open sockets that heard a message: one place each, until they close.
    run("heard = 0; make('" + echoing + "', 20, function (s) { s.send('x'); });");
    ASSERT_TRUE(waitFor("heard === 20", kPatience));
    EXPECT_EQ(remembered(), "20 20");
    run("ended = 0; kept.forEach(function (socket) { socket.closeOnMessage = true; socket.send('x'); });");
    ASSERT_TRUE(waitFor("ended === 10", kPatience));
    EXPECT_EQ(settled(remembered, "10 10"), "10 10");

    // The page is loaded again while sockets are open.
    const std::shared_ptr<FrameTurns> oldDelivery = system->delivery();
    const std::shared_ptr<WebSocketPage> oldPage = system->page();
    system.reset();
    system = std::make_unique<WebSocketClientSystem>(nullptr);
    const auto oldRemembered = [&] {
        return std::to_string(oldDelivery->remembered()) + " " + std::to_string(oldPage->readTurns().remembered());
    };
    EXPECT_EQ(settled(oldRemembered, "0 0"), "0 0");
    EXPECT_EQ(settled(remembered, "0 0"), "0 0");
    run("ended = 0; kept = []; make('ws://127.0.0.1:1/', 20);");
    ASSERT_TRUE(waitFor("ended === 20", kPatience));
    EXPECT_EQ(settled(remembered, "0 0"), "0 0");
}

// One unmasked frame of a server: `first` is the header's first byte (final bit and opcode).
std::string serverFrameBytes(uint8_t first, const std::string& payload)
{
    std::string frame(1, char(first));
    if (payload.size() < 126) {
        frame += char(payload.size());
    } else {
        frame += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char(uint64_t(payload.size()) >> shift);
    }
    return frame + payload;
}

// What the page's sockets hold in its pools: waiting, gathering, sending.
std::string poolCounts(const WebSocketPage& page)
{
    return std::to_string(page.held(WebSocketPage::Waiting)) + " " + std::to_string(page.held(WebSocketPage::Gathering)) + " "
        + std::to_string(page.held(WebSocketPage::Sending));
}

// A socket that ends, whichever way, holds nothing in its page's pools from then on, though
// the page keeps its object: nothing it gathered, nothing it no longer sends. Each server is
// played by hand, a message begun and left unfinished where it ends.
TEST_F(WebSocketTest, ASocketThatEndedHoldsNothingForThePage)
{
    RuntimeOptions::set("tolvan.webSocketMaxMessageBytes", "1048576");
    const std::string begun = serverFrameBytes(0x02, std::string(20000, '\0'));
    const std::string textBegun = serverFrameBytes(0x01, std::string(20000, 'a'));
    // A path as long as a page may make one: the handshake request is that long.
    const std::string longPath(60000, 'p');
    struct Case {
        std::string frames;   // what the server sends once it has answered, or empty
        bool answers;         // whether the server answers the handshake
        std::string url;      // the socket's URL, or empty for the server's
        const char* until;    // what the page hears at the end
        const char* expected; // all it heard
    };
    const std::string closed = "seen.length >= 2 && socket.readyState === 3";
    const Case cases[] = {
        {begun + serverFrameBytes(0x88, "\x03\xe8"), true, "", closed.c_str(), "open 1|close 1000  true 3"},
        // The next fragment would pass the cap, from its header alone.
        {begun + std::string {char(0x80), char(127), 0, 0, 0, 0, 0, 0x20, 0, 0}, true, "", closed.c_str(),
         "open 1|error with text|close 1009  false 3"},
        {textBegun + serverFrameBytes(0x80, "\xff"), true, "", closed.c_str(), "open 1|error with text|close 1006  false 3"},
        // A message begun before the one before it ended.
        {begun + serverFrameBytes(0x82, "x"), true, "", closed.c_str(), "open 1|error with text|close 1006  false 3"},
        {"", false, "ws://127.0.0.1:1/" + longPath, "seen.length >= 2", "error with text|close 1006  false 3"},
        {"", false, "", "seen.length >= 2", "error with text|close 1006  false 3"},
        // A pong nobody asked for, with its payload, and a message after it: the socket lives on.
        {serverFrameBytes(0x8a, "hb") + serverFrameBytes(0x81, "x"), true, "", "seen.length >= 2", "open 1|text x"},
    };
    RuntimeOptions::set("defaultTimeout", "300");
    run("var kept = [];");
    // The servers stay for the test: the last socket stays open.
    std::vector<std::unique_ptr<HandPlayedServer>> servers;
    for (const Case& c : cases) {
        HandPlayedServer& server = *servers.emplace_back(std::make_unique<HandPlayedServer>());
        const std::string url = c.url.empty() ? server.url() + longPath : c.url;
        run("var socket = connect('" + url + "'); kept.push(socket); socket.open();");
        bool sent = false;
        ASSERT_TRUE(MainThread::runUntil(
            [&] {
                if (c.answers && server.answerWhenAsked() && !sent && runBool("seen.length > 0")) {
                    sent = true;
                    server.sendBytes(c.frames);
                }
                runFrameTasks();
                return runBool(c.until);
            },
            std::chrono::seconds(10)))
            << c.expected << " " << runString("seen.join('|')");
        EXPECT_EQ(runString("answers()"), c.expected);
        EXPECT_EQ(poolCounts(*system->page()), "0 0 0") << c.expected;
    }
    RuntimeOptions::clear();
    // The pong's socket stays open beside another whose message takes the whole pool.
    RuntimeOptions::set("tolvan.webSocketMaxMessageBytes", "1048576");
    test::LocalServer floods {{"/usr/bin/python3", kFloodServer, "sink"}};
    run("var large = connect('ws://127.0.0.1:" + std::to_string(floods.port()) + "/messages/1048576/1048576'); large.open();"
        "large.$onmsg = function (data) { seen.push(typeof data === 'string' ? data : 'bytes ' + data.byteLength); };");
    ASSERT_TRUE(waitFor("seen.length >= 3")) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "open 1|bytes 1048576|done");
    EXPECT_EQ(runNumber("socket.readyState"), 1);
    // The runtime stops after the hostile servers, and a page loaded again has its sockets.
    system.reset();
    system = std::make_unique<WebSocketClientSystem>(nullptr);
    MainThread::runPending();
    runFrameTasks();
    RuntimeOptions::clear();
    run("answers(); kept = [];");
    expectAReloadedPageToHaveItsSockets();
}

// counted(url) opens a socket that counts its messages in `heard`, by the order of opening.
// A page that is slow to take each message spends `busyMs` on it.
const char* const kCountingPage = R"JS(
var heard = [], busyMs = 0;
function counted(url) {
    var socket = new WebSocket(url), at = heard.length;
    heard.push(0);
    socket.$onmsg = function () { ++heard[at]; for (var until = Date.now() + busyMs; Date.now() < until;) {} };
    socket.$onerror = function () { seen.push('error ' + at); };
    socket.$onclose = function (code) { seen.push('close ' + at + ' ' + code); };
    socket.open();
    return socket;
}
function everyHeard(count, from) { return heard.slice(from || 0).every(function (n) { return n >= count; }); }
)JS";

// Past the gathering bound the sockets' large messages are let in one at a time, to the
// ceiling. Here a socket holds most of the bound in a message not yet whole when another,
// whose server sends large messages back to back, comes: the other's messages are let in
// past the bound, the rest of the first message comes through within a few of them, and the
// other's messages go on.
TEST_F(WebSocketTest, LargeMessagesOfEverySocketArriveInTurn)
{
    run(kCountingPage);
    RuntimeOptions::set("tolvan.webSocketMaxMessageBytes", "1048576");
    HandPlayedServer slow;
    run("var slow = connect('" + slow.url() + "'); slow.open();"
        "var slowAt = -1; slow.$onmsg = function (data) { seen.push('bytes ' + data.byteLength); slowAt = heard[0]; };");
    ASSERT_TRUE(MainThread::runUntil([&] {
        runFrameTasks();
        return slow.answerWhenAsked() && runBool("seen.length > 0");
    }));
    EXPECT_EQ(runString("answers()"), "open 1");
    const WebSocketPage& page = *system->page();
    // All of a message but its last 100 bytes, held as they came: it all but takes the bound,
    // so that one read of another socket passes it.
    constexpr size_t kPiece = 64 * 1024;
    constexpr size_t kHeader = 10;
    const std::string message = serverFrameBytes(0x82, std::string(15 * kPiece + 1100, '\0'));
    const size_t head = message.size() - 100;
    size_t sent = 0;
    ASSERT_TRUE(MainThread::runUntil([&] {
        runFrameTasks();
        sent += slow.sendSome(message.substr(sent, head - sent));
        return sent == head && page.held(WebSocketPage::Gathering) >= head - kHeader;
    }));
    ASSERT_GT(page.held(WebSocketPage::Gathering) + kPiece, page.bound(WebSocketPage::Gathering));
    // 600 KB messages back to back, to a page slow to take them, so that the server's bytes
    // wait in the kernel and a read seldom ends where a message does.
    test::LocalServer floods {{"/usr/bin/python3", kFloodServer, "sink"}};
    run("busyMs = 5; var fast = counted('ws://127.0.0.1:" + std::to_string(floods.port()) + "/messages/0/614400');");
    ASSERT_TRUE(waitFor("heard[0] >= 3")) << runString("heard.join(',') + ' ' + seen.join('|')");
    slow.sendBytes(message.substr(sent));
    run("var from = heard[0];");
    ASSERT_TRUE(waitFor("seen.length > 0 && heard[0] >= from + 3", std::chrono::seconds(60)))
        << runString("heard.join(',') + ' ' + seen.join('|')");
    EXPECT_EQ(runString("answers()"), "bytes 984140");
    // The other's message that was being read, and those waiting for the page.
    EXPECT_LE(runNumber("slowAt - from"), 10);
    run("slow.close(); fast.close();");
    ASSERT_TRUE(MainThread::runUntil([&] {
        runFrameTasks();
        return runBool("slow.readyState === 3 && fast.readyState === 3");
    }));
    RuntimeOptions::clear();
}

// A socket the page closes hears no more messages: what it gathered of one is the page's again
// at once, not after the closing handshake's wait, and what comes meanwhile is not kept.
TEST_F(WebSocketTest, ASocketThePageClosesGivesBackWhatItGatheredAtOnce)
{
    run(kCountingPage);
    test::LocalServer floods {{"/usr/bin/python3", kFloodServer, "sink"}};
    const WebSocketPage& page = *system->page();
    run("var unfinished = counted('ws://127.0.0.1:" + std::to_string(floods.port()) + "/unfinished/8388608');");
    ASSERT_TRUE(MainThread::runUntil([&] {
        runFrameTasks();
        return page.held(WebSocketPage::Gathering) >= 8388607;
    })) << page.held(WebSocketPage::Gathering);
    run("unfinished.close();");
    EXPECT_EQ(runNumber("unfinished.readyState"), 2);
    EXPECT_EQ(page.held(WebSocketPage::Gathering), 0u);
    EXPECT_EQ(page.gathering().known(), 0u);
    // The server never answers the close: the socket ends after its wait, and nothing came.
    ASSERT_TRUE(MainThread::runUntil(
        [&] {
            runFrameTasks();
            return runBool("unfinished.readyState === 3");
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(runNumber("heard[0]"), 0);
    EXPECT_EQ(poolCounts(page), "0 0 0");
}

// Sockets that failed to connect keep nothing queued to send, however long their handshake
// requests: a later socket's sends still fit.
TEST_F(WebSocketTest, FailedConnectsKeepNothingQueuedToSend)
{
    // Seventy requests of 1 MiB each pass what the page may queue.
    run("var path = new Array(1 << 20).join('p'), failed = [];"
        "for (var i = 0; i < 70; ++i) failed.push(connect('ws://127.0.0.1:1/' + path));"
        "failed.forEach(function (socket) { socket.open(); });");
    ASSERT_TRUE(waitFor("failed.every(function (socket) { return socket.readyState === 3; })")) << runString("seen.length");
    run("answers();");
    EXPECT_EQ(system->page()->held(WebSocketPage::Sending), 0u);
    test::LocalServer echo {{"/usr/bin/python3", kServer}};
    run("var socket = connect('" + socketUrl(echo) + "'); socket.onopen = function () { socket.send('sixteen bytes ok'); }; socket.open();");
    ASSERT_TRUE(waitFor("seen.length > 0")) << runString("seen.join('|')");
    EXPECT_EQ(runString("answers()"), "text sixteen bytes ok");
    EXPECT_EQ(runNumber("failed.length"), 70);
}

// Messages whose last byte never comes hold the gathering pool past its bound: they hold back
// their own sockets, while the page's other sockets' messages, small or large, keep arriving and
// what is gathered stays bounded. Past three times the bound, the socket that asks for room
// waits, and once a never-ending one has been silent a while it fails as a message past its cap
// does, and lets go of what it gathered.
TEST_F(WebSocketTest, AMessageThatNeverEndsHoldsBackOnlyItsOwnSocket)
{
    run(kCountingPage);
    test::LocalServer floods {{"/usr/bin/python3", kFloodServer, "sink"}};
    const std::string url = "ws://127.0.0.1:" + std::to_string(floods.port()) + "/";
    struct Case {
        const char* messageCap;
        int endless;         // sockets given all of a message but its last byte
        const char* message; // its size
        std::vector<std::string> others;
        int heard;            // the messages each other socket hears at least
        int whole;            // the never-ending messages gathered whole but a byte in the end
        const char* failures; // what the page hears of the never-ending ones, as a pattern
        const char* label;
    };
    const Case cases[] = {
        // Two of 960 KiB, together past the 1 MiB bound, beside messages of 200 KB and texts
        // of 64 KiB back to back.
        {"1048576", 2, "983040", {"messages/0/204800", "texts/0/65536"}, 50, 2, "", "small messages"},
        // Three of 1.5 MiB past a 4 MiB bound, beside messages of 1 MiB back to back: the
        // sockets are let in past the bound in turn.
        {"4194304", 3, "1572864", {"messages/0/1048576"}, 20, 3, "", "large messages"},
        // Four of 960 KiB, past three times the 1 MiB bound: while the fourth waits, those
        // that hold room past their grace fail (one at least; as many as went silent together,
        // when the fourth has not asked again in between), and the small messages go on.
        {"1048576", 4, "983040", {"messages/0/204800", "texts/0/65536"}, 50, 3, "(error [0-3]\\|close [0-3] 1009\\|?)+", "past the ceiling"},
    };
    for (const Case& c : cases) {
        RuntimeOptions::set("tolvan.webSocketMaxMessageBytes", c.messageCap);
        const std::shared_ptr<WebSocketPage> page = system->page();
        uint64_t mostHeld = 0;
        const auto waitSampling = [&](const std::function<bool()>& condition) {
            return MainThread::runUntil(
                [&] {
                    runFrameTasks();
                    mostHeld = std::max(mostHeld, page->held(WebSocketPage::Gathering));
                    return condition();
                },
                std::chrono::seconds(60));
        };
        run("heard = []; for (var i = 0; i < " + std::to_string(c.endless) + "; ++i) counted('" + url + "unfinished/" + c.message + "');");
        // The sockets' cap, now that they opened.
        const uint64_t bound = page->bound(WebSocketPage::Gathering);
        ASSERT_TRUE(waitSampling([&] { return page->held(WebSocketPage::Gathering) > bound; })) << c.label;
        for (const std::string& other : c.others)
            run("counted('" + url + other + "');");
        const std::string othersHeard = "everyHeard(" + std::to_string(c.heard) + ", " + std::to_string(c.endless) + ")";
        ASSERT_TRUE(waitSampling([&] { return runBool(othersHeard); })) << c.label << ": " << runString("heard.join(',') + ' ' + seen.join('|')");
        EXPECT_EQ(runNumber("heard.slice(0, " + std::to_string(c.endless) + ").reduce(function (a, b) { return a + b; })"), 0) << c.label;
        // Those that did not fail go on to their last byte, what one that failed gathered let go.
        const uint64_t wholeBytes = uint64_t(c.whole) * (std::stoull(c.message) - 1);
        ASSERT_TRUE(waitSampling([&] { return page->held(WebSocketPage::Gathering) >= wholeBytes; }))
            << c.label << ": " << page->held(WebSocketPage::Gathering);
        if (*c.failures) {
            ASSERT_TRUE(waitSampling([&] { return runBool("seen.length >= 2"); })) << c.label;
        }
        // The never-ending messages whole but a byte, what the others gather as they go, and a
        // read aside for each socket at most.
        EXPECT_LE(mostHeld, page->gathering().ceiling() + 6 * GatheringPolicy::kReadBytes) << c.label;
        EXPECT_THAT(runString("answers()"), testing::MatchesRegex(c.failures)) << c.label;
        // The runtime stops while the messages wait for their end, and nothing stays counted;
        // a page loaded again has its sockets.
        system.reset();
        system = std::make_unique<WebSocketClientSystem>(nullptr);
        MainThread::runPending();
        runFrameTasks();
        EXPECT_EQ(poolCounts(*page), "0 0 0") << c.label;
    }
    expectAReloadedPageToHaveItsSockets();
}

// Many sockets gathering together past the page's bound, each row a way the page once failed
// or starved a socket whose server was sending for what others held. The page's sockets
// gather under a 1 MiB cap (the default in the last row); each row ends with the runtime's
// stop, and its page's pools count nothing then.
TEST_F(WebSocketTest, EverySocketWhoseServerSendsGetsItsMessagesWhateverOthersHold)
{
    run(kCountingPage);
    // ticked(url) also keeps the worst lateness of its server's clock; evenly(url, count) keeps
    // what every socket had heard when, after all `count` of them opened, the first heard four
    // messages more.
    run("var lateness = 0, lead = null, opened = 0, base = null; function ticked(url) { var socket = counted(url), at = heard.length - 1;"
        "  socket.$onmsg = function (text) { ++heard[at]; lateness = Math.max(lateness, Date.now() - parseFloat(text.slice(5))); };"
        "  return socket; }"
        "function evenly(url, count) { var socket = counted(url), at = heard.length - 1;"
        "  socket.onopen = function () { if (++opened === count) base = heard.slice(); };"
        "  socket.$onmsg = function () { ++heard[at]; if (base && !lead && heard[at] - base[at] >= 4) lead = heard.slice(); };"
        "  return socket; }");
    // The rows' sockets connect to "@", their row's own server: one that still writes floods
    // to the sockets of the row before would slow this row's.
    const std::string url = "@";
    // What a row waits for comes within seconds; the sanitizers' builds take many times that.
    const auto patience = std::chrono::seconds(90);
    const auto pump = [&](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
        return MainThread::runUntil(
            [&] {
                runFrameTasks();
                return condition();
            },
            timeout);
    };
    struct Case {
        const char* label;
        const char* cap; // the option, or null for the default
        // Sockets opened first, and what the pool holds once they sent all they will.
        std::string first;
        uint64_t firstHeld;
        // The hand-played server's part, when the row has one: it opens its socket, ends a
        // 600 KB message and sends 10 bytes of a 1,000-byte text.
        bool gatherer;
        std::string then;  // sockets opened next
        std::string heard; // what they hear, in the end
        const char* seen;  // what the page hears of errors and closes, as a pattern
        const char* even = "true"; // what holds of what they heard then
    };
    const Case cases[] = {
        {"ten sockets of 600 KB messages", "1048576", "", 0, false,
         "for (var i = 0; i < 10; ++i) counted('" + url + "messages/6144000/614400');", "everyHeard(11)", ""},
        // The same messages in fragments of 64 KiB, whose length none knows until its last.
        {"ten sockets of 600 KB messages in fragments", "1048576", "", 0, false,
         "for (var i = 0; i < 10; ++i) counted('" + url + "fragmented/6144000/614400');", "everyHeard(11)", ""},
        // Two messages of 1,048,000 bytes that never end hold the pool for good: a socket
        // opened after them gets its messages, and a hoarder pays, if anyone.
        {"two hoarders and a late socket", "1048576",
         "counted('" + url + "unfinished/1048000'); counted('" + url + "unfinished/1048000');", 2 * 1047999, false,
         "counted('" + url + "messages/3072000/614400');", "heard[2] >= 6", "(error [01]\\|close [01] 1009\\|?)*"},
        {"a gatherer left with the start of a small text", "1048576", "counted('" + url + "unfinished/819200');", 819199, true,
         "counted('" + url + "messages/3072000/614400');", "heard[2] >= 6", ""},
        // Eight sockets given 262,143 bytes of 262,144 announced: a flood of 64 KiB texts and
        // 200 KB texts every 100 ms go on while the unfinished ones pay. Their messages began
        // first, and the bound holds four: the others wait for two rounds of a small message's
        // time at most, and what they read meanwhile.
        {"unfinished small frames beside a flood and small messages", "1048576",
         "for (var i = 0; i < 8; ++i) counted('" + url + "unfinished/262144');", 4 * 262143, false,
         "counted('" + url + "texts/0/65536'); ticked('" + url + "bigticks/100/204800');",
         "heard[8] >= 200 && heard[9] >= 30 && lateness < 10000", "(error [0-7]\\|close [0-7] 1009\\|?)*"},
        // Beside a 60 MiB message that never ends, which all but fills the bound: once all
        // are open, each hears its first message before any hears four more.
        {"forty sockets of 2 MiB messages", nullptr, "counted('" + url + "unfinished/62914560');", 62914559, false,
         "for (var i = 0; i < 40; ++i) evenly('" + url + "messages/0/2097152', 40);", "lead !== null", "(error 0\\|close 0 1009)?",
         "Math.min.apply(null, lead.slice(1)) >= 1"},
    };
    for (const Case& c : cases) {
        RuntimeOptions::clear();
        if (c.cap)
            RuntimeOptions::set("tolvan.webSocketMaxMessageBytes", c.cap);
        const std::shared_ptr<WebSocketPage> page = system->page();
        test::LocalServer floods {{"/usr/bin/python3", kFloodServer, "sink"}};
        const auto served = [&](std::string script) {
            for (size_t at; (at = script.find('@')) != std::string::npos;)
                script.replace(at, 1, "ws://127.0.0.1:" + std::to_string(floods.port()) + "/");
            return script;
        };
        run("heard = []; lateness = 0; lead = null; opened = 0; base = null; busyMs = 0;" + served(c.first));
        ASSERT_TRUE(pump([&] { return page->held(WebSocketPage::Gathering) >= c.firstHeld; }, patience))
            << c.label << ": " << page->held(WebSocketPage::Gathering);
        std::unique_ptr<HandPlayedServer> gatherer;
        if (c.gatherer) {
            gatherer = std::make_unique<HandPlayedServer>();
            run("var gathering = connect('" + gatherer->url() + "'); gathering.open(); heard.push(0);"
                "gathering.$onmsg = function (data) { seen.push('bytes ' + data.byteLength); };");
            ASSERT_TRUE(pump([&] { return gatherer->answerWhenAsked() && runBool("seen.length > 0"); }, patience)) << c.label;
            // The message, then the 1,000-byte text's header and its first 10 bytes, so that
            // the read that ends the one begins the other.
            const std::string bytes = serverFrameBytes(0x82, std::string(614400, '\0')) + std::string {char(0x81), char(126), char(0x03), char(0xe8)}
                + std::string(10, 'a');
            size_t sent = 0;
            ASSERT_TRUE(pump(
                [&] {
                    sent += gatherer->sendSome(bytes.substr(sent));
                    return sent == bytes.size() && runBool("seen.length > 1") && page->held(WebSocketPage::Gathering) >= c.firstHeld + 10;
                },
                patience))
                << c.label << ": " << runString("seen.join('|')");
            EXPECT_EQ(runString("answers()"), "open 1|bytes 614400") << c.label;
        }
        run(served(c.then));
        ASSERT_TRUE(pump([&] { return runBool(c.heard); }, patience))
            << c.label << ": " << runString("heard.join(',') + ' late ' + lateness + ' ' + seen.join('|')") << " pools " << poolCounts(*page);
        EXPECT_TRUE(runBool(c.even)) << c.label << ": " << runString("String(lead)");
        EXPECT_THAT(runString("answers()"), testing::MatchesRegex(c.seen)) << c.label;
        // The runtime stops while the servers still send, and nothing stays counted.
        system.reset();
        system = std::make_unique<WebSocketClientSystem>(nullptr);
        MainThread::runPending();
        runFrameTasks();
        EXPECT_EQ(poolCounts(*page), "0 0 0") << c.label;
        run("answers();");
    }
    // A page loaded again has its sockets.
    expectAReloadedPageToHaveItsSockets();
}

} // namespace
