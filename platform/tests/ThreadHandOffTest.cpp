// Under ThreadSanitizer, with the suppressions the test script runs with (scripts/tsan.supp):
// what crosses from a library's thread to ours stays checked. Each case runs again in a process
// of its own that races, or hands over properly, on purpose; a race must be reported even when
// the library's frames stand on the stack (GLib's main loop dispatching a posted task,
// GStreamer's streaming thread calling an app sink's callback, GIO's TLS module dispatching its
// pollable source), and a proper hand-over must not be.
// Other builds skip: they have no sanitizer to ask.

#include "platform/MainThread.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"

#include <gio/gio.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <thread>

using namespace tolvan;

namespace {

// The value the cases race on, or hand over. Plain on purpose.
int shared = 0;

void postThenWrite()
{
    bool ran = false;
    std::thread worker([&] {
        MainThread::post([&] {
            std::printf("read %d\n", shared);
            ran = true;
        });
        shared = 1; // after the post: nothing orders it before the task's read
    });
    MainThread::runUntil([&] { return ran; });
    worker.join();
}

void writeThenPost()
{
    bool ran = false;
    std::thread worker([&] {
        shared = 1;
        MainThread::post([&] {
            std::printf("read %d\n", shared);
            ran = true;
        });
    });
    MainThread::runUntil([&] { return ran; });
    worker.join();
}

// A source that hands one buffer to an app sink, which calls `onSample` on GStreamer's
// streaming thread; the main thread plays it to its end.
void playOneBuffer(GstFlowReturn (*onSample)(GstAppSink*, gpointer), const std::function<void()>& whilePlaying)
{
    gst_init(nullptr, nullptr);
    GstElement* pipeline = gst_parse_launch("fakesrc num-buffers=1 ! appsink name=sink", nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, nullptr, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    whilePlaying();
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_message_unref(gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
}

GstFlowReturn takeSample(GstAppSink* sink)
{
    gst_sample_unref(gst_app_sink_pull_sample(sink));
    return GST_FLOW_OK;
}

void streamingThreadRacesTheMainThread()
{
    playOneBuffer(
        [](GstAppSink* sink, gpointer) {
            shared = 1;
            return takeSample(sink);
        },
        [] {
            // Read while the pipeline plays, with nothing between the two.
            for (int i = 0; i < 50; ++i) {
                std::printf("read %d\n", shared);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
}

std::atomic<bool> handedOver = false;

void streamingThreadPostsToTheMainThread()
{
    playOneBuffer(
        [](GstAppSink* sink, gpointer) {
            shared = 1;
            MainThread::post([] {
                std::printf("read %d\n", shared);
                handedOver = true;
            });
            return takeSample(sink);
        },
        [] { MainThread::runUntil([] { return handedOver.load(); }); });
}

// The two ends of a socket pair, each in TLS (the server's with a certificate made for the run)
// and handshaken on GIO's worker thread, as a wss socket's connection is; the server sends one
// record, and the client reads it when its input stream's pollable source, the TLS module's
// own, is ready. As the socket client does, GIO's generic pollable source calls `onReadable`,
// with the module's source as its child: the module's frames are not under the callback.
void readOneRecordOverTls(gboolean (*onReadable)(GObject*, gpointer))
{
    const test::ShellCommand made = test::ShellCommand::run(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=hand-off"
        " -keyout /dev/stdout -out /dev/stdout 2>/dev/null");
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(made.out.c_str(), -1, nullptr);
    int fds[2];
    if (!certificate || socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        std::printf("no certificate or no socket pair\n");
        std::exit(2);
    }
    GIOStream* plain[2];
    for (int i : {0, 1}) {
        GSocket* socket = g_socket_new_from_fd(fds[i], nullptr);
        plain[i] = G_IO_STREAM(g_socket_connection_factory_create_connection(socket));
        g_object_unref(socket);
    }
    GIOStream* server = g_tls_server_connection_new(plain[0], certificate, nullptr);
    GIOStream* client = g_tls_client_connection_new(plain[1], nullptr, nullptr);
    g_signal_connect(client, "accept-certificate",
                     G_CALLBACK(+[](GTlsConnection*, GTlsCertificate*, GTlsCertificateFlags, gpointer) { return TRUE; }), nullptr);
    int handshaken = 0;
    for (GIOStream* end : {server, client})
        g_tls_connection_handshake_async(
            G_TLS_CONNECTION(end), G_PRIORITY_DEFAULT, nullptr,
            [](GObject* end, GAsyncResult* result, gpointer data) {
                if (g_tls_connection_handshake_finish(G_TLS_CONNECTION(end), result, nullptr))
                    ++*static_cast<int*>(data);
            },
            &handshaken);
    if (!MainThread::runUntil([&] { return handshaken == 2; })) {
        std::printf("no handshake\n");
        std::exit(2);
    }
    g_output_stream_write_all(g_io_stream_get_output_stream(server), "hello", 5, nullptr, nullptr, nullptr);
    bool read = false;
    GInputStream* input = g_io_stream_get_input_stream(client);
    GSource* tlsSource = g_pollable_input_stream_create_source(G_POLLABLE_INPUT_STREAM(input), nullptr);
    GSource* source = g_pollable_source_new_full(input, tlsSource, nullptr);
    g_source_unref(tlsSource);
    g_source_set_callback(source, G_SOURCE_FUNC(onReadable), &read, nullptr);
    g_source_attach(source, g_main_context_default());
    MainThread::runUntil([&] { return read; });
    g_source_destroy(source);
    g_source_unref(source);
    for (GIOStream* stream : {client, server, plain[0], plain[1]})
        g_object_unref(stream);
    g_object_unref(certificate);
}

// Reads what is there; true in `data` once the record was read.
gboolean readRecord(GObject* stream, gpointer data)
{
    char bytes[16];
    if (g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(stream), bytes, sizeof bytes, nullptr, nullptr) <= 0)
        return G_SOURCE_CONTINUE;
    std::printf("read %d\n", shared);
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

std::atomic<bool> recordRead = false;

void tlsSourceRacesAThread()
{
    std::thread worker([] {
        // Nothing orders these writes with the read in the TLS source's callback.
        while (!recordRead) {
            shared = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    readOneRecordOverTls(readRecord);
    recordRead = true;
    worker.join();
}

void tlsSourceReads() { readOneRecordOverTls(readRecord); }

struct Case {
    const char* name;
    void (*run)();
    bool racy;
};

const Case kCases[] = {
    {"post-then-write", postThenWrite, true},
    {"write-then-post", writeThenPost, false},
    {"streaming-thread-race", streamingThreadRacesTheMainThread, true},
    {"streaming-thread-post", streamingThreadPostsToTheMainThread, false},
    {"tls-source-race", tlsSourceRacesAThread, true},
    {"tls-source-read", tlsSourceReads, false},
};

TEST(ThreadHandOffTest, RacesAcrossLibraryThreadsAreReportedAndHandOversAreNot)
{
    if (const char* name = std::getenv("TOLVAN_HAND_OFF_CASE")) {
        for (const Case& c : kCases)
            if (std::string(name) == c.name)
                c.run();
        return;
    }
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "not a ThreadSanitizer build";
#endif
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string suppressions = test::LocalServer::sourcePath("scripts/tsan.supp");
    for (const Case& c : kCases) {
        const test::ShellCommand run = test::ShellCommand::run(
            "TOLVAN_HAND_OFF_CASE=" + std::string(c.name) + " TSAN_OPTIONS='halt_on_error=0 exitcode=66 suppressions="
            + suppressions + "' '" + self + "' --gtest_filter=ThreadHandOffTest.* 2>&1");
        const bool reported = run.out.find("WARNING: ThreadSanitizer: data race") != std::string::npos;
        EXPECT_EQ(reported, c.racy) << c.name << "\n" << run.out;
        EXPECT_EQ(run.status, c.racy ? 66 : 0) << c.name;
    }
}

} // namespace
