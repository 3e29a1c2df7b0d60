// Ends of the engine while work is under way, and files that end before they start; these
// run under the sanitizers too (TOLVAN_SANITIZE=1 or thread).
#include "runtime/audio/AudioCache.h"
#include "runtime/audio/AudioEngine.h"
#include "runtime/audio/AudioPlayer.h"
#include "support/SoundFixtures.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tolvan::audio {
namespace {

using testing::RecordingOwner;
using testing::SoundKind;
using testing::pumpEngineUntil;
using testing::writeTones;

class AudioTeardownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        AudioEngine::setRoots({home.path()});
        ASSERT_EQ(AudioEngine::lazyInit(), 1);
    }
    void TearDown() override { AudioEngine::end(); }

    AudioPlayer* start(RecordingOwner& owner, const std::string& name)
    {
        AudioPlayer* player = AudioEngine::createPlayer(&owner);
        player->setFilePath(home.file(name));
        AudioEngine::playAudio(player);
        return player;
    }

    tolvan::test::TempHome home;
};

TEST_F(AudioTeardownTest, ReloadWithStreamsPlayingAndADecodeQueuedReturns)
{
    ASSERT_TRUE(writeTones(home.file("music.wav"), SoundKind::Wav, 44100, 2, {440}, 8.0));
    ASSERT_TRUE(writeTones(home.file("blip.wav"), SoundKind::Wav, 44100, 1, {660}, 0.3));
    RecordingOwner first, second, late;
    AudioPlayer* a = start(first, "music.wav");
    AudioPlayer* b = start(second, "music.wav");
    ASSERT_TRUE(pumpEngineUntil([&] { return a->ready() && b->ready(); }, 30));
    ASSERT_TRUE(a->cache()->streamed());
    // A long sound of unknown length, still being counted to its end.
    std::vector<AudioPlayer*> counted;
    RecordingOwner counting;
    if (testing::mp3EncoderAvailable()) {
        ASSERT_TRUE(writeTones(home.file("music.mp3"), SoundKind::Mp3, 44100, 2, {testing::kNoise, 440, 660}, 10.0));
        counted.push_back(start(counting, "music.mp3"));
        ASSERT_TRUE(pumpEngineUntil([&] { return counted[0]->ready(); }, 30));
        ASSERT_TRUE(counted[0]->cache()->streamed());
    } else {
        ADD_FAILURE() << "GStreamer has no LAME encoder (gstreamer1.0-plugins-good)";
    }
    // Queued in the same frame as the end: its decode never runs.
    AudioPlayer* c = start(late, "blip.wav");

    auto began = std::chrono::steady_clock::now();
    AudioEngine::end();
    // Each stream thread is woken and joined; none waits out a whole refill period in a row.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 5.0);
    EXPECT_FALSE(AudioEngine::exists());
    EXPECT_FALSE(a->ready());
    EXPECT_EQ(c->cache(), nullptr);
    // The elements still hold their players; what they do now finds no engine.
    AudioEngine::playAudio(a);
    AudioEngine::pauseAudio(b);
    counted.insert(counted.end(), {a, b, c});
    for (AudioPlayer* player : counted)
        AudioEngine::destroyPlayer(player);
    EXPECT_TRUE(late.events.empty());

    // The reloaded runtime decodes the same files afresh.
    ASSERT_EQ(AudioEngine::lazyInit(), 1);
    RecordingOwner again;
    AudioPlayer* d = start(again, "blip.wav");
    EXPECT_TRUE(pumpEngineUntil([&] { return again.count(AudioEvent::End) == 1; }, 30));
    EXPECT_EQ(again.events.front(), AudioEvent::Canplay);
    AudioEngine::destroyPlayer(d);
}

TEST_F(AudioTeardownTest, FilesWithNothingToPlayFailCleanly)
{
    // A header and no data; a long header cut off before its first frame; an M4A without its
    // index (cut in half: the index comes last).
    ASSERT_TRUE(writeTones(home.file("empty.wav"), SoundKind::Wav, 44100, 1, {440}, 0));
    ASSERT_TRUE(writeTones(home.file("cut.wav"), SoundKind::Wav, 44100, 2, {440}, 8.0));
    std::filesystem::resize_file(home.file("cut.wav"), 44);
    ASSERT_TRUE(writeTones(home.file("empty.ogg"), SoundKind::Ogg, 44100, 1, {440}, 0));
    std::vector<std::string> names = {"empty.wav", "cut.wav", "empty.ogg"};
    if (testing::aacEncoderAvailable()) {
        ASSERT_TRUE(writeTones(home.file("cut.m4a"), SoundKind::M4a, 44100, 1, {440}, 1.0));
        std::filesystem::resize_file(home.file("cut.m4a"), std::filesystem::file_size(home.file("cut.m4a")) / 2);
        names.push_back("cut.m4a");
    }
    if (testing::mp3EncoderAvailable()) {
        // Cut inside its first frame's header.
        ASSERT_TRUE(writeTones(home.file("cut.mp3"), SoundKind::Mp3, 44100, 1, {440}, 1.0));
        std::filesystem::resize_file(home.file("cut.mp3"), 3);
        names.push_back("cut.mp3");
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RecordingOwner owner;
        AudioPlayer* player = start(owner, name);
        ASSERT_TRUE(pumpEngineUntil([&] { return !owner.events.empty(); }, 30));
        EXPECT_EQ(owner.events.front(), AudioEvent::Error);
        EXPECT_EQ(player->cache()->state(), AudioCacheState::Failed);
        EXPECT_EQ(player->source(), AudioPlayer::kNoSource);
        AudioEngine::destroyPlayer(player);
    }
}

} // namespace
} // namespace tolvan::audio
