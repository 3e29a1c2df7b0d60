// Canvas scenes and text drawn through the script world (a real JavaScriptCore context with the
// canvas classes and the bootstrap's canvas glue, offscreen canvases read back with
// getImageData) against what headless Chromium made of the same scripts once:
// data/canvas-scenes/make-reference.sh (scene PNGs) and make-text-expected.sh (text numbers).

#include "runtime/graphics/canvas2d/tests/support/CanvasScriptTest.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace tolvan;

namespace {

const std::string kScenes = std::string(TOLVAN_TEST_DATA_DIR) + "/canvas-scenes/";
constexpr int kSize = 64;

class CanvasChromiumTest : public tolvan::test::CanvasScriptTest {
protected:
    void SetUp() override
    {
        CanvasScriptTest::SetUp();
        if (!HasFatalFailure())
            loadCanvasGlue();
    }
};

// ---------------------------------------------------------------------------------------------
// Scenes: at most 2% of the pixels more than 32 levels off in a channel (anti-aliased edges
// differ a little; a scene of text may name a larger share), and every probe pixel the scene
// names within 3 levels.

class CanvasSceneTest : public CanvasChromiumTest, public ::testing::WithParamInterface<const char*> {};

std::vector<int> numbers(const std::string& text)
{
    std::vector<int> values;
    std::istringstream stream(text);
    for (std::string each; std::getline(stream, each, ',');)
        values.push_back(std::atoi(each.c_str()));
    return values;
}

TEST_P(CanvasSceneTest, MatchesTheChromiumReference)
{
    const std::string scene = GetParam();
    load(readText(kScenes + scene + ".js"));
    const std::vector<int> ours = numbers(load(R"(
        var canvas = makeCanvas(64, 64);
        drawScene(canvas.getContext('2d'), makeCanvas);
        Array.prototype.join.call(canvas.getContext('2d').getImageData(0, 0, 64, 64).data))"));
    ASSERT_EQ(ours.size(), size_t(kSize) * kSize * 4);
    const std::vector<int> probes = numbers(load("String(drawScene.probes)"));
    ASSERT_FALSE(probes.empty());

    int width = 0, height = 0, channels = 0;
    uint8_t* reference = stbi_load((kScenes + scene + ".png").c_str(), &width, &height, &channels, 4);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(width, kSize);
    ASSERT_EQ(height, kSize);
    // Channel c of pixel (x, y), y = 0 at the top: how far ours is from Chromium's.
    auto difference = [&](int x, int y, int c) {
        const size_t i = (size_t(y) * kSize + size_t(x)) * 4 + size_t(c);
        return std::abs(ours[i] - int(reference[i]));
    };
    int different = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            for (int c = 0; c < 4; ++c) {
                if (difference(x, y, c) > 32) {
                    ++different;
                    break;
                }
            }
        }
    }
    for (size_t p = 0; p + 1 < probes.size(); p += 2) {
        const int x = probes[p], y = probes[p + 1];
        const size_t i = (size_t(y) * kSize + size_t(x)) * 4;
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(difference(x, y, c), 3) << "probe (" << x << ", " << y << ") channel " << c << ": ours "
                                              << ours[i + size_t(c)] << ", Chromium " << int(reference[i + size_t(c)]);
    }
    stbi_image_free(reference);
    // A scene of glyphs allows more: outlines are anti-aliased differently; its probes hold.
    const double allowed = std::atof(load("String(drawScene.differentShare || 0.02)").c_str());
    EXPECT_LE(different, int(kSize * kSize * allowed)) << different << " of " << kSize * kSize << " pixels differ";
}

std::string sceneName(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    std::erase(name, '-');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, CanvasSceneTest,
                         ::testing::Values("fills", "strokes", "arcs-curves", "gradients", "clips", "transforms",
                                           "alpha", "draw-canvas", "circles-boxes", "clear-in-clip", "put-image-data",
                                           "line-widths", "draw-image-edges", "self-draw", "text-whitespace"),
                         sceneName);

// ---------------------------------------------------------------------------------------------
// Text: measureText within 2 pixels of Chromium's widths (the generic families and ASCII
// whitespace included), the ink of each alignment and baseline within 3 pixels of Chromium's,
// and an emoji in colour in a named and in the default family.

TEST_F(CanvasChromiumTest, TextMeasuresAndLandsWhereChromiumPutsIt)
{
    load(readText(kScenes + "text.js"));
    load("var expected = " + readText(kScenes + "text-chromium.json") + "; var ours = measureText(makeCanvas);");
    EXPECT_EQ(load(R"(
        var wrong = [];
        expected.widths.forEach(function (theirs, i) {
            var width = ours.widths[i].width;
            if (!(Math.abs(width - theirs.width) <= 2))
                wrong.push(theirs.font + ' "' + theirs.text + '": ' + width + ', Chromium ' + theirs.width);
        });
        wrong.join('\n'))"),
              "");
    EXPECT_EQ(load(R"(
        var wrong = [];
        expected.ink.forEach(function (theirs, i) {
            var box = ours.ink[i].box, want = theirs.box;
            var off = !box || ['left', 'top', 'right', 'bottom'].some(function (side) {
                return Math.abs(box[side] - want[side]) > 3;
            });
            if (off)
                wrong.push(theirs.align + '/' + theirs.baseline + ' line width ' + theirs.lineWidth + ': ' +
                           JSON.stringify(box) + ', Chromium ' +
                           JSON.stringify(want));
        });
        wrong.join('\n'))"),
              "");
    // Chromium colours about 780 pixels of the 32-pixel face; a black glyph colours none. The
    // default sans-serif face has a plain outline of it, which must not win.
    EXPECT_GE(std::atoi(load("ours.emojiColourPixels").c_str()), 400);
    EXPECT_GE(std::atoi(load("ours.emojiColourPixelsSans").c_str()), 400);
}

} // namespace
