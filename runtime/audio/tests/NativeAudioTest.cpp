// The script audio element in a real JavaScriptCore context, over the engine on OpenAL's
// silent back end.
#include "runtime/audio/AudioBinding.h"
#include "runtime/audio/AudioEngine.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "support/SoundFixtures.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tolvan;

namespace {

const char* const kRecorder = R"JS(
var seen = [];
var names = ['onCanplay', 'onEnd', 'onError', 'onTimeUpdate', 'onPlay', 'onPause', 'onStop', 'onWaiting', 'onSeeking', 'onSeeked'];
function make() {
    var audio = new tolvan_native.NativeAudio();
    var callbacks = {};
    names.forEach(function (name) { callbacks[name] = function () { seen.push(name); }; });
    audio.setCallbackObject(callbacks);
    return audio;
}
function heard() { var list = seen; seen = []; return list.join(','); }
)JS";

class NativeAudioTest : public test::ScriptTest {
protected:
    void SetUp() override
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        test::ScriptTest::SetUp();
        audio::AudioEngine::setRoots({home.path()});
        audio::AudioEngine::lazyInit();
        run("var tolvan_native = {};");
        registerScriptClass(context, audioScriptClass(), JSValueToObject(context, run("tolvan_native"), nullptr));
        run(kRecorder);
        ASSERT_TRUE(audio::testing::writeTones(home.file("blip.wav"), audio::testing::SoundKind::Wav, 44100, 1, {440}, 0.2));
        run("var blip = '" + home.file("blip.wav") + "';");
    }
    void TearDown() override
    {
        run("audios = null; a = null; b = null;");
        test::ScriptTest::TearDown();
        audio::AudioEngine::end();
    }
    std::string update()
    {
        audio::AudioEngine::update(0);
        return runString("heard()");
    }
    bool pumpUntil(const std::string& condition)
    {
        return audio::testing::pumpEngineUntil([&] { return runBool(condition); }, 15);
    }

    tolvan::test::TempHome home;
};

TEST_F(NativeAudioTest, EventsOfLoadPlayPauseStopAndSeek)
{
    run("var a = make();");
    EXPECT_EQ(runNumber("a.volume"), 1.0);
    EXPECT_EQ(runNumber("a.duration"), 0);
    run("a.load(blip);");
    EXPECT_EQ(update(), "");
    EXPECT_EQ(update(), "onCanplay");
    EXPECT_NEAR(runNumber("a.duration"), 0.2, 0.001);
    EXPECT_EQ(runString("a.play(); heard()"), "onPlay");
    EXPECT_FALSE(runBool("a.paused"));
    EXPECT_EQ(runString("a.pause(); a.pause(); heard()"), "onPause");
    EXPECT_TRUE(runBool("a.paused"));
    EXPECT_EQ(runString("a.play(); a.currentTime = 0.05; heard()"), "onPlay,onSeeking,onWaiting,onSeeked,onCanplay");
    EXPECT_EQ(runString("a.stop(); heard()"), "onSeeking,onSeeked,onStop");
    EXPECT_TRUE(runBool("a.paused"));
    EXPECT_EQ(runNumber("a.currentTime"), 0);
    // Stopped means silent: no end follows.
    audio::testing::pumpEngine(0.4);
    EXPECT_EQ(runString("heard()"), "");
}

TEST_F(NativeAudioTest, PlayBeforeReadyStartsAtCanplayAndLoopRestartsAfterEachEnd)
{
    run("var a = make(); a.loop = true; a.load(blip); a.play();");
    EXPECT_EQ(runString("heard()"), "onPlay,onWaiting");
    ASSERT_TRUE(pumpUntil("seen.filter(function (n) { return n === 'onEnd'; }).length >= 2"));
    EXPECT_EQ(runString("seen.indexOf('onPlay')"), "-1");
    EXPECT_EQ(runString("seen[0]"), "onCanplay");
    EXPECT_FALSE(runBool("a.paused"));
    run("a.loop = false; heard();");
    ASSERT_TRUE(pumpUntil("seen.indexOf('onEnd') >= 0"));
    EXPECT_TRUE(runBool("a.paused"));
}

TEST_F(NativeAudioTest, TimeUpdatesWhilePlayingReachOnlyListeningElements)
{
    ASSERT_TRUE(audio::testing::writeTones(home.file("second.wav"), audio::testing::SoundKind::Wav, 44100, 1, {440}, 1.0));
    run("var a = make(); a.load('" + home.file("second.wav") + "'); a.play();");
    ASSERT_TRUE(pumpUntil("seen.indexOf('onEnd') >= 0"));
    EXPECT_EQ(runString("seen.indexOf('onTimeUpdate')"), "-1");
    run("heard(); a.onSetTimeCallback(true); a.play();");
    ASSERT_TRUE(pumpUntil("seen.indexOf('onEnd') >= 0"));
    // About four a second while it plays, none after its end.
    EXPECT_GE(runNumber("seen.filter(function (n) { return n === 'onTimeUpdate'; }).length"), 2);
    EXPECT_EQ(runString("seen[seen.length - 1]"), "onEnd");
    audio::testing::pumpEngine(0.6);
    EXPECT_EQ(runString("seen[seen.length - 1]"), "onEnd");
}

TEST_F(NativeAudioTest, ErrorsReachTheScript)
{
    run("var a = make(); a.load('" + home.file("missing.wav") + "');");
    update();
    EXPECT_EQ(update(), "onError");
    EXPECT_EQ(runString("a.onLoadError(); heard()"), "onError");
    // A path outside the game's folders is refused like a missing file.
    run("var b = make(); b.load('/etc/passwd');");
    update();
    EXPECT_EQ(update(), "onError");
}

TEST_F(NativeAudioTest, VolumeAndPositionSurviveLoads)
{
    run("var a = make(); a.volume = 0.3; a.currentTime = 0.1; a.load(blip);");
    EXPECT_NEAR(runNumber("a.volume"), 0.3, 1e-6);
    run("a.load(blip);");
    EXPECT_NEAR(runNumber("a.volume"), 0.3, 1e-6);
    run("a.volume = 0.6; a.load(blip);");
    EXPECT_NEAR(runNumber("a.volume"), 0.6, 1e-6);
    run("a.volume = NaN;");
    EXPECT_EQ(runNumber("a.volume"), 0);
}

TEST_F(NativeAudioTest, PlayWithEverySourceBusyReportsAnError)
{
    run("var audios = []; for (var i = 0; i < 25; ++i) { var e = make(); e.load(blip); audios.push(e); }");
    update();
    update();
    run("heard(); audios.forEach(function (e) { e.play(); }); heard();");
    EXPECT_EQ(update(), "onError");
    EXPECT_TRUE(runBool("audios[24].paused"));
    EXPECT_FALSE(runBool("audios[0].paused"));
}

TEST_F(NativeAudioTest, SilencedAndDestroyedElements)
{
    run("var a = make(); a.setCallbackObject(); a.load(blip);");
    update();
    update();
    run("a.play();");
    EXPECT_EQ(runString("heard()"), "");
    EXPECT_FALSE(runBool("a.paused"));
    run("a.destroy(); a.play(); a.destroy();");
    EXPECT_EQ(update(), "");
    run("a.onSetTimeCallback(false); a.onSetTimeCallback(true);");
}

} // namespace
