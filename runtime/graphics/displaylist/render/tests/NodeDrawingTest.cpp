// Text, graphics, sprite and particle nodes drawn by the traversal on real GL: their
// textures are rasterised when dirty and replayed through the drawText, drawGraphics and quad
// commands, and read back as pixels.

#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/ParticleNode.h"
#include "runtime/graphics/displaylist/SpriteNode.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"
#include "runtime/graphics/displaylist/render/DisplayListTraversal.h"
#include "runtime/graphics/displaylist/render/NodeRasterizer.h"
#include "runtime/graphics/displaylist/render/NodeTexture.h"
#include "runtime/graphics/displaylist/render/tests/support/RendererFixture.h"

#include "runtime/graphics/gl/GLContextBase.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>

using namespace tolvan;
using tolvan::test::Rgba;

namespace {

constexpr int kSize = 32;
const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};
const tolvan::test::ImageTable images = {{1, {1, {255, 0, 0, 255}}}};

class NodeDrawingTest : public tolvan::test::RendererFixture {
protected:
    explicit NodeDrawingTest(int size = kSize) : RendererFixture(size, images, 1) {}
    void SetUp() override
    {
        RendererFixture::SetUp();
        list->textMeasure.measureWidth = [this](const std::string& text, const std::string& family, bool bold, bool italic,
                                                float size) { return rasterizer.measure(text, family, bold, italic, size); };
        list->textMeasure.cutWithWidth = [this](const std::string& text, const std::string& family, bool bold, bool italic,
                                                float width, float size) { return rasterizer.cut(text, family, bold, italic, width, size); };
    }
    template <typename T>
    T& add(ContainerNode& parent, int32_t type, float x, float y)
    {
        auto& node = static_cast<T&>(*list->createNode(type, nullptr));
        node.setX(x);
        node.setY(y);
        parent.addChildAt(node, int(parent.children.size()));
        return node;
    }
    // One frame; without `rasterise` text and graphics keep whatever texture they have.
    void draw(DisplayNode& root, bool rasterise = true)
    {
        renderer->beginFrame();
        renderer->clear();
        DisplayListTraversal walk(*renderer, *list);
        if (rasterise)
            walk.setRasterizer(&rasterizer);
        walk.renderDisplayList(root, {});
        renderer->endFrame();
    }

    void TearDown() override
    {
        ownRasterizer.reset(); // its atlas pages go while the context is current
        RendererFixture::TearDown();
    }

    std::unique_ptr<NodeRasterizer> ownRasterizer = std::make_unique<NodeRasterizer>(list->customFonts());
    NodeRasterizer& rasterizer = *ownRasterizer;
    ContainerNode& root = static_cast<ContainerNode&>(*list->createNode(0, nullptr));
};

TEST_F(NodeDrawingTest, GraphicsFillAndStrokeLandWhereTheyWereDrawn)
{
    auto& fill = add<GraphicsNode>(root, 8, 4, 4);
    fill.beginFill(0xff0000, 1);
    fill.drawRect(0, 0, 8, 8);
    fill.endFill();
    auto& line = add<GraphicsNode>(root, 8, 0, 0);
    line.lineStyle(2, 0x0000ff, 1);
    line.moveTo(0, 20);
    line.lineTo(30, 20);
    draw(root);
    EXPECT_EQ(at(6, 6), kRed);
    EXPECT_EQ(at(11, 11), kRed);
    EXPECT_EQ(at(2, 2), kClear);
    EXPECT_EQ(at(13, 13), kClear);
    EXPECT_EQ(at(15, 20), kBlue);
    EXPECT_EQ(at(15, 19), kBlue);
    EXPECT_EQ(at(15, 23), kClear);
}

TEST_F(NodeDrawingTest, GradientRedrawnAfterADirtyMarkLooksTheSame)
{
    auto& shape = add<GraphicsNode>(root, 8, 0, 0);
    // Canonical gradient space (-1..1) scaled to the 16-pixel square.
    const float matrix[6] = {8, 0, 0, 8, 8, 8};
    shape.beginGradientFill(0, matrix, {{0, 0xFF0000FF}, {1, 0x0000FFFF}});
    shape.drawRect(0, 0, 16, 16);
    shape.endFill();
    draw(root);
    const std::vector<Rgba> first = pixels();
    EXPECT_GT(at(1, 8)[0], 200);
    EXPECT_GT(at(14, 8)[2], 200);
    shape.redraw = 1;
    draw(root);
    EXPECT_EQ(pixels(), first);
}

TEST_F(NodeDrawingTest, SpriteWhoseGraphicsBecomeEmptyStopsDrawingItsOldTexture)
{
    auto& sprite = add<SpriteNode>(root, 9, 2, 2);
    sprite.graphics->beginFill(0xff0000, 1);
    sprite.graphics->drawRect(0, 0, 6, 6);
    sprite.graphics->endFill();
    auto& child = add<GraphicsNode>(sprite, 8, 10, 0);
    child.beginFill(0x0000ff, 1);
    child.drawRect(0, 0, 4, 4);
    draw(root);
    EXPECT_EQ(at(4, 4), kRed);
    EXPECT_EQ(at(13, 3), kBlue);
    sprite.graphics->clearGraphics();
    draw(root);
    EXPECT_EQ(at(4, 4), kClear);
    EXPECT_EQ(at(13, 3), kBlue);
}

// A drawing ten screens wide is pictured only about where it shows (four screens of texels at
// most, no side past twice the screen's): at the canvas scale, so that each part of it lands
// sharp on its pixels wherever the node moves, a turn included; drawn small enough to show
// whole, all of it at fewer texels. A frame that shows what the picture holds makes no new one.
TEST_F(NodeDrawingTest, ADrawingLargerThanTheScreenIsPicturedOnlyWhereItShows)
{
    auto& shape = add<GraphicsNode>(root, 8, 0, 0);
    shape.beginFill(0xff0000, 1);
    shape.drawRect(0, 0, 320, 320);
    shape.beginFill(0x0000ff, 1);
    shape.drawRect(100, 100, 4, 4);
    shape.drawRect(250, 20, 4, 4);
    shape.endFill();
    struct Case {
        const char* what;
        float x, y, rotation, scale;
        bool blueAt11; // a blue square covers (10..14, 10..14); red at (20, 20) otherwise
    };
    const Case cases[] = {
        {"first square in view", -90, -90, 0, 1, true},
        {"second square in view", -240, -10, 0, 1, true},
        {"between the squares", -160, -200, 0, 1, false},
        {"first square again", -90, -90, 0, 1, true},
        {"turned a quarter", 114, -90, 90, 1, true},
        {"a tenth of its size", 0, 0, 0, 0.1f, false},
    };
    for (const Case& c : cases) {
        shape.setX(c.x);
        shape.setY(c.y);
        shape.setRotation(c.rotation);
        shape.setScaleX(c.scale);
        shape.setScaleY(c.scale);
        draw(root);
        EXPECT_EQ(at(11, 11), c.blueAt11 ? kBlue : kRed) << c.what;
        EXPECT_EQ(at(20, 20), kRed) << c.what;
        if (c.blueAt11) {
            EXPECT_EQ(at(9, 12), kRed) << c.what;
            EXPECT_EQ(at(14, 12), kRed) << c.what;
        }
        const auto* picture = dynamic_cast<const NodeTexture*>(shape.cachedDrawing.get());
        ASSERT_TRUE(picture && picture->valid) << c.what;
        EXPECT_LE(picture->width, 2 * kSize) << c.what;
        EXPECT_LE(picture->height, 2 * kSize) << c.what;
        EXPECT_LE(picture->width * picture->height, 4 * kSize * kSize) << c.what;
        const uint64_t made = rasterizer.rasterizedTexels();
        draw(root);
        EXPECT_EQ(rasterizer.rasterizedTexels(), made) << c.what;
    }
}

// A level ten screens wide scrolled two pixels a frame, as a side-scroller moves its
// background: it is pictured again now and then, not on each frame that brings its picture's
// edge into view, and each frame shows what a picture made for that frame alone shows, the
// hills' and posts' soft edges included. Drawn at half its size, its end scrolling into view
// needs no finer picture each frame for the less of it there is to show.
TEST_F(NodeDrawingTest, ADrawingScrolledAFewPixelsAFrameIsPicturedAgainSeldom)
{
    auto paint = [](GraphicsNode& level) {
        level.beginFill(0xff0000, 1);
        level.drawRect(0, 0, 10 * kSize, kSize);
        level.beginFill(0x0000ff, 1);
        for (int k = 0; k < 20; ++k) {
            const float left = 16 * float(k) + 0.3f, top = 6 + float(k * 7 % 16);
            level.moveTo(left, kSize);
            level.lineTo(left + 5.5f, top);
            level.lineTo(left + 13.25f, kSize);
            level.drawRect(left + 9.6f, 2.2f, 2.5f, 3.7f);
        }
        level.endFill();
    };
    // A soft edge sampled from a picture of another size and place may come out a few steps
    // lighter or darker (the filtering rounds its weights); a picture put half a texel off
    // would change a hard edge by half its contrast.
    constexpr int kSoftEdgeSlack = 8;
    struct Case {
        const char* what;
        float scale, firstX;
        int frames;
    };
    const Case cases[] = {
        {"at its size, from its start", 1, 0, 100},
        {"at half its size, to its end", 0.5f, -(5 * kSize - 40), 20},
    };
    for (const Case& c : cases) {
        auto& level = add<GraphicsNode>(root, 8, 0, 0);
        paint(level);
        level.setScaleX(c.scale);
        level.setScaleY(c.scale);
        auto& controlRoot = static_cast<ContainerNode&>(*list->createNode(0, nullptr));
        auto& control = add<GraphicsNode>(controlRoot, 8, 0, 0);
        paint(control);
        control.setScaleX(c.scale);
        control.setScaleY(c.scale);
        int pictures = 0;
        for (int frame = 0; frame < c.frames; ++frame) {
            level.setX(c.firstX - 2 * float(frame));
            const uint64_t made = rasterizer.rasterizedTexels();
            draw(root);
            pictures += rasterizer.rasterizedTexels() != made;
            const std::vector<Rgba> scrolled = pixels();
            control.setX(level.x);
            control.redraw = 1;
            draw(controlRoot);
            const std::vector<Rgba> fresh = pixels();
            int different = 0;
            for (size_t i = 0; i < fresh.size(); ++i) {
                for (int k = 0; k < 4; ++k)
                    different += std::abs(int(fresh[i][k]) - int(scrolled[i][k])) > kSoftEdgeSlack;
            }
            ASSERT_EQ(different, 0) << c.what << ", frame " << frame;
        }
        EXPECT_LE(pictures, c.frames / 4) << c.what;
        const auto* picture = dynamic_cast<const NodeTexture*>(level.cachedDrawing.get());
        ASSERT_TRUE(picture && picture->valid) << c.what;
        EXPECT_LE(picture->width * picture->height, 4 * kSize * kSize) << c.what;
        root.removeChild(level);
    }
}

// A screen that holds a text of the default size: no picture is larger than what it shows.
class WideNodeDrawingTest : public NodeDrawingTest {
protected:
    WideNodeDrawingTest() : NodeDrawingTest(96) {}
};

TEST_F(WideNodeDrawingTest, TextDrawsItsGlyphsInsideItsBounds)
{
    auto& text = add<TextFieldNode>(root, 7, 2, 2);
    text.setWordProperty(TextFieldNode::TextColour, 0xffff00);
    text.setText("WWW");
    draw(root);
    int yellow = 0, elsewhere = 0;
    const DisplayRect b = text.displayBounds;
    for (int y = 0; y < size_; ++y) {
        for (int x = 0; x < size_; ++x) {
            const Rgba p = at(x, y);
            const bool inside = x >= 2 + b.x && x < 2 + b.x + b.width && y >= 2 + b.y && y < 2 + b.y + b.height;
            if (p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 0)
                ++yellow;
            if (!inside && p[3] != 0)
                ++elsewhere;
        }
    }
    EXPECT_GT(yellow, 20);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_GT(rasterizer.measure("WWW", "Arial", false, false, 30), rasterizer.measure("W", "Arial", false, false, 30));
}

TEST_F(NodeDrawingTest, TextWithoutTextureDrawsNothingAndLaterDrawsKeepTheirIndices)
{
    add<TextFieldNode>(root, 7, 0, 0).setText("W");
    auto& after = add<BitmapNode>(root, 1, 20, 20);
    after.setTexture(list->bitmapData(1));
    after.region = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0};
    after.explicitWidth = after.explicitHeight = 8;
    draw(root, false); // the text never got a texture, yet it took its quad
    EXPECT_EQ(at(22, 22), kRed);
    EXPECT_EQ(at(4, 4), kClear);
}

TEST_F(NodeDrawingTest, ParticlesDrawAsQuadsAtTheirPositionsScaledTurnedAndFaded)
{
    auto& group = add<ContainerNode>(root, 0, 0, 0);
    group.alpha = 0.5f;
    auto& emitter = add<ParticleNode>(group, 10, 0, 0);
    emitter.setTexture(list->bitmapData(1));
    emitter.region = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0};
    auto particle = [&](float x, float y, float rotation, float alpha) {
        auto p = std::make_unique<GravityParticle>();
        p->x = x, p->y = y, p->scale = 4, p->rotation = rotation, p->alpha = alpha;
        emitter.particles.push_back(std::move(p));
    };
    particle(4, 4, 0, 1);
    particle(20, 4, 90, 1); // turned about its origin: covers (16..20, 4..8)
    particle(4, 20, 0, 0.5f);
    draw(root);
    EXPECT_EQ(at(6, 6), (Rgba{128, 0, 0, 128}));
    EXPECT_EQ(at(9, 6), kClear);
    EXPECT_EQ(at(18, 6), (Rgba{128, 0, 0, 128}));
    EXPECT_EQ(at(22, 6), kClear);
    EXPECT_EQ(at(6, 22), (Rgba{64, 0, 0, 64}));
}

} // namespace

// Texts of a bigger screen, each in its own colour, so that a picture read from the wrong place
// of the shared texture shows.
class SharedTextureTest : public NodeDrawingTest {
protected:
    SharedTextureTest() : NodeDrawingTest(64) {}
    TextFieldNode& text(float y, uint32_t colour)
    {
        auto& node = add<TextFieldNode>(root, 7, 1, y);
        node.setWordProperty(TextFieldNode::FontSize, std::bit_cast<uint32_t>(12.0f));
        node.setWordProperty(TextFieldNode::TextColour, colour);
        return node;
    }
    // Opaque-ish pixels inside the node's bounds: how many there are, and how many are not
    // mostly of the channel `channel`.
    std::pair<int, int> inside(const TextFieldNode& node, int channel)
    {
        const DisplayRect b = node.displayBounds;
        int shown = 0, wrong = 0;
        for (int y = int(node.y + b.y); y < int(node.y + b.y + b.height); ++y) {
            for (int x = int(node.x + b.x); x < int(node.x + b.x + b.width); ++x) {
                const Rgba p = at(x, y);
                if (p[3] < 128)
                    continue;
                ++shown;
                for (int c = 0; c < 3; ++c)
                    wrong += c != channel && p[c] >= p[channel];
            }
        }
        return {shown, wrong};
    }
};

TEST_F(SharedTextureTest, TextsDrawFromOneTextureInOneCallPerColourEachWithItsOwnGlyphs)
{
    // Glyph quads are tinted per draw: consecutive texts of one colour join one call.
    const int channels[] = {0, 0, 2};
    const uint32_t colours[] = {0xff0000, 0xff0000, 0x0000ff};
    const char* words[] = {"WW", "Wi", "iW"};
    TextFieldNode* texts[3];
    for (int i = 0; i < 3; ++i) {
        texts[i] = &text(float(20 * i), colours[i]);
        texts[i]->setText(words[i]);
    }
    const int32_t before = drawCallCount();
    draw(root);
    EXPECT_EQ(drawCallCount() - before, 2);
    for (int i = 0; i < 3; ++i) {
        const auto [shown, wrong] = inside(*texts[i], channels[i]);
        EXPECT_GT(shown, 10) << i;
        EXPECT_EQ(wrong, 0) << i;
    }
}

TEST_F(SharedTextureTest, TextsChangedEveryFrameLookAsIfDrawnAfresh)
{
    const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff};
    TextFieldNode* texts[3];
    for (int i = 0; i < 3; ++i)
        texts[i] = &text(float(20 * i), colours[i]);
    // Widths that outgrow their place and shrink again, for long enough to fill a page if
    // places were never given back.
    auto word = [](int frame, int i) { return std::string(size_t(1 + (frame + i) % 4), 'W'); };
    const int frames = 400;
    for (int frame = 0; frame < frames; ++frame) {
        for (int i = 0; i < 3; ++i)
            texts[i]->setText(word(frame, i));
        draw(root);
    }
    const std::vector<Rgba> churned = pixels();
    for (int i = 0; i < 3; ++i) {
        const auto [shown, wrong] = inside(*texts[i], i);
        EXPECT_GT(shown, 10) << i;
        EXPECT_EQ(wrong, 0) << i;
    }
    // The same texts in new nodes, rasterised once.
    for (int i = 0; i < 3; ++i)
        texts[i]->visible = false;
    for (int i = 0; i < 3; ++i)
        text(float(20 * i), colours[i]).setText(word(frames - 1, i));
    draw(root);
    EXPECT_EQ(pixels(), churned);
}
