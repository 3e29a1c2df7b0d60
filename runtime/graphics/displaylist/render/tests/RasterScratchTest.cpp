// The memory pictures are drawn in: each picture finds it cleared, whatever the last one drew;
// it is kept while large pictures keep coming, frame after frame or every few seconds, and
// given back when one frame alone needed it (a still scene), when none has for a while, or
// when only small pictures follow.

#include "runtime/graphics/displaylist/render/RasterScratch.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tolvan;

TEST(RasterScratchTest, KeptOnlyWhilePicturesKeepComingAndClearedForEach)
{
    constexpr size_t kLarge = 1 << 20;
    constexpr int32_t kIdle = RasterScratch::kIdleFrames;
    struct Case {
        const char* what;
        int32_t largeFrames; // frames 1 to this take kLarge bytes
        size_t later;        // then bytes taken every `every` frames, up to frame `lastTake`
        int32_t every, lastTake, frames;
        bool kept;
    };
    const Case cases[] = {
        {"one frame's pictures alone", 1, 0, 1, 0, 1, false},
        {"as large a picture every frame", 50, 0, 1, 0, 50, true},
        {"as large a picture every few seconds", 1, kLarge, kIdle / 2, 4 * kIdle, 4 * kIdle, true},
        {"none for a while after", 10, 0, 1, 0, 11 + kIdle, false},
        {"only small pictures after", 2, 4096, 10, 2 * kIdle, 2 * kIdle, false},
    };
    for (const Case& c : cases) {
        RasterScratch scratch;
        for (int32_t frame = 1; frame <= c.frames; ++frame) {
            const bool large = frame <= c.largeFrames;
            if (large || (frame <= c.lastTake && frame % c.every == 0)) {
                const size_t bytes = large ? kLarge : c.later;
                uint8_t* taken = scratch.take(bytes);
                ASSERT_NE(taken, nullptr) << c.what;
                ASSERT_TRUE(std::all_of(taken, taken + bytes, [](uint8_t b) { return b == 0; })) << c.what;
                std::fill(taken, taken + bytes, uint8_t(0xAB));
            }
            scratch.frameEnded();
        }
        EXPECT_EQ(scratch.held() >= kLarge, c.kept) << c.what;
    }
}
