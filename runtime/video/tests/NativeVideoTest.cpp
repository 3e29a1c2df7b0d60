// The script video element in a real JavaScriptCore context over real GStreamer pipelines:
// what a load reports for good, missing and outside paths, and a second movie that waits for
// its own "canplay", plays to its end although nobody draws it, and plays again after it.
#include "runtime/audio/AudioEngine.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/video/VideoBinding.h"
#include "runtime/video/VideoLayer.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tolvan;

namespace {

const char* const kRecorder = R"JS(
var seen = [];
function make() {
    var video = new tolvan_native.NativeVideo();
    ['canplay', 'ended', 'error', 'waiting'].forEach(function (type) {
        video.addEventListener(type, function () { seen.push(type); });
    });
    return video;
}
function heard() { var list = seen; seen = []; return list.join(','); }
)JS";

class NativeVideoTest : public test::ScriptTest {
protected:
    void SetUp() override
    {
        test::ScriptTest::SetUp();
        audio::AudioEngine::setRoots({home.file("game")});
        run("var tolvan_native = {};");
        registerScriptClass(context, videoScriptClass(), JSValueToObject(context, run("tolvan_native"), nullptr));
        run(kRecorder);
        makeClip("game/short.webm", 4);
        makeClip("game/long.webm", 30);
        makeClip("outside/clip.webm", 4);
        run("var folder = '" + home.file("game") + "/';");
    }
    void TearDown() override
    {
        run("v = null;");
        test::ScriptTest::TearDown();
        audio::AudioEngine::setRoots({});
    }

    void makeClip(const std::string& name, int frames)
    {
        const test::ShellCommand make = test::ShellCommand::run(
            "mkdir -p $(dirname " + home.file(name) + ") && gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(frames)
            + " ! video/x-raw,width=32,height=24,framerate=20/1 ! vp8enc ! webmmux ! filesink location="
            + home.file(name) + " 2>&1");
        ASSERT_EQ(make.status, 0) << make.out;
    }

    // Raises the elements' events once a frame until `condition` holds (15 s at most).
    bool pumpUntil(const std::string& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            VideoLayer::update();
            if (runBool(condition))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    test::TempHome home;
};

TEST_F(NativeVideoTest, LoadReportsCanplayOrError)
{
    struct Case {
        const char* src;
        const char* heard;
    };
    const Case cases[] = {
        {"folder + 'short.webm'", "canplay"},
        {"folder + 'missing.webm'", "error"},
        {"''", "error"},
        // A good movie outside the game's folders, by an absolute path and by climbing out.
        {"folder.replace('/game/', '/outside/clip.webm')", "error"},
        {"folder + '../outside/clip.webm'", "error"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.src);
        run(std::string("var v = make(); v.src = ") + item.src + "; v.load();");
        ASSERT_TRUE(pumpUntil("seen.length > 0"));
        EXPECT_EQ(runString("heard()"), item.heard);
    }
    EXPECT_NE(log.all().find("path outside the game's folders"), std::string::npos) << log.all();
}

TEST_F(NativeVideoTest, SecondLoadPlaysTheNewMovieToItsEnd)
{
    run("var v = make(); v.src = folder + 'long.webm'; v.load();");
    ASSERT_TRUE(pumpUntil("seen.length > 0"));
    EXPECT_EQ(runString("heard()"), "canplay");
    EXPECT_NEAR(runNumber("v.duration"), 1.5, 0.1);
    run("v.play();");

    // Played at once, the second movie waits for its own "canplay", then plays to its end.
    run("v.src = folder + 'short.webm'; v.load(); v.play();");
    EXPECT_EQ(runNumber("v.duration"), 0);
    ASSERT_TRUE(pumpUntil("seen.indexOf('ended') >= 0")) << runString("seen.join()");
    EXPECT_EQ(runString("heard()"), "canplay,ended");
    EXPECT_NEAR(runNumber("v.duration"), 0.2, 0.1);

    // Played after its end, it plays again from the start.
    run("v.play();");
    ASSERT_TRUE(pumpUntil("seen.indexOf('ended') >= 0")) << runString("seen.join()");
    EXPECT_EQ(runString("heard()"), "ended");
}

TEST_F(NativeVideoTest, ListenersAreKeptOncePerTypeAndRemovable)
{
    run("var v = new tolvan_native.NativeVideo(); var count = 0; function f() { ++count; }"
        "v.addEventListener('error', f); v.addEventListener('error', f); v.addEventListener('loaded', f);"
        "v.load();");
    VideoLayer::update();
    EXPECT_EQ(runNumber("count"), 1);
    run("v.removeEventListener('error', f); v.removeEventListener('error', function () {}); v.load();");
    EXPECT_EQ(runNumber("count"), 1);
}

} // namespace
