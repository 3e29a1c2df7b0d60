// The context's media system starts the audio engine with the first sound, not with the
// context, and ends it with the context.
#include "runtime/audio/AudioEngine.h"
#include "runtime/audio/AudioPlayer.h"
#include "runtime/audio/MediaSystem.h"
#include "support/SoundFixtures.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tolvan::audio {
namespace {

using testing::RecordingOwner;

class MediaSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        AudioEngine::setRoots({home.path()});
    }
    void TearDown() override
    {
        AudioEngine::end();
        AudioEngine::setStartOnDemand(false);
    }

    tolvan::test::TempHome home;
    RecordingOwner owner;
};

TEST_F(MediaSystemTest, EngineStartsWithTheFirstPlayerKeepsAnEarlierPauseAndEndsWithTheContext)
{
    auto media = std::make_unique<MediaSystem>(nullptr);
    ASSERT_TRUE(media->init());
    EXPECT_FALSE(AudioEngine::exists()) << "a context that plays nothing opens no audio device";
    media->update(0.016f);
    media->pause();
    EXPECT_TRUE(AudioEngine::held());

    AudioPlayer* player = AudioEngine::createPlayer(&owner);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(AudioEngine::exists());
    EXPECT_TRUE(AudioEngine::held()) << "the pause asked for before the engine started still holds";
    media->resume();
    EXPECT_FALSE(AudioEngine::held());
    AudioEngine::destroyPlayer(player);

    media.reset();
    EXPECT_FALSE(AudioEngine::exists());
    EXPECT_EQ(AudioEngine::createPlayer(&owner), nullptr) << "no engine starts again once the context is gone";
    EXPECT_FALSE(AudioEngine::exists());
}

TEST_F(MediaSystemTest, PreloadStartsTheEngineToo)
{
    MediaSystem media(nullptr);
    ASSERT_TRUE(media.init());
    EXPECT_NE(AudioEngine::preload(home.file("missing.wav"), nullptr), nullptr);
    EXPECT_TRUE(AudioEngine::exists());
}

TEST_F(MediaSystemTest, AnEngineThatRanBeforeTheContextOutlivesIt)
{
    ASSERT_EQ(AudioEngine::lazyInit(), 1);
    {
        MediaSystem media(nullptr);
        ASSERT_TRUE(media.init());
    }
    EXPECT_TRUE(AudioEngine::exists());
}

} // namespace
} // namespace tolvan::audio
