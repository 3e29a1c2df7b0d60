// Under ThreadSanitizer, with the suppressions the test script runs with (scripts/tsan.supp):
// the calls a wss socket's stream makes into WebSocketClient stay checked. Those rules pass
// over any race with a frame of GIO's TLS module on its stack, so the client waits on a stream
// through GIO's generic pollable source, which calls the client with the stream's own source
// (for wss, the module's) as its child and so stands on no frame of the module. A socket whose
// server's answer comes over TLS is raced on purpose, and must be reported; one that only
// talks to its server must not be. Each case runs again in a process of its own.
// Other builds skip: they have no sanitizer to ask.

#include "base/FrameTasks.h"
#include "base/FrameTurns.h"
#include "platform/MainThread.h"
#include "runtime/io/websocket/WebSocketClient.h"
#include "runtime/io/websocket/WebSocketPage.h"
#include "tools/testing/HandOffCases.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tolvan;

namespace {

// A wss socket to the local WebSocket server, in TLS with a certificate made for the run, which
// the process trusts as GIO's default database. `beforeOpen` runs once the page exists and
// before the socket connects, `afterOpen` once it is open; the socket then sends a text, hears
// it back and closes.
void talkOverTls(const std::function<void(WebSocketPage&)>& beforeOpen, const std::function<void()>& afterOpen)
{
    const std::string folder = std::filesystem::temp_directory_path() / ("tolvan-hand-off-" + std::to_string(getpid()));
    const test::ShellCommand made = test::ShellCommand::run(
        "mkdir -p '" + folder + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" + folder + "/key.pem' -out '" + folder
        + "/cert.pem' 2>/dev/null");
    GTlsDatabase* trusted = g_tls_file_database_new((folder + "/cert.pem").c_str(), nullptr);
    if (made.status != 0 || !trusted) {
        std::printf("no certificate\n");
        std::exit(2);
    }
    g_tls_backend_set_default_database(g_tls_backend_get_default(), trusted);
    g_object_unref(trusted);
    test::LocalServer server {{"/usr/bin/python3", test::LocalServer::sourcePath("tools/testing/websocket_server.py"), "--tls",
                               folder + "/cert.pem", folder + "/key.pem"}};
    openFrameTasks();
    const auto page = std::make_shared<WebSocketPage>(WebSocketClient::kDefaultMaxMessageBytes);
    beforeOpen(*page);
    bool opened = false, heard = false, closed = false;
    WebSocketClientHandlers handlers;
    handlers.opened = [&] { opened = true; };
    handlers.text = [&](GrowingBytes text) { heard = std::string(text.begin(), text.end()) == "over tls"; };
    handlers.failed = [&](std::string message, int) {
        std::printf("failed: %s\n", message.c_str());
        closed = true;
    };
    handlers.closed = [&](int, std::string, bool) { closed = true; };
    WebSocketClient client("wss://127.0.0.1:" + std::to_string(server.port()) + "/echo", handlers, page);
    client.open();
    const auto until = [](const std::function<bool()>& done) {
        return MainThread::runUntil([&] {
            runFrameTasks();
            return done();
        });
    };
    if (!until([&] { return opened || closed; }) || !opened) {
        std::printf("not opened\n");
        std::exit(2);
    }
    afterOpen();
    client.sendText("over tls");
    until([&] { return heard || closed; });
    client.close(1000, "");
    until([&] { return closed; });
    std::printf("heard %d\n", int(heard));
    closeFrameTasks();
    std::filesystem::remove_all(folder);
}

// The race: a thread looks at the page's reading turns, with nothing to order it before the
// socket's first joining them, which the server's answer to the handshake brings about in the
// callback of the stream's source. The thread has looked before the socket connects, and is
// waited for as soon as the socket is open, so that no later access of the turns races it.
void aThreadRacesTheSourcesCallback()
{
    std::thread looking;
    std::atomic<bool> looked = false;
    talkOverTls(
        [&](WebSocketPage& page) {
            looking = std::thread([&] {
                std::printf("remembered %zu\n", page.readTurns().remembered());
                // Relaxed: a flag that orders nothing, as the race needs.
                looked.store(true, std::memory_order_relaxed);
            });
            MainThread::runUntil([&] { return looked.load(std::memory_order_relaxed); });
        },
        [&] { looking.join(); });
}

void theSocketTalks()
{
    talkOverTls([](WebSocketPage&) {}, [] {});
}

const test::HandOffCase kCases[] = {
    {"wss-callback-race", aThreadRacesTheSourcesCallback, true},
    {"wss-talk", theSocketTalks, false},
};

TEST(WebSocketThreadHandOffTest, RacesInTheCallbacksOfATlsStreamAreReported)
{
    if (test::runAskedHandOffCase(kCases, std::size(kCases)))
        return;
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "not a ThreadSanitizer build";
#endif
    for (const test::HandOffCase& c : kCases) {
        const test::HandOffRun run = test::runHandOffCase(c.name, "WebSocketThreadHandOffTest.*");
        EXPECT_EQ(run.reported, c.racy) << c.name << "\n" << run.out;
        EXPECT_EQ(run.status, c.racy ? 66 : 0) << c.name;
        EXPECT_NE(run.out.find("heard 1"), std::string::npos) << c.name << "\n" << run.out;
    }
}

} // namespace
