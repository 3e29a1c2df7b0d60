// Under ThreadSanitizer, with the suppressions the test script runs with (scripts/tsan.supp):
// what crosses from a library's thread to ours stays checked. Each case runs again in a process
// of its own that races, or hands over properly, on purpose; a race must be reported even when
// the library's frames stand on the stack (GLib's main loop dispatching a posted task,
// GStreamer's streaming thread calling an app sink's callback), and a proper hand-over must not
// be. A wss socket's stream calling the WebSocket client has its own test
// (runtime/io/websocket/tests/WebSocketThreadHandOffTest).
// Other builds skip: they have no sanitizer to ask.

#include "platform/MainThread.h"
#include "tools/testing/HandOffCases.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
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

const test::HandOffCase kCases[] = {
    {"post-then-write", postThenWrite, true},
    {"write-then-post", writeThenPost, false},
    {"streaming-thread-race", streamingThreadRacesTheMainThread, true},
    {"streaming-thread-post", streamingThreadPostsToTheMainThread, false},
};

TEST(ThreadHandOffTest, RacesAcrossLibraryThreadsAreReportedAndHandOversAreNot)
{
    if (test::runAskedHandOffCase(kCases, std::size(kCases)))
        return;
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "not a ThreadSanitizer build";
#endif
    for (const test::HandOffCase& c : kCases) {
        const test::HandOffRun run = test::runHandOffCase(c.name, "ThreadHandOffTest.*");
        EXPECT_EQ(run.reported, c.racy) << c.name << "\n" << run.out;
        EXPECT_EQ(run.status, c.racy ? 66 : 0) << c.name;
    }
}

} // namespace
