// The engine and its players, rendered through OpenAL's wave writer and checked in the
// captured file.
#include "runtime/audio/AudioCache.h"
#include "runtime/audio/AudioEngine.h"
#include "runtime/audio/AudioPlayer.h"
#include "platform/ApplicationState.h"
#include "support/SoundFixtures.h"
#include "support/WaveCapture.h"
#include "tools/testing/TempHome.h"

#include <AL/al.h>
#include <sndfile.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace tolvan::audio {
namespace {

using testing::RecordingOwner;
using testing::SoundKind;
using testing::WaveCapture;
using testing::pumpEngine;
using testing::pumpEngineUntil;
using testing::writeTones;

class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioEngine::setRoots({home.path()});
        ASSERT_EQ(AudioEngine::lazyInit(), 1);
    }

    AudioPlayer* player(const std::string& name)
    {
        AudioPlayer* created = AudioEngine::createPlayer(&owner);
        created->setFilePath(home.file(name));
        return created;
    }

    // Ends the engine (which closes the wave file) and reads the capture.
    std::vector<float> finish(AudioPlayer* used)
    {
        AudioEngine::destroyPlayer(used);
        AudioEngine::end();
        return capture.read();
    }

    tolvan::test::TempHome home;
    WaveCapture capture{home.path()};
    RecordingOwner owner;
};

TEST_F(AudioEngineTest, ToneIsHeardAtItsPitchAndLevelAndEnds)
{
    ASSERT_TRUE(writeTones(home.file("tone.wav"), SoundKind::Wav, 44100, 1, {440}, 1.0));
    AudioPlayer* tone = player("tone.wav");
    EXPECT_FLOAT_EQ(tone->volume(), 1.0f);
    // Asked before the decode ran: it starts once the sound is ready.
    AudioEngine::playAudio(tone);
    EXPECT_TRUE(pumpEngineUntil([&] { return owner.count(AudioEvent::End) == 1; }, 15));
    EXPECT_EQ(tone->source(), AudioPlayer::kNoSource);
    std::vector<float> samples = finish(tone);
    const int rate = capture.rate();
    double start = WaveCapture::firstSound(samples, rate, 0);
    ASSERT_GE(start, 0);
    EXPECT_NEAR(WaveCapture::frequency(samples, rate, start + 0.1, start + 0.9), 440, 5);
    // A centred mono sine of amplitude 0.5 at full gain.
    EXPECT_NEAR(WaveCapture::level(samples, rate, start + 0.1, start + 0.9), 0.5 / std::sqrt(2.0) / std::sqrt(2.0), 0.06);
    EXPECT_NEAR(WaveCapture::soundingSeconds(samples, rate), 1.0, 0.05);
}

TEST_F(AudioEngineTest, StopSilencesAtOnceAndNoEndFollows)
{
    ASSERT_TRUE(writeTones(home.file("long.wav"), SoundKind::Wav, 44100, 1, {440}, 2.0));
    AudioPlayer* tone = player("long.wav");
    AudioEngine::playAudio(tone);
    ASSERT_TRUE(pumpEngineUntil([&] { return tone->ready(); }, 10));
    // The wall time it really played for: a busy machine may stretch the half second.
    auto started = std::chrono::steady_clock::now();
    pumpEngine(0.5);
    AudioEngine::stopAudio(tone, false);
    double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(tone->source(), AudioPlayer::kNoSource);
    pumpEngine(2.0);
    EXPECT_EQ(owner.count(AudioEvent::End), 0);
    std::vector<float> samples = finish(tone);
    const double sounding = WaveCapture::soundingSeconds(samples, capture.rate());
    EXPECT_GE(sounding, 0.4);
    EXPECT_LE(sounding, std::min(played + 0.2, 1.9));
}

TEST_F(AudioEngineTest, RestartOnEachEndPlaysTheSoundThatManyTimes)
{
    ASSERT_TRUE(writeTones(home.file("blip.wav"), SoundKind::Wav, 44100, 1, {660}, 0.3));
    AudioPlayer* blip = player("blip.wav");
    // As a looping element does: start again after each end, here for three plays.
    owner.react = [this](AudioPlayer* p, AudioEvent event) {
        if (event == AudioEvent::End && owner.count(AudioEvent::End) < 3)
            AudioEngine::playAudio(p);
    };
    AudioEngine::playAudio(blip);
    EXPECT_TRUE(pumpEngineUntil([&] { return owner.count(AudioEvent::End) == 3; }, 15));
    pumpEngine(0.5);
    EXPECT_EQ(owner.count(AudioEvent::End), 3);
    std::vector<float> samples = finish(blip);
    EXPECT_NEAR(WaveCapture::soundingSeconds(samples, capture.rate()), 0.9, 0.08);
}

TEST_F(AudioEngineTest, VolumeChangeReachesThePlayingSource)
{
    ASSERT_TRUE(writeTones(home.file("tone.wav"), SoundKind::Wav, 44100, 1, {440}, 3.0));
    AudioPlayer* tone = player("tone.wav");
    AudioEngine::playAudio(tone);
    ASSERT_TRUE(pumpEngineUntil([&] { return tone->ready(); }, 10));
    pumpEngine(0.5);
    tone->setVolume(0.25f);
    EXPECT_TRUE(pumpEngineUntil([&] { return owner.count(AudioEvent::End) == 1; }, 15));
    std::vector<float> samples = finish(tone);
    const int rate = capture.rate();
    // The change lands about half a second in; the windows leave a wide margin for a busy machine.
    double start = WaveCapture::firstSound(samples, rate, 0);
    double loud = WaveCapture::level(samples, rate, start + 0.05, start + 0.35);
    double quiet = WaveCapture::level(samples, rate, start + 2.4, start + 2.9);
    EXPECT_NEAR(quiet / loud, 0.25, 0.03);
}

TEST_F(AudioEngineTest, StreamedAacPlaysThroughGStreamerAtItsPitches)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a decode under ThreadSanitizer cannot keep up with the sound in real time";
#endif
    // Two tones of three seconds: 6 s of 48 kHz stereo is streamed from the file.
    ASSERT_TRUE(testing::aacEncoderAvailable()) << "GStreamer has no AAC encoder (gstreamer1.0-libav)";
    ASSERT_TRUE(writeTones(home.file("tones.m4a"), SoundKind::M4a, 48000, 2, {440, 880}, 3.0));
    AudioPlayer* tones = player("tones.m4a");
    AudioEngine::playAudio(tones);
    ASSERT_TRUE(pumpEngineUntil([&] { return tones->ready(); }, 10));
    ASSERT_TRUE(tones->cache()->streamed());
    EXPECT_TRUE(pumpEngineUntil([&] { return owner.count(AudioEvent::End) == 1; }, 30));
    // As heard: where the wave writer's thread lost time on a loaded machine, it renders that
    // time at once afterwards and drains the stream faster than a device would. (A stream
    // that runs dry as it starts is the player's own fault: the test below.)
    const std::vector<float> samples = WaveCapture::heard(finish(tones), capture.rate());
    const int rate = capture.rate();
    EXPECT_NEAR(WaveCapture::frequency(samples, rate, 0.5, 2.5), 440, 5);
    EXPECT_NEAR(WaveCapture::frequency(samples, rate, 3.5, 5.5), 880, 8);
    EXPECT_NEAR(static_cast<double>(samples.size()) / rate, 6.0, 0.2);
}

// A stream whose decoder is slow to open, as GStreamer's is on a loaded machine (a quarter of
// a second and more), starts once it is open and then plays on without a break: the source
// does not run dry when the 0.3 s queued at the start have played.
TEST_F(AudioEngineTest, AStreamWhoseDecoderIsSlowToOpenPlaysThroughWithoutABreak)
{
    ASSERT_TRUE(writeTones(home.file("long.wav"), SoundKind::Wav, 48000, 2, {440}, 6.0));
    AudioPlayer::setStreamOpenHook([] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); });
    AudioPlayer* tone = player("long.wav");
    AudioEngine::playAudio(tone);
    ASSERT_TRUE(pumpEngineUntil([&] { return tone->ready(); }, 10));
    ASSERT_TRUE(tone->cache()->streamed());
    EXPECT_TRUE(pumpEngineUntil([&] { return owner.count(AudioEvent::End) == 1; }, 30));
    AudioPlayer::setStreamOpenHook({});
    std::vector<float> samples = finish(tone);
    const int rate = capture.rate();
    const double start = WaveCapture::firstSound(samples, rate, 0);
    ASSERT_GE(start, 0);
    // Where the three blocks queued at the start end, the stream goes on.
    EXPECT_EQ(WaveCapture::longestGap(samples, rate, start + 0.2, start + 0.5), 0);
    EXPECT_NEAR(WaveCapture::heardSeconds(samples, rate), 6.0, 0.03);
}

TEST_F(AudioEngineTest, VbrMp3WithoutXingHeaderPlaysToItsEnd)
{
    // Noise, then a tone: the first frames' bit rate guesses about a sixth of the real length.
    ASSERT_TRUE(testing::mp3EncoderAvailable()) << "GStreamer has no LAME encoder (gstreamer1.0-plugins-good)";
    std::vector<double> segments(12, 440);
    segments[0] = testing::kNoise;
    ASSERT_TRUE(writeTones(home.file("vbr.mp3"), SoundKind::Mp3, 44100, 1, segments, 0.2));
    AudioPlayer* vbr = player("vbr.mp3");
    AudioEngine::playAudio(vbr);
    ASSERT_TRUE(pumpEngineUntil([&] { return vbr->ready(); }, 10));
    // The encoder's delay and last frame add up to about 50 ms.
    EXPECT_NEAR(vbr->cache()->duration(), 2.4, 0.06);
    EXPECT_TRUE(pumpEngineUntil([&] { return owner.count(AudioEvent::End) == 1; }, 15));
    std::vector<float> samples = finish(vbr);
    const int rate = capture.rate();
    EXPECT_NEAR(WaveCapture::soundingSeconds(samples, rate), 2.4, 0.08);
    const double end = WaveCapture::lastSound(samples, rate);
    EXPECT_NEAR(WaveCapture::frequency(samples, rate, end - 0.5, end - 0.1), 440, 5);
}

TEST_F(AudioEngineTest, SoundHoldsWhileTheAppIsAwayOrPausedAndGoesOnAfter)
{
    ASSERT_TRUE(writeTones(home.file("two.wav"), SoundKind::Wav, 44100, 1, {440, 880}, 1.0));
    AudioPlayer* tones = player("two.wav");
    auto offset = [&] {
        ALfloat seconds = -1;
        alGetSourcef(tones->source(), AL_SEC_OFFSET, &seconds);
        return seconds;
    };
    auto began = std::chrono::steady_clock::now();
    AudioEngine::playAudio(tones);
    ASSERT_TRUE(pumpEngineUntil([&] { return tones->ready(); }, 10));
    pumpEngine(0.5);
    // The window goes inactive, then the runtime pauses too: the sound holds until both let go.
    ApplicationState::setState(ApplicationState::Inactive);
    AudioEngine::setHeld(AudioHold::Player, true);
    const float heldAt = offset();
    const int updates = owner.count(AudioEvent::TimeUpdate);
    pumpEngine(0.75);
    ApplicationState::setState(ApplicationState::Active);
    EXPECT_TRUE(AudioEngine::held());
    pumpEngine(0.75);
    EXPECT_EQ(offset(), heldAt);
    EXPECT_EQ(owner.count(AudioEvent::End), 0);
    EXPECT_EQ(owner.count(AudioEvent::TimeUpdate), updates) << "no progress is reported while held";
    AudioEngine::setHeld(AudioHold::Player, false);
    EXPECT_FALSE(AudioEngine::held());
    EXPECT_TRUE(pumpEngineUntil([&] { return offset() > heldAt; }, 5));
    EXPECT_TRUE(pumpEngineUntil([&] { return owner.count(AudioEvent::End) == 1; }, 15));
    // The two seconds of sound took at least the 1.5 s held on top. (The wave writer cannot
    // pause, so this test reads no capture.)
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 3.4);
    AudioEngine::destroyPlayer(tones);
    AudioEngine::end();
}

// Frames of a sawtooth whose every step is the same size: a skipped frame shows as a double
// step and a repeated one as no step.
bool writeRamp(const std::string& path, int64_t frames)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    for (int64_t n = 0; n < frames; ++n) {
        int16_t value = static_cast<int16_t>(((n % 2000) - 1000) * 8);
        int16_t frame[2] = {value, value};
        sf_writef_short(file, frame, 1);
    }
    sf_close(file);
    return true;
}

TEST_F(AudioEngineTest, StreamedSoundPlaysEveryFrameOnceAcrossPauseAndResume)
{
    ASSERT_TRUE(writeRamp(home.file("ramp.wav"), 44100 * 6));
    AudioPlayer* ramp = player("ramp.wav");
    AudioEngine::playAudio(ramp);
    ASSERT_TRUE(pumpEngineUntil([&] { return ramp->ready(); }, 10));
    ASSERT_TRUE(ramp->cache()->streamed());
    pumpEngine(2.0);
    // As the element pauses and resumes: keep the position, start there.
    float kept = ramp->currentTime();
    EXPECT_GT(kept, 1.5f);
    AudioEngine::pauseAudio(ramp);
    pumpEngine(0.3);
    ramp->seek(kept);
    AudioEngine::playAudio(ramp);
    EXPECT_TRUE(pumpEngineUntil([&] { return owner.count(AudioEvent::End) == 1; }, 30));
    std::vector<float> samples = finish(ramp);
    const int rate = capture.rate();
    // The pause loses at most the blocks that were queued but not yet heard.
    EXPECT_NEAR(WaveCapture::soundingSeconds(samples, rate), 6.0, 0.35);

    std::vector<int> steps;
    for (size_t i = 1; i < samples.size(); ++i)
        steps.push_back(static_cast<int>(std::lround((samples[i] - samples[i - 1]) * 32768)));
    std::vector<int> rising;
    for (int step : steps) {
        if (step > 0)
            rising.push_back(step);
    }
    ASSERT_FALSE(rising.empty());
    std::nth_element(rising.begin(), rising.begin() + rising.size() / 2, rising.end());
    const int step = rising[rising.size() / 2];
    ASSERT_GT(step, 4);
    int doubled = 0, repeated = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        int d = steps[i - 1];
        bool silent = samples[i] == 0 && samples[i - 1] == 0;
        if (std::abs(d - 2 * step) <= step / 4)
            ++doubled;
        if (!silent && std::abs(d) <= step / 4)
            ++repeated;
    }
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(repeated, 0);
}

} // namespace
} // namespace tolvan::audio
