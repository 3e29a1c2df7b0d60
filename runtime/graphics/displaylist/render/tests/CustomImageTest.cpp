// Compressed custom images: how their bytes split into mipmap levels, and what draws on
// headless GL from images with several levels, too few bytes, or no image at all.

#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/render/CustomImageStore.h"
#include "runtime/graphics/displaylist/render/tests/support/SceneFixture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace tolvan;
using tolvan::test::Rgba;

namespace {

// ETC1 packs each 4x4 block into 8 bytes, and a level smaller than a block still takes a whole
// one.
constexpr uint32_t kEtc1 = 0x8D64;

TEST(CustomImageStoreTest, LevelsTakeTheirBytesFromLevelZeroDown)
{
    struct Case {
        const char* name;
        uint32_t format;
        int32_t width, height, mipmaps;
        size_t bytes;
        bool fits;
        std::vector<size_t> sizes;
    };
    // Each level halves both sides, down to 1 at the least, and rounds up to whole blocks: ETC1
    // 8x4 is two blocks, 16 bytes, then 4x2, 2x1 and 1x1 take 8 each, 40 in all. PVRTC does not go
    // below 2x2 blocks, so its small levels still take 32. Of the refused cases, 8x8 with two
    // levels needs 32 + 8 = 40 bytes but has 32, and 4x4 halves only to 2x2 and 1x1, so a fourth
    // level is refused although 64 bytes would hold it.
    const Case cases[] = {
        {"one level of any format takes all", 0x1234, 5, 5, 1, 77, true, {77}},
        {"ETC1 8x4, 4 levels", kEtc1, 8, 4, 4, 40, true, {16, 8, 8, 8}},
        {"PVRTC 4 bpp keeps 2x2 blocks", 0x8C02, 8, 8, 4, 128, true, {32, 32, 32, 32}},
        {"PVRTC 2 bpp 16x8", 0x8C03, 16, 8, 2, 64, true, {32, 32}},
        {"DXT5 16 bytes a block", 0x83F3, 8, 8, 2, 80, true, {64, 16}},
        {"bytes for one level only", kEtc1, 8, 8, 2, 32, false, {}},
        {"more levels than halvings", kEtc1, 4, 4, 4, 64, false, {}},
        {"unknown format with levels", 0x1234, 4, 4, 2, 1024, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomImageStore::Image image{std::vector<uint8_t>(c.bytes), c.width, c.height, c.mipmaps, c.format};
        std::vector<size_t> sizes;
        EXPECT_EQ(CustomImageStore::levelSizes(image, sizes), c.fits);
        // Sizes are compared only on success; what a refusal leaves in the vector is not part of
        // the contract tested here.
        if (c.fits) {
            EXPECT_EQ(sizes, c.sizes);
        }
    }
}

TEST(CustomImageStoreTest, AddRefusesWhatCannotBeAnImageAndTakeGivesEachImageOnce)
{
    CustomImageStore store;
    const uint8_t bytes[8] = {};
    // Each refused call has one bad argument: no bytes, a null pointer, a zero width, a height of
    // 20000. The add after them passes 0 mipmaps, which is accepted and kept as one level.
    EXPECT_EQ(store.add(bytes, 0, 4, 4, 1, kEtc1), -1);
    EXPECT_EQ(store.add(nullptr, 8, 4, 4, 1, kEtc1), -1);
    EXPECT_EQ(store.add(bytes, 8, 0, 4, 1, kEtc1), -1);
    EXPECT_EQ(store.add(bytes, 8, 4, 20000, 1, kEtc1), -1);
    const int32_t id = store.add(bytes, 8, 4, 4, 0, kEtc1);
    ASSERT_GT(id, 0);
    auto image = store.take(id);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mipmaps, 1);
    EXPECT_FALSE(store.take(id));
}

// One ETC1 block of a single colour: 4-bit base colours, table 0, every pixel index 0 (+2).
std::vector<uint8_t> etc1Block(uint8_t r, uint8_t g, uint8_t b)
{
    // Multiplying by 0x11 puts the 4-bit value in both nibbles, because the two halves of a block
    // each have a base colour of their own: 15 gives 0xFF. The +2 then turns 0 into 2 while 255
    // stays clamped, so red reads back as (255, 2, 2).
    return {uint8_t(r * 0x11), uint8_t(g * 0x11), uint8_t(b * 0x11), 0, 0, 0, 0, 0};
}

bool near(const Rgba& a, const Rgba& b)
{
    for (size_t i = 0; i < 4; ++i) {
        if (std::abs(int(a[i]) - int(b[i])) > 4)
            return false;
    }
    return true;
}

const tolvan::test::ImageTable kNoImages;

class CustomImageTest : public tolvan::test::SceneFixture {
protected:
    CustomImageTest() : SceneFixture(8, kNoImages, 0) {}
    void SetUp() override
    {
        // The base set-up goes first because the extension query needs a current context. A skip
        // from here keeps the test body from running.
        SceneFixture::SetUp();
        if (!epoxy_has_gl_extension("GL_OES_compressed_ETC1_RGB8_texture"))
            GTEST_SKIP() << "no ETC1 textures on this GL";
    }
    int32_t add(const std::vector<uint8_t>& bytes, int32_t mipmaps)
    {
        // With 4x4 ETC1 every level is one 8-byte block, so three levels need 24 bytes.
        return renderer->addCustomImage(bytes.data(), bytes.size(), 4, 4, mipmaps, kEtc1);
    }
    // A bitmap data whose source is custom image `imageId`.
    int32_t source(int32_t imageId)
    {
        BitmapDataRecord* data = list->createBitmapData(nullptr);
        data->setSource(BitmapDataRecord::CustomImage, imageId);
        return int32_t(data->id);
    }
    // The whole 4 x 4 texture of `data` over (x, y, size, size).
    void drawData(int32_t data, float x, float y, float size)
    {
        // The source is the full texture whatever the size, so `size` chooses the level through
        // minification: 4 samples level 0, 2 samples level 1 and 1 samples level 2.
        QuadSource q;
        q.sw = q.sh = q.textureWidth = q.textureHeight = 4;
        q.dx = x, q.dy = y, q.dw = q.dh = size;
        renderer->appendQuad(q);
        renderer->writeQuads(data, BitmapDataRecord::CustomImage, 2);
    }
};

TEST_F(CustomImageTest, EveryMipmapLevelIsDefinedFromItsOwnBytes)
{
    // Red 4x4, green 2x2, blue 1x1: what is drawn shows which level was sampled.
    std::vector<uint8_t> levels = etc1Block(15, 0, 0);
    for (const auto& block : {etc1Block(0, 15, 0), etc1Block(0, 0, 15)})
        levels.insert(levels.end(), block.begin(), block.end());
    const int32_t data = source(add(levels, 3));
    renderer->beginFrame();
    renderer->clear();
    drawData(data, 0, 0, 4);
    drawData(data, 4, 0, 2);
    drawData(data, 6, 0, 1);
    renderer->endFrame();
    // Each probe lies in its own quad: x from 0 to 4, from 4 to 6, and the single pixel at 6.
    EXPECT_TRUE(near(at(1, 1), (Rgba{255, 2, 2, 255})));
    EXPECT_TRUE(near(at(5, 1), (Rgba{2, 255, 2, 255})));
    EXPECT_TRUE(near(at(6, 0), (Rgba{2, 2, 255, 255})));
    EXPECT_TRUE(list->bitmapData(data)->texture());
}

TEST_F(CustomImageTest, ShortMipmapDataAndUnknownIdsDrawNothingAndSaySo)
{
    // One block is 8 of the 24 bytes that three levels need. This is the first image added, hence
    // the id 1 in the log line expected below.
    const int32_t shortData = source(add(etc1Block(15, 0, 0), 3));
    const int32_t unknown = source(77);
    const int32_t single = source(add(etc1Block(0, 0, 15), 1));
    renderer->beginFrame();
    renderer->clear();
    // The two draws that must fail come before the good one, so that a quad they left uncounted
    // would shift what the last draw shows.
    drawData(shortData, 0, 0, 4);
    drawData(unknown, 4, 0, 4);
    drawData(single, 0, 4, 4);
    renderer->endFrame();
    EXPECT_EQ(at(1, 1), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(at(5, 1), (Rgba{0, 0, 0, 0}));
    EXPECT_TRUE(near(at(1, 5), (Rgba{2, 2, 255, 255}))) << "later draws keep their indices";
    EXPECT_FALSE(list->bitmapData(shortData)->texture());
    EXPECT_FALSE(list->bitmapData(unknown)->texture()) << "an unknown image caches nothing";
    const std::string log = logText();
    EXPECT_NE(log.find("ERROR:custom image 1 refused: 3 mipmap levels"), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING:deleteCustomImage cannot find pvr Image id = 77! "), std::string::npos) << log;
}

} // namespace
