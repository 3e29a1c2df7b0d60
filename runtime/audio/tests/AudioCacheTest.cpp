// Decoding and the cache through the engine, on OpenAL's silent back end.
#include "runtime/audio/AudioCache.h"
#include "runtime/audio/AudioEngine.h"
#include "runtime/audio/AudioPlayer.h"
#include "support/SoundFixtures.h"
#include "tools/testing/TempHome.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tolvan::audio {
namespace {

using testing::RecordingOwner;
using testing::SoundKind;
using testing::writeTones;

class AudioCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        AudioEngine::setRoots({home.path()});
        ASSERT_EQ(AudioEngine::lazyInit(), 1);
    }
    void TearDown() override { AudioEngine::end(); }

    // Loads through a player and runs updates until its element heard the result.
    AudioCache* load(RecordingOwner& owner, AudioPlayer*& player, const std::string& path)
    {
        player = AudioEngine::createPlayer(&owner);
        player->setFilePath(path);
        testing::pumpEngineUntil([&] { return !owner.events.empty(); }, 30);
        return player->cache();
    }

    tolvan::test::TempHome home;
};

TEST_F(AudioCacheTest, DecodesEachFormatWholeOrStreamed)
{
    struct Case {
        const char* name;
        SoundKind kind;
        int rate;
        int channels;
        double seconds;
        bool streamed;
        int format;
    };
    const Case cases[] = {
        {"mono.wav", SoundKind::Wav, 44100, 1, 0.5, false, AL_FORMAT_MONO16},
        {"stereo.flac", SoundKind::Flac, 22050, 2, 0.5, false, AL_FORMAT_STEREO16},
        {"mono.ogg", SoundKind::Ogg, 44100, 1, 0.5, false, AL_FORMAT_MONO16},
        // Shorter than one 0.3 s chunk: read in one go.
        {"blip.wav", SoundKind::Wav, 44100, 1, 0.05, false, AL_FORMAT_MONO16},
        // 6.5 s of stereo is above 1 MiB of PCM.
        {"long.wav", SoundKind::Wav, 44100, 2, 6.5, true, AL_FORMAT_STEREO16},
        // Beyond libsndfile: AAC through GStreamer, whole and streamed.
        {"mono.m4a", SoundKind::M4a, 44100, 1, 0.5, false, AL_FORMAT_MONO16},
        {"long.m4a", SoundKind::M4a, 48000, 2, 6.5, true, AL_FORMAT_STEREO16},
        // VBR MP3 without a Xing header, noise first: its length is known only at its end.
        {"short.mp3", SoundKind::Mp3, 44100, 1, 2.4, false, AL_FORMAT_MONO16},
        {"long.mp3", SoundKind::Mp3, 44100, 2, 8.0, true, AL_FORMAT_STEREO16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == SoundKind::M4a && !testing::aacEncoderAvailable()) {
            ADD_FAILURE() << "GStreamer has no AAC encoder (gstreamer1.0-libav)";
            continue;
        }
        // AAC pads its first and last frames of 1,024 samples, MP3 its of 1,152.
        const double slack = c.kind == SoundKind::M4a ? 2048.0 / c.rate : c.kind == SoundKind::Mp3 ? 2400.0 / c.rate : 0.01;
        std::vector<double> segments {440};
        if (c.kind == SoundKind::Mp3)
            segments = {testing::kNoise, 440, 440, 440, 440, 440, 440, 440};
        ASSERT_TRUE(writeTones(home.file(c.name), c.kind, c.rate, c.channels, segments, c.seconds / segments.size()));
        RecordingOwner owner;
        AudioPlayer* player = nullptr;
        AudioCache* cache = load(owner, player, home.file(c.name));
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(owner.events, std::vector<AudioEvent>{AudioEvent::Canplay});
        EXPECT_EQ(cache->state(), AudioCacheState::Ready);
        EXPECT_EQ(cache->format(), c.format);
        EXPECT_EQ(cache->sampleRate(), c.rate);
        // A streamed sound of unknown length learns it once counted to its end, after "onCanplay".
        testing::pumpEngineUntil([&] { return std::abs(cache->duration() - c.seconds) < slack; }, 10);
        EXPECT_NEAR(cache->duration(), c.seconds, slack);
        EXPECT_EQ(cache->streamed(), c.streamed);
        if (c.streamed) {
            const unsigned block = static_cast<unsigned>(c.rate / 10);
            EXPECT_EQ(cache->queBufferFrames(), block);
            EXPECT_EQ(cache->queBufferBytes(), static_cast<int>(block) * 4);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(cache->queBuffer(i).size(), block * 2);
        } else {
            EXPECT_TRUE(alIsBuffer(cache->alBufferId()));
            EXPECT_NEAR(cache->pcmDataSize(), c.seconds * c.rate * 2 * c.channels, slack * c.rate * 2 * c.channels);
        }
        AudioEngine::destroyPlayer(player);
    }
}

TEST_F(AudioCacheTest, WholeBufferLimitIsOneMebibyte)
{
    // 262,144 stereo frames are exactly 0x100000 bytes; one frame more is streamed.
    for (int extra : {0, 1}) {
        std::string path = home.file("edge" + std::to_string(extra) + ".wav");
        ASSERT_TRUE(writeTones(path, SoundKind::Wav, 44100, 2, {440}, (262144.0 + extra) / 44100));
        RecordingOwner owner;
        AudioPlayer* player = nullptr;
        AudioCache* cache = load(owner, player, path);
        EXPECT_EQ(cache->streamed(), extra == 1) << extra;
        AudioEngine::destroyPlayer(player);
    }
}

TEST_F(AudioCacheTest, BadFilesFailWithAnError)
{
    ASSERT_TRUE(writeTones(home.file("surround.wav"), SoundKind::Wav, 44100, 3, {440}, 0.2));
    std::ofstream(home.file("garbage.ogg")) << "this is not a sound file";
    std::filesystem::create_directories(home.file("inner"));
    ASSERT_TRUE(writeTones(home.file("../outside.wav"), SoundKind::Wav, 44100, 1, {440}, 0.2));
    const std::string paths[] = {
        home.file("missing.wav"),
        home.file("surround.wav"),
        home.file("garbage.ogg"),
        // Real files, but outside the game's folders.
        home.file("inner/../../outside.wav"),
        "/etc/passwd",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        RecordingOwner owner;
        AudioPlayer* player = nullptr;
        AudioCache* cache = load(owner, player, path);
        EXPECT_EQ(owner.events, std::vector<AudioEvent>{AudioEvent::Error});
        EXPECT_EQ(cache->state(), AudioCacheState::Failed);
        AudioEngine::destroyPlayer(player);
    }
    std::filesystem::remove(home.file("../outside.wav"));
}

TEST_F(AudioCacheTest, FileShorterThanItsHeaderDecodesWhatIsThere)
{
    std::string path = home.file("cut.wav");
    ASSERT_TRUE(writeTones(path, SoundKind::Wav, 44100, 1, {440}, 1.0));
    // Cut off half of the data: the header still claims one second.
    std::filesystem::resize_file(path, 44 + 44100);
    RecordingOwner owner;
    AudioPlayer* player = nullptr;
    AudioCache* cache = load(owner, player, path);
    EXPECT_EQ(cache->state(), AudioCacheState::Ready);
    EXPECT_NEAR(cache->duration(), 0.5, 0.01);
    EXPECT_EQ(cache->pcmDataSize(), 44100);
    AudioEngine::destroyPlayer(player);
}

TEST_F(AudioCacheTest, SharedPathDecodesOnceAndReachesEveryElement)
{
    std::string path = home.file("shared.wav");
    ASSERT_TRUE(writeTones(path, SoundKind::Wav, 44100, 1, {440}, 0.3));
    RecordingOwner first, second, gone;
    AudioPlayer* a = AudioEngine::createPlayer(&first);
    AudioPlayer* b = AudioEngine::createPlayer(&second);
    AudioPlayer* c = AudioEngine::createPlayer(&gone);
    a->setFilePath(path);
    b->setFilePath(path);
    c->setFilePath(path);
    EXPECT_EQ(a->cache(), b->cache());
    // A player destroyed while it waits is never called back.
    AudioEngine::destroyPlayer(c);
    AudioEngine::update(0);
    EXPECT_TRUE(first.events.empty());
    EXPECT_EQ(second.events, std::vector<AudioEvent>{AudioEvent::Canplay});
    AudioEngine::update(0);
    EXPECT_EQ(first.events, std::vector<AudioEvent>{AudioEvent::Canplay});
    EXPECT_TRUE(gone.events.empty());
    AudioEngine::destroyPlayer(a);
    AudioEngine::destroyPlayer(b);
}

TEST_F(AudioCacheTest, EndWithQueuedDecodeAndHeldPlayers)
{
    std::string path = home.file("queued.wav");
    ASSERT_TRUE(writeTones(path, SoundKind::Wav, 44100, 1, {440}, 0.3));
    RecordingOwner owner;
    AudioPlayer* player = AudioEngine::createPlayer(&owner);
    player->setFilePath(path);
    AudioEngine::playAudio(player);
    // The decode task never ran; the end must neither wait for it nor leave it behind.
    AudioEngine::end();
    EXPECT_FALSE(AudioEngine::exists());
    EXPECT_EQ(player->cache(), nullptr);
    AudioEngine::playAudio(player);
    AudioEngine::destroyPlayer(player);
    EXPECT_TRUE(owner.events.empty());
    EXPECT_EQ(AudioEngine::lazyInit(), 1);
}

} // namespace
} // namespace tolvan::audio
