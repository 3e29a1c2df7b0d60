// The script audio element in a real JavaScriptCore context, over the engine on OpenAL's
// silent back end, or on its wave writer where the test listens to what was played.
#include "runtime/audio/AudioBinding.h"
#include "runtime/audio/AudioEngine.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "support/SoundFixtures.h"
#include "support/WaveCapture.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>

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
    void SetUp() override { setUpAudio(false); }
    // With `capture`, the engine renders into a wave file that `heard` reads back.
    void setUpAudio(bool capture)
    {
        if (capture)
            capture_ = std::make_unique<audio::testing::WaveCapture>(home.path());
        else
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
    // Ends the engine, which closes the wave file, and reads what it rendered.
    std::vector<float> heard()
    {
        audio::AudioEngine::end();
        return capture_->read();
    }

    tolvan::test::TempHome home;
    std::unique_ptr<audio::testing::WaveCapture> capture_;
};

class NativeAudioSoundTest : public NativeAudioTest {
protected:
    void SetUp() override { setUpAudio(true); }
    // Tones of `segments` one after the other, `secondsEach` long: mono is decoded whole,
    // stereo of more than six seconds is streamed.
    void writeTones(const std::string& name, int channels, const std::vector<double>& segments, double secondsEach)
    {
        ASSERT_TRUE(audio::testing::writeTones(home.file(name), audio::testing::SoundKind::Wav, 44100, channels, segments,
                                               secondsEach));
        run("var path = '" + home.file(name) + "';");
    }
    // Seconds of wall time since `from`.
    static double since(std::chrono::steady_clock::time_point from)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    }
};

using WaveCapture = audio::testing::WaveCapture;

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

// `play(); if (!musicOn) pause();` before the sound is ready: the play is called off, and a
// later play still works.
TEST_F(NativeAudioSoundTest, PauseBeforeReadyCallsOffThePendingPlay)
{
    writeTones("tone.wav", 1, {440}, 0.5);
    run("var a = make(); a.load(path); a.play(); a.pause();");
    EXPECT_EQ(runString("heard()"), "onPlay,onWaiting,onPause");
    ASSERT_TRUE(pumpUntil("seen.indexOf('onCanplay') >= 0"));
    audio::testing::pumpEngine(1.0);
    EXPECT_EQ(runString("heard()"), "onCanplay");
    EXPECT_TRUE(runBool("a.paused"));
    run("a.play();");
    ASSERT_TRUE(pumpUntil("seen.indexOf('onEnd') >= 0"));
    std::vector<float> samples = heard();
    const int rate = capture_->rate();
    EXPECT_NEAR(WaveCapture::soundingSeconds(samples, rate), 0.5, 0.05);
    // Nothing sounded before the second play, a second after the first.
    EXPECT_GE(WaveCapture::firstSound(samples, rate, 0), 1.0);
}

// The same element behaviour for a sound decoded whole (mono, 3 s) and one streamed from its
// file (stereo, 7.5 s): three tones, 440, 660 and 880 Hz, a third of the length each.
struct SoundShape {
    const char* name;
    int channels;
    double secondsEach;
};

void PrintTo(const SoundShape& shape, std::ostream* out) { *out << shape.name; }

class NativeAudioPositionTest : public NativeAudioSoundTest, public ::testing::WithParamInterface<SoundShape> {
protected:
    void SetUp() override
    {
        NativeAudioSoundTest::SetUp();
        writeTones(GetParam().name, GetParam().channels, {440, 660, 880}, GetParam().secondsEach);
        run("var a = make(); a.load(path);");
        ASSERT_TRUE(pumpUntil("seen.indexOf('onCanplay') >= 0"));
        run("heard();");
    }
};

// Paused after about half a second, moved into the last tone, played again: the rest of that
// tone is heard and "onEnd" follows it. How much of the first tone sounded is what the mixer
// rendered before the pause, which on a busy machine lags the wall clock, so each part is
// timed by what was heard of its own tone.
TEST_P(NativeAudioPositionTest, SeekWhilePausedMovesWhereTheNextPlayStarts)
{
    const double each = GetParam().secondsEach;
    const auto started = std::chrono::steady_clock::now();
    run("a.play();");
    audio::testing::pumpEngine(0.5);
    const double target = 2 * each + 0.2;
    run("a.pause(); heard(); a.currentTime = " + std::to_string(target) + ";");
    const double played = since(started);
    EXPECT_EQ(runString("heard()"), "onSeeking,onSeeked");
    EXPECT_NEAR(runNumber("a.currentTime"), target, 1e-4);
    run("a.play();");
    ASSERT_TRUE(pumpUntil("seen.indexOf('onEnd') >= 0"));
    std::vector<float> samples = heard();
    const int rate = capture_->rate();
    const double rest = each - 0.2;
    const double first = WaveCapture::toneSeconds(samples, rate, 440);
    EXPECT_GT(first, 0.0);
    EXPECT_LE(first, played + 0.05);
    EXPECT_LT(WaveCapture::toneSeconds(samples, rate, 660), 0.1) << "the middle tone is passed over";
    EXPECT_NEAR(WaveCapture::toneSeconds(samples, rate, 880), rest, 0.15) << "the last tone's rest, once";
    EXPECT_NEAR(WaveCapture::soundingSeconds(samples, rate), first + rest, 0.2) << "nothing else sounded";
}

// While it plays, currentTime follows what is heard; paused, it holds where the sound stopped,
// and the next play goes on from there, so the whole sound is heard once: after three pauses
// nothing was heard twice and nothing left out, however late a streamed sound's thread comes to
// its source on a busy machine.
TEST_P(NativeAudioPositionTest, CurrentTimeFollowsThePlayAndHoldsWherePaused)
{
    const double length = 3 * GetParam().secondsEach;
    const auto started = std::chrono::steady_clock::now();
    run("a.play();");
    ASSERT_TRUE(pumpUntil("a.currentTime > 0.25"));
    audio::testing::pumpEngine(0.4);
    const double playing = runNumber("a.currentTime");
    EXPECT_LE(playing, since(started) + 0.1);
    EXPECT_GE(playing, 0.5);
    for (int pause = 0; pause < 3; ++pause) {
        if (pause > 0) {
            const double from = runNumber("a.currentTime");
            run("a.play();");
            ASSERT_TRUE(pumpUntil("a.currentTime > " + std::to_string(from + 0.25)));
        }
        const double before = runNumber("a.currentTime");
        run("a.pause();");
        const double paused = runNumber("a.currentTime");
        EXPECT_NEAR(paused, before, 0.2) << pause;
        audio::testing::pumpEngine(0.3);
        EXPECT_EQ(runNumber("a.currentTime"), paused) << pause;
    }
    run("a.play();");
    ASSERT_TRUE(pumpUntil("seen.indexOf('onEnd') >= 0"));
    EXPECT_EQ(runNumber("a.currentTime"), 0);
    std::vector<float> samples = heard();
    EXPECT_NEAR(WaveCapture::heardSeconds(samples, capture_->rate()), length, 0.05) << "nothing twice, nothing left out";
}

INSTANTIATE_TEST_SUITE_P(Sounds, NativeAudioPositionTest,
                         ::testing::Values(SoundShape {"whole.wav", 1, 1.0}, SoundShape {"streamed.wav", 2, 2.5}),
                         [](const ::testing::TestParamInfo<SoundShape>& info) {
                             return std::string(info.param.name).substr(0, std::string(info.param.name).find('.'));
                         });

} // namespace
