// Text nodes drawn from glyph quads on real GL, read back and held against the same nodes
// drawn as whole-text pictures: the two may differ only where anti-aliased edges round
// differently. Also which nodes keep the picture.

#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"
#include "runtime/graphics/displaylist/render/DisplayListTraversal.h"
#include "runtime/graphics/displaylist/render/GlyphRun.h"
#include "runtime/graphics/displaylist/render/NodeRasterizer.h"
#include "runtime/graphics/displaylist/render/NodeTexture.h"
#include "runtime/graphics/displaylist/render/tests/support/RendererFixture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>

using namespace tolvan;

namespace {

// A screen that holds the largest text whole: no picture is larger than what the screen shows.
constexpr int kSize = 400;
const tolvan::test::ImageTable kNoImages;

// Node properties travel as 32-bit words, so a float is passed by its bits: converting 2.0f to an
// integer would give 2, which read back as a float is almost zero.
uint32_t floatWord(float value) { return std::bit_cast<uint32_t>(value); }

class GlyphTextTest : public tolvan::test::RendererFixture {
protected:
    GlyphTextTest() : RendererFixture(kSize, kNoImages, 0) {}
    void SetUp() override
    {
        RendererFixture::SetUp();
        // Layout measures and cuts with the same rasterizer that draws. The lambdas read the
        // member at each call, so they work only until TearDown resets it.
        list->textMeasure.measureWidth = [this](const std::string& text, const std::string& family, bool bold,
                                                bool italic, float size) {
            return rasterizer->measure(text, family, bold, italic, size);
        };
        list->textMeasure.cutWithWidth = [this](const std::string& text, const std::string& family, bool bold,
                                                bool italic, float width, float size) {
            return rasterizer->cut(text, family, bold, italic, width, size);
        };
    }
    void TearDown() override
    {
        rasterizer.reset(); // its atlas pages go while the context is current
        RendererFixture::TearDown();
    }

public:
    // Public because the scene lambdas of the tests call it through a GlyphTextTest reference,
    // which protected access would not allow from a derived test class.
    TextFieldNode& text(float x, float y, float size, uint32_t colour, const std::string& value)
    {
        // Type 7 must be the text node for this cast to hold, as type 0 must be the container for
        // `root`.
        auto& node = static_cast<TextFieldNode&>(*list->createNode(7, nullptr));
        node.setX(x);
        node.setY(y);
        node.setWordProperty(TextFieldNode::FontSize, floatWord(size));
        node.setWordProperty(TextFieldNode::TextColour, colour);
        node.setText(value);
        root.addChildAt(node, int(root.children.size()));
        return node;
    }

protected:
    std::vector<uint8_t> draw()
    {
        rasterizer->beginFrame();
        renderer->beginFrame();
        renderer->clear();
        DisplayListTraversal walk(*renderer, *list);
        walk.setRasterizer(rasterizer.get());
        walk.renderDisplayList(root, {});
        renderer->endFrame();
        // The pixels are read straight from GL with no flip of the rows. The tests only compare
        // equal indices or count pixels, so the row order does not matter to them.
        std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // The scene drawn from glyphs, then as pictures by a rasterizer without glyph quads.
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> drawBothWays()
    {
        const std::vector<uint8_t> glyphs = draw();
        for (DisplayNode* child : root.children) {
            auto& node = static_cast<TextFieldNode&>(*child);
            // Without this check a node that fell back to a picture in the first frame would be
            // compared with another picture, and the test would pass without any glyph quad drawn.
            // The cast above it requires that the root holds text nodes only.
            EXPECT_TRUE(dynamic_cast<GlyphRun*>(node.cachedDrawing.get())) << node.text;
            // The mark makes the next frame rebuild the drawing; otherwise the cached glyph run
            // could be drawn again.
            node.displayDirty = 1;
        }
        rasterizer->setGlyphQuads(false);
        const std::vector<uint8_t> pictures = draw();
        // Glyph quads are switched back on so that the next case starts from them.
        rasterizer->setGlyphQuads(true);
        return {glyphs, pictures};
    }

    // Member initialisers run after the base constructor and before SetUp, so `list` must already
    // exist when the fixture is constructed.
    std::unique_ptr<NodeRasterizer> rasterizer = std::make_unique<NodeRasterizer>(list->customFonts());
    ContainerNode& root = static_cast<ContainerNode&>(*list->createNode(0, nullptr));
};

struct Difference {
    int inked = 0; // pixels with any alpha in either image
    int off = 0;   // of those, pixels with a channel more than 32 apart
};

// Both buffers must have the same size, since `b` is indexed by the length of `a`. Pixels
// transparent in both are left out, so that a large empty screen cannot hide a bad text in the
// percentage.
Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    Difference d;
    for (size_t i = 0; i < a.size(); i += 4) {
        if (a[i + 3] == 0 && b[i + 3] == 0)
            continue;
        ++d.inked;
        for (size_t c = 0; c < 4; ++c) {
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 32) {
                ++d.off;
                // A pixel counts once however many of its channels differ, which keeps `off` no
                // larger than `inked`.
                break;
            }
        }
    }
    return d;
}

TEST_F(GlyphTextTest, GlyphQuadsMatchTheWholeTextPicture)
{
    struct Case {
        const char* name;
        std::function<void(GlyphTextTest&)> scene;
        bool colourful = false; // black text that must show coloured pixels
    };
    const Case cases[] = {
        {"plain white", [](GlyphTextTest& t) { t.text(4, 4, 20, 0xffffff, "Score 12345"); }},
        {"colour at a fractional place", [](GlyphTextTest& t) { t.text(3.3f, 40.6f, 17, 0x33cc99, "Wavy, jagged!"); }},
        {"bold italic",
         [](GlyphTextTest& t) {
             auto& node = t.text(2, 70, 22, 0xff4020, "Bold italic");
             node.setWordProperty(TextFieldNode::Bold, 1);
             node.setWordProperty(TextFieldNode::Italic, 1);
         }},
        {"second line centred",
         [](GlyphTextTest& t) {
             auto& node = t.text(0, 10, 16, 0x2040ff, "First line\nand a second");
             node.setWordProperty(TextFieldNode::Multiline, 1);
             node.setWordProperty(TextFieldNode::FieldWidth, floatWord(150));
             node.setWordProperty(TextFieldNode::HorizontalAlign, 2);
         }},
        {"two colours in a flow",
         [](GlyphTextTest& t) {
             auto& node = t.text(5, 100, 18, 0xffffff, "");
             TextElementSource red, plain;
             red.text = "red ";
             red.hasStyle = true;
             red.textColour = 0xff0000;
             plain.text = "plain";
             node.setTextFlow({red, plain});
         }},
        {"CJK fallback", [](GlyphTextTest& t) { t.text(4, 20, 24, 0xffee00, "中文字符ok"); }},
        {"colour emoji keeps its colours", [](GlyphTextTest& t) { t.text(4, 60, 28, 0x000000, "a\U0001F600b\U0001F34E"); }, true},
        {"scaled and turned",
         [](GlyphTextTest& t) {
             auto& node = t.text(30, 20, 15, 0xff00ff, "Turned 42");
             node.setScaleX(1.7f);
             node.setScaleY(1.3f);
             node.setRotation(25);
         }},
    };
    for (const Case& c : cases) {
        // The loop walks a copy because removeChild changes the list of children.
        for (DisplayNode* child : std::vector<DisplayNode*>(root.children))
            root.removeChild(*child);
        c.scene(*this);
        const auto [glyphs, pictures] = drawBothWays();
        const Difference d = compare(glyphs, pictures);
        // The ink minimum rejects a scene that drew nothing, which would otherwise match
        // perfectly. The next check allows 3% of the inked pixels to be off: 30 of 1000.
        EXPECT_GT(d.inked, 100) << c.name;
        EXPECT_LE(d.off * 100, d.inked * 3) << c.name << ": " << d.off << " of " << d.inked << " pixels off";
        if (c.colourful) {
            int coloured = 0;
            // Black glyphs have red and green both 0 at any coverage, so a gap above 64 between
            // the two can only come from the emoji's own colours.
            for (size_t i = 0; i < glyphs.size(); i += 4)
                coloured += std::abs(int(glyphs[i]) - int(glyphs[i + 1])) > 64;
            EXPECT_GT(coloured, 50) << c.name;
        }
    }
}

TEST_F(GlyphTextTest, WhatGlyphQuadsCannotDrawKeepsTheWholePicture)
{
    struct Case {
        const char* name;
        float size;
        int32_t property; // set to `value`, -1 for none
        uint32_t value;
    };
    // Each case has one trait that glyph quads do not cover. The last sets no property: at size
    // 200 the letters are taller than the 128 pixels that a TextureAtlas slot allows.
    const Case cases[] = {
        {"outline", 16, TextFieldNode::StrokeWidth, floatWord(2)},
        {"border", 16, TextFieldNode::Border, 1},
        {"background", 16, TextFieldNode::Background, 1},
        {"glyphs taller than an atlas slot", 200, -1, 0},
    };
    for (const Case& c : cases) {
        for (DisplayNode* child : std::vector<DisplayNode*>(root.children))
            root.removeChild(*child);
        auto& node = text(2, 2, c.size, 0x00ff00, "Hm");
        if (c.property >= 0)
            node.setWordProperty(c.property, c.value);
        const std::vector<uint8_t> drawn = draw();
        // The type of the cached drawing tells which way the node was drawn: NodeTexture for a
        // whole picture, GlyphRun for quads.
        const auto* picture = dynamic_cast<const NodeTexture*>(node.cachedDrawing.get());
        ASSERT_TRUE(picture) << c.name;
        EXPECT_TRUE(picture->valid) << c.name;
        int green = 0;
        // Only nearly pure green counts, the text's own colour, so the glyphs themselves must show
        // and not merely some outline or fill of another colour.
        for (size_t i = 0; i < drawn.size(); i += 4)
            green += drawn[i + 1] > 200 && drawn[i] < 60 && drawn[i + 2] < 60;
        EXPECT_GT(green, 20) << c.name;
        // Another frame draws the kept picture without laying the text out again.
        draw();
        EXPECT_EQ(node.cachedDrawing.get(), picture) << c.name;
    }
}

TEST_F(GlyphTextTest, TextThatStopsChangingBecomesOnePictureAndChangingAgainBringsGlyphsBack)
{
    auto& node = text(6, 30, 20, 0xff8000, "Score 1");
    const std::vector<uint8_t> first = draw();
    ASSERT_TRUE(dynamic_cast<GlyphRun*>(node.cachedDrawing.get()));
    std::vector<uint8_t> last;
    // The first draw above is not counted, so the picture must be in place after
    // kFramesBeforePicture further frames with the text unchanged. `last` ends up holding the
    // final one.
    for (int frame = 1; frame <= NodeRasterizer::kFramesBeforePicture; ++frame)
        last = draw();
    ASSERT_TRUE(dynamic_cast<NodeTexture*>(node.cachedDrawing.get()));
    // The change from glyphs to picture must not be visible, so the first and last frames are held
    // to the same 3% limit as above.
    const Difference d = compare(first, last);
    EXPECT_LE(d.off * 100, d.inked * 3) << d.off << " of " << d.inked << " pixels off";
    // A single change of text is enough to leave the picture: the very next frame must use glyphs
    // again.
    node.setText("Score 2");
    draw();
    EXPECT_TRUE(dynamic_cast<GlyphRun*>(node.cachedDrawing.get()));
}

} // namespace
