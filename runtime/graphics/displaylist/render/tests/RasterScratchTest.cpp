// The memory pictures are drawn in: each picture finds it cleared, whatever the last one drew,
// and it is given back once no picture has needed much of it for a while, so that one large
// picture, or a small one now and then after it, holds no large memory for good.

#include "runtime/graphics/displaylist/render/RasterScratch.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tolvan;

TEST(RasterScratchTest, EachPictureFindsItClearedAndUnneededMemoryIsGivenBack)
{
    constexpr size_t kLarge = 1 << 20;
    constexpr int32_t kFrames = 2 * RasterScratch::kIdleFrames;
    struct Case {
        const char* what;
        size_t later; // bytes taken every `every` frames after a first large picture
        int32_t every;
        bool kept;
    };
    const Case cases[] = {
        {"no picture after the first", 0, 0, false},
        {"as large a picture now and then", kLarge, RasterScratch::kIdleFrames / 2, true},
        {"a small picture every few frames", 4096, 10, false},
    };
    for (const Case& c : cases) {
        RasterScratch scratch;
        uint8_t* first = scratch.take(kLarge);
        ASSERT_NE(first, nullptr) << c.what;
        std::fill(first, first + kLarge, uint8_t(0xAB));
        for (int32_t frame = 1; frame <= kFrames; ++frame) {
            scratch.frameBegan();
            if (c.every > 0 && frame % c.every == 0) {
                const uint8_t* bytes = scratch.take(c.later);
                ASSERT_NE(bytes, nullptr) << c.what;
                ASSERT_TRUE(std::all_of(bytes, bytes + c.later, [](uint8_t b) { return b == 0; })) << c.what;
            }
        }
        EXPECT_EQ(scratch.held() >= kLarge, c.kept) << c.what;
    }
}
