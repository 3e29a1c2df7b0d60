// The system text rasterizer on the machine's real fonts: Liberation Sans widths against its
// advance table, the face cache, cutting, fallback to CJK and colour emoji faces, and bitmaps.

#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/SystemFontFallback.h"
#include "runtime/graphics/text/TextLayout.h"
#include "runtime/graphics/text/TextRasterizer.h"
#include "runtime/graphics/text/TextRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tolvan;

namespace {

// Liberation Sans advances in font units of its 2048-unit em (metric-compatible with the
// common sans faces): digits 1139, "i" 455 regular and 569 bold.
constexpr float kEm = 2048.0f;

TextRenderer liberationSans()
{
    TextRenderer renderer;
    renderer.setFontPath("Liberation Sans");
    return renderer;
}

int64_t countInk(const TextBitmap& bitmap)
{
    int64_t inked = 0;
    for (size_t i = 3; i < bitmap.rgba.size(); i += 4)
        inked += bitmap.rgba[i] != 0;
    return inked;
}

TEST(TextRendererTest, MeasuresLiberationSansFromItsAdvances)
{
    struct Case {
        const char* text;
        float size;
        bool bold;
        float units; // advance sum in font units
    };
    const Case cases[] = {
        {"0123456789", 16, false, 10 * 1139},
        {"0123456789", 32, false, 10 * 1139},
        {"iiii", 20, false, 4 * 455},
        {"iiii", 20, true, 4 * 569}, // the family's bold face, not the regular one emboldened
        {"", 20, false, 0},
    };
    const TextRenderer renderer = liberationSans();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.size));
        EXPECT_NEAR(renderer.measureText(c.text, c.bold, false, c.size), c.units / kEm * c.size, 0.05f);
    }
    // Italic is a shear of the upright outlines: the advances do not change.
    EXPECT_FLOAT_EQ(renderer.measureText("iiii", false, true, 20), renderer.measureText("iiii", false, false, 20));
    EXPECT_FALSE(renderer.face(20, 0, true, false)->emboldened());
}

TEST(TextRendererTest, CachesOneFacePerSizeAndStyle)
{
    FontCache::shared().release();
    const TextRenderer renderer = liberationSans();
    renderer.measureText("abc", false, false, 12);
    renderer.measureText("abc", false, false, 12);
    EXPECT_EQ(FontCache::shared().size(), 1u);
    renderer.measureText("abc", true, false, 12);
    EXPECT_EQ(FontCache::shared().size(), 2u);
    EXPECT_EQ(renderer.face(12, 0, false, false), renderer.face(12, 0, false, false));
}

TEST(TextRendererTest, CutsAtTheLongestFittingCodePointPrefix)
{
    const TextRenderer renderer = liberationSans();
    const float digit = 1139 / kEm * 20;
    struct Case {
        const char* text;
        float width;
        int64_t bytes;
    };
    const Case cases[] = {
        {"0123456789", 100 * digit, -1},  // fits whole
        {"0123456789", 0, 0},             // nothing fits
        {"0123456789", 3.5f * digit, 3},  // three digits
        {"0123456789", 3 * digit, 3},     // exactly three digits
        {"0\xF0\x9F\x98\x80" "1", 1.5f * digit, 1}, // never inside the emoji's four bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(renderer.cutText(c.text, false, false, c.width, 20), c.bytes);
    }
    // A CJK text is cut on its three-byte characters.
    const float full = renderer.measureText("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", false, false, 20);
    EXPECT_EQ(renderer.cutText("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", false, false, full * 0.5f, 20), 3);
}

TEST(TextRendererTest, FallsBackPerCodePointToCjkAndEmojiFaces)
{
    FontCache::shared().release();
    const TextRenderer renderer = liberationSans();
    const auto face = renderer.face(24, 0, false, false);
    ASSERT_FALSE(face->covers(0x4E2D));

    const TextLayout mixed(face, "A\xE4\xB8\xAD" "B\xF0\x9F\x98\x80");
    ASSERT_EQ(mixed.glyphs().size(), 4u);
    std::vector<std::string> families;
    for (const PlacedGlyph& glyph : mixed.glyphs()) {
        EXPECT_NE(glyph.glyph, 0u) << "cluster " << glyph.cluster;
        families.push_back(mixed.runs()[glyph.run]->family());
    }
    EXPECT_EQ(families[0], "Liberation Sans");
    EXPECT_NE(families[1].find("CJK"), std::string::npos) << families[1];
    EXPECT_EQ(families[2], "Liberation Sans");
    EXPECT_NE(families[3].find("Emoji"), std::string::npos) << families[3];

    // A later text at the same size reuses the fallback faces found.
    const size_t found = SystemFontFallback::shared().cachedFaceCount();
    const TextLayout again(face, "\xF0\x9F\x98\x80\xE6\x96\x87");
    EXPECT_EQ(SystemFontFallback::shared().cachedFaceCount(), found);
    EXPECT_NE(again.glyphs()[0].glyph, 0u);
    EXPECT_NE(again.glyphs()[1].glyph, 0u);
}

TEST(TextRendererTest, RasterizesTheLineIntoOneBitmap)
{
    const TextRenderer renderer = liberationSans();
    const auto face = renderer.face(20, 0, false, false);
    const TextBitmap text = TextRasterizer::rasterize(face, "0123456789", 0xFF0000, false, 4096);
    EXPECT_EQ(text.width, int32_t(10 * 1139 / kEm * 20));
    EXPECT_EQ(text.height, int32_t(face->lineHeight()));
    ASSERT_GT(countInk(text), 100);
    // Pure red, premultiplied: where there is ink there is no green or blue.
    for (size_t i = 0; i < text.rgba.size(); i += 4) {
        EXPECT_EQ(text.rgba[i + 1], 0);
        EXPECT_LE(text.rgba[i], text.rgba[i + 3]);
    }

    // A colour emoji keeps its own colours.
    const TextBitmap emoji = TextRasterizer::rasterize(face, "\xF0\x9F\x98\x80", 0x000000, false, 4096);
    bool coloured = false;
    for (size_t i = 0; i < emoji.rgba.size(); i += 4)
        coloured |= emoji.rgba[i] > 100 && emoji.rgba[i + 3] > 200;
    EXPECT_TRUE(coloured);

    // An outline is wider and taller by its width, and inks less than the fill.
    const auto outlined = renderer.face(20, 4, false, false);
    const TextBitmap stroke = TextRasterizer::rasterize(outlined, "0123456789", 0x0000FF, true, 4096);
    EXPECT_EQ(stroke.width, int32_t(4 + std::floor(10 * 1139 / kEm * 20)));
    EXPECT_GT(countInk(stroke), 100);

    // Empty text, and a bitmap beyond the texture limit clamped to it.
    EXPECT_TRUE(TextRasterizer::rasterize(face, "", 0, false, 4096).empty());
    const TextBitmap clamped = TextRasterizer::rasterize(renderer.face(200, 0, false, false), "0123456789", 0, false, 64);
    EXPECT_EQ(clamped.width, 64);
    EXPECT_EQ(clamped.height, 64);
}

TEST(TextRendererTest, FontFilesAreNamedAndFoundByPostScriptName)
{
    const std::string file = liberationSans().face(20, 0, false, false)->file();
    EXPECT_EQ(FontFace::fontNameOfFile(file), "LiberationSans");
    EXPECT_EQ(FontFace::fontNameOfFile("/nonexistent/font.ttf"), "");
    EXPECT_EQ(FontFace::fontNameOfFile(TOLVAN_SOURCE_DIR "/CMakeLists.txt"), "");

    TextRenderer byName;
    byName.setFontPath("LiberationSans");
    EXPECT_EQ(FontFace::fontNameOfFile(byName.face(20, 0, false, false)->file()), "LiberationSans");
    EXPECT_FALSE(byName.face(20, 0, true, false)->emboldened());

    // A path is a file only when the canvas's resolver answers one; otherwise it is a name.
    TextRenderer byPath([&](const std::string& path) { return path == "fonts/sans.ttf" ? file : std::string(); });
    byPath.setFontPath("fonts/sans.ttf");
    EXPECT_TRUE(byPath.fontIsFile());
    EXPECT_EQ(byPath.fontName(), file);
    EXPECT_NEAR(byPath.measureText("0123456789", false, false, 16), 10 * 1139 / kEm * 16, 0.05f);
    byPath.setFontPath("/etc/passwd");
    EXPECT_FALSE(byPath.fontIsFile());
    EXPECT_EQ(byPath.fontName(), "/etc/passwd");
}

} // namespace
