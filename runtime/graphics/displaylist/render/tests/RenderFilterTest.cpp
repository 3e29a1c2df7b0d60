// Filters and cache-as-bitmap drawn through the walk on headless GL and read back as pixels.

#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"
#include "runtime/graphics/displaylist/render/NodeRasterizer.h"
#include "runtime/graphics/displaylist/render/ShaderProgramCache.h"
#include "runtime/graphics/displaylist/render/tests/support/SceneFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>

using namespace tolvan;
using tolvan::test::Rgba;

namespace {

// Builds small scenes of bitmaps, shapes, text and containers, attaches filters or turns on bitmap
// caching, draws the root and compares the pixels read back with values worked out by hand. Each
// test follows the same path: nodes come from the fixture's helpers, filters are pushed onto a
// node's list, draw() renders the tree, and at(), pixels(), commands and logText() then tell what
// that draw did. Expected colours are premultiplied by alpha, as the purple texel in the image
// table is. The custom filter tests share one vertex text and differ in their fragment text, and
// the cache test compares whole frames instead of single pixels.
constexpr int kSize = 16;
const Rgba kRed{255, 0, 0, 255}, kClear{0, 0, 0, 0};

// One texel each: opaque red, half-transparent purple (premultiplied), opaque white.
const tolvan::test::ImageTable images = {
    {1, {1, {255, 0, 0, 255}}},
    {2, {1, {128, 0, 64, 128}}},
    {3, {1, {255, 255, 255, 255}}},
    {4, {1, {0, 0, 255, 255}}},
};

const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Passes the default vertex layout through, as a game's own filter would.
const char* kCustomVertex = R"(
attribute vec2 aVertexPosition;
attribute vec2 aTextureCoord;
attribute vec2 aColor;
uniform vec2 projectionVector;
varying vec2 vTextureCoord;
void main(void) {
    gl_Position = vec4(aVertexPosition / projectionVector + vec2(-1.0, 1.0), 0.0, 1.0);
    vTextureCoord = aTextureCoord;
})";

// What the fragment texts below begin with.
const std::string kFragmentHead = "precision mediump float;\nvarying vec2 vTextureCoord;\nuniform sampler2D uSampler;\n";

::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance = 2)
{
    // The tolerance holds for each channel on its own, alpha included. The default of 2 steps out
    // of 255 absorbs rounding in the shader and in premultiplying.
    for (size_t i = 0; i < 4; ++i) {
        if (std::abs(int(actual[i]) - int(expected[i])) > tolerance)
            return ::testing::AssertionFailure() << "got (" << int(actual[0]) << ", " << int(actual[1]) << ", "
                                                 << int(actual[2]) << ", " << int(actual[3]) << ")";
    }
    return ::testing::AssertionSuccess();
}

class RenderFilterTest : public tolvan::test::SceneFixture {
protected:
    RenderFilterTest() : SceneFixture(kSize, images, 4) {}
    // A custom filter of a fragment text over the pass-through vertex text.
    std::shared_ptr<FilterRecord> custom(const std::string& fragment,
                                         std::initializer_list<std::pair<std::string, std::vector<float>>> uniforms)
    {
        auto record = filter(FilterRecord::Custom, uniforms);
        // Both sources have to be set before the draw, since the program is built from this pair
        // of texts.
        record->vertexSource = kCustomVertex;
        record->fragmentSource = fragment;
        return record;
    }
};

// The offset counts in straight colour and the node's alpha comes in after the transform. With
// opaque alpha added, 0.5 + 0.5 gives 1, and node alpha 0.5 then leaves 128; applying node alpha
// first would give 0.25 + 0.5, about 191. With green added, straight green 1 is multiplied by the
// final alpha 0.25 and reads 64.
TEST_F(RenderFilterTest, ColourTransformMapsStraightColourThroughMatrixAndOffset)
{
    // The purple texel (straight 1, 0, 0.5 at alpha 0.5) drawn at node alpha 0.5.
    struct Case {
        const char* name;
        std::vector<float> matrix;
        std::vector<float> add;
        Rgba expected;
    };
    // This matrix is its own transpose, so the swap comes out the same whether its values are read
    // by rows or by columns.
    const std::vector<float> swapRedBlue = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    const Case cases[] = {
        {"identity", kIdentity, {0, 0, 0, 0}, {64, 0, 32, 64}},
        {"red-blue swap", swapRedBlue, {0, 0, 0, 0}, {32, 0, 64, 64}},
        {"green added", kIdentity, {0, 1, 0, 0}, {64, 64, 32, 64}},
        {"opaque alpha added", kIdentity, {0, 0, 0, 0.5f}, {128, 0, 64, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& root = container(nullptr, 0, 0);
        auto& node = bitmap(root, 2, 4, 4, 4);
        node.alpha = 0.5f;
        node.filters.push_back(filter(FilterRecord::ColourTransform, {{"matrix", c.matrix}, {"colorAdd", c.add}}));
        draw(root);
        EXPECT_TRUE(near(at(5, 5), c.expected));
        // The bitmap starts at column 4, so column 3 shows that the transform, offsets included,
        // does not colour pixels outside the node.
        EXPECT_EQ(at(3, 5), kClear);
    }
}

TEST_F(RenderFilterTest, TextAndGraphicsGoThroughTheirColourTransform)
{
    NodeRasterizer nodes(list->customFonts());
    // The fixture is handed only a pointer, so the rasterizer has to outlive the draw below.
    rasterizer = &nodes;
    const std::vector<float> swapRedBlue = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    auto swap = [&] { return filter(FilterRecord::ColourTransform, {{"matrix", swapRedBlue}, {"colorAdd", {0, 0, 0, 0}}}); };
    auto& root = container(nullptr, 0, 0);
    // The cast is unchecked: the type number given to createNode must be the one that yields a
    // GraphicsNode, just as 7 must yield the TextFieldNode below.
    auto& shape = static_cast<GraphicsNode&>(*list->createNode(8, nullptr));
    shape.beginFill(0xff0000, 1);
    shape.drawRect(0, 0, 6, 6);
    shape.endFill();
    shape.filters.push_back(swap());
    root.addChildAt(shape, 0);
    auto& label = static_cast<TextFieldNode&>(*list->createNode(7, nullptr));
    // A word property carries 32 raw bits, so the float size is passed as its bit pattern (10.0f
    // is 0x41200000), while the colour is already an integer.
    label.setWordProperty(TextFieldNode::FontSize, std::bit_cast<uint32_t>(10.0f));
    label.setWordProperty(TextFieldNode::TextColour, 0xff0000);
    label.setText("W");
    label.setX(7);
    label.filters.push_back(swap());
    root.addChildAt(label, 1);
    draw(root);
    // The pixels alone would not tell which commands produced them, so the filtered variants are
    // checked by name as well.
    EXPECT_TRUE(wrote(DrawFilteredGraphics));
    EXPECT_TRUE(wrote(DrawFilteredText));
    EXPECT_EQ(at(3, 3), (Rgba{0, 0, 255, 255}));
    int blue = 0, red = 0;
    for (int y = 0; y < kSize; ++y) {
        // The shape ends at column 6 and the label starts at 7, so this scan sees the label's
        // pixels only.
        for (int x = 7; x < kSize; ++x) {
            const Rgba p = at(x, y);
            // Faint antialiased edges do not count as blue, but a trace of red in any pixel counts
            // against the swap.
            blue += p[3] > 128 && p[2] > 128 && p[0] < 64;
            red += p[0] > 0;
        }
    }
    EXPECT_GT(blue, 5);
    EXPECT_EQ(red, 0);
}

TEST_F(RenderFilterTest, BlurSpreadsAlongItsOneDirectionOnly)
{
    auto& root = container(nullptr, 0, 0);
    auto& wide = bitmap(root, 1, 7, 7, 2);
    wide.filters.push_back(filter(FilterRecord::Blur, {{"blur", {10, 0}}}));
    // The bitmap covers columns 7 and 8 only; without extra room at the sides the spread would be
    // cut off at its edges.
    wide.filters.back()->setPadding(0, 0, 5, 5);
    // No distance returns the texel as it is.
    auto& still = bitmap(root, 1, 1, 1, 2);
    still.filters.push_back(filter(FilterRecord::Blur, {{"blur", {0, 0}}}));
    draw(root);
    const Rgba centre = at(8, 7);
    EXPECT_GT(centre[3], 0);
    // Less than opaque, because the blur averages the bitmap with the transparent pixels beside
    // it.
    EXPECT_LT(centre[3], 255);
    EXPECT_GT(at(4, 7)[3], 0) << "spread to the left";
    // Columns 7 and 8 are centred on x = 8, and the centres of pixels 5 and 10 (5.5 and 10.5) both
    // lie 2.5 away from it.
    EXPECT_TRUE(near(at(5, 7), at(10, 7), 3)) << "evenly to both sides";
    EXPECT_EQ(at(8, 7)[1], 0);
    EXPECT_EQ(at(8, 6), kClear) << "nothing above";
    EXPECT_EQ(at(8, 9), kClear) << "nothing below";
    EXPECT_EQ(at(1, 1), kRed);
    EXPECT_EQ(at(2, 2), kRed);
}

TEST_F(RenderFilterTest, GlowSurroundsTheNodeWithItsColourAndKeepsTheNode)
{
    auto& root = container(nullptr, 0, 0);
    auto& node = bitmap(root, 1, 6, 6, 4);
    // Scripts pass knockout as 1 for a node that stays visible, 0 for one knocked out.
    node.filters.push_back(filter(FilterRecord::Glow, {{"dist", {0}},
                                                        {"angle", {0}},
                                                        {"color", {0, 1, 0, 1}},
                                                        {"alpha", {1}},
                                                        {"blurX", {4}},
                                                        {"blurY", {4}},
                                                        {"strength", {1}},
                                                        {"inner", {0}},
                                                        {"knockout", {1}},
                                                        {"hideObject", {0}}}));
    node.filters.back()->setPadding(4, 4, 4, 4);
    draw(root);
    EXPECT_TRUE(near(at(7, 7), kRed));
    EXPECT_TRUE(near(at(9, 8), kRed));
    // One pixel beyond each edge of the node, which covers 6 to 9 both ways: left, below, above
    // and right.
    for (const auto& [x, y] : {std::pair{5, 7}, {8, 10}, {7, 5}, {10, 8}}) {
        const Rgba glow = at(x, y);
        EXPECT_GT(glow[1], 30) << x << "," << y;
        EXPECT_LT(glow[0], 8) << x << "," << y;
        EXPECT_EQ(glow[2], 0) << x << "," << y;
    }
    // A padding of 4 around a node starting at 6 reaches back to pixel 2, so pixel 1 must stay
    // untouched.
    EXPECT_EQ(at(1, 1), kClear) << "outside the padding";
}

TEST_F(RenderFilterTest, TwoCustomFiltersInOneFrameEachUseTheirOwnProgram)
{
    auto& root = container(nullptr, 0, 0);
    auto& tinted = bitmap(root, 1, 0, 0, 4);
    // Red's alpha of 1 times the tint gives blue, while the swizzle below turns red (1, 0, 0, 1)
    // into green. The vertex text is the same for both, so a program looked up without regard to
    // the fragment text would give both squares one colour.
    tinted.filters.push_back(custom(kFragmentHead + R"(
uniform vec4 tint;
void main(void) { gl_FragColor = tint * texture2D(uSampler, vTextureCoord).a; })",
                                    {{"tint", {0, 0, 1, 1}}}));
    // Declares a uniform the filter does not supply: logged, and left at its default 0.
    auto& swapped = bitmap(root, 1, 8, 0, 4);
    swapped.filters.push_back(custom(kFragmentHead + R"(
uniform float missing;
void main(void) { gl_FragColor = texture2D(uSampler, vTextureCoord).grba * (1.0 + missing); })",
                                     {}));
    draw(root);
    EXPECT_EQ(at(1, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(9, 1), (Rgba{0, 255, 0, 255}));
    EXPECT_NE(logText().find("WARNING:filter custom: uniform not defined: missing"), std::string::npos) << logText();
}

TEST_F(RenderFilterTest, CustomFilterThatCannotBuildIsReportedAndNeverDrawn)
{
    struct Case {
        const char* name;
        std::string fragment;
        const char* logged;
    };
    // Valid shader text apart from its length: the padding alone already equals the limit, so
    // nothing but the length check can reject it.
    const std::string longText = "precision mediump float;\n" + std::string(ShaderProgramCache::kMaxSourceLength, ' ')
                                 + "void main(void) { gl_FragColor = vec4(1.0); }";
    // Each case fails at a different stage. The link error needs two texts that compile
    // separately: the vertex text declares vTextureCoord as vec2, this fragment as vec3, and the
    // mismatch shows only when they are joined.
    const Case cases[] = {
        {"compile error", "void main(void) { gl_FragColor = nonsense; }",
         "ERROR:ERROR::SHADER::VERTEX::COMPILATION_FAILED: msg: "},
        {"link error", "precision mediump float;\nvarying vec3 vTextureCoord;\nvoid main(void) { gl_FragColor = vec4(vTextureCoord, 1.0); }",
         "ERROR:ERROR::SHADER::PROGRAM::LINKING_FAILED"},
        {"too long", longText, "ERROR:filter custom: shader source of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& root = container(nullptr, 0, 0);
        auto& node = bitmap(root, 1, 0, 0, 4);
        node.filters.push_back(custom(c.fragment, {}));
        // Drawn after the failing node, so it would show wrong vertices if the skipped draw did
        // not account for its own quad.
        bitmap(root, 4, 8, 0, 4);
        draw(root);
        EXPECT_EQ(at(1, 1), kClear);
        EXPECT_EQ(at(9, 1), (Rgba{0, 0, 255, 255})) << "later draws keep their indices";
        EXPECT_NE(logText().find(c.logged), std::string::npos) << logText();
    }
}

// Nested containers, a scaled group, alpha, overlapping opaque siblings.
class CacheAsBitmapTest : public RenderFilterTest {
protected:
    // Returns the group so that the caller can switch its cache. The last child added must stay
    // the small red square, which the test moves through children.back(). The scaled container
    // puts its 2 x 2 white square on screen at columns 8 to 11 (2 + 6, then twice 2 wide).
    ContainerNode& build(ContainerNode& root)
    {
        auto& group = container(&root, 2, 3);
        bitmap(group, 1, 0, 0, 4);
        bitmap(group, 4, 2, 2, 4).alpha = 0.5f;
        auto& scaled = container(&group, 6, 0);
        scaled.setScaleX(2);
        bitmap(scaled, 3, 0, 0, 2);
        bitmap(group, 1, 1, 7, 3);
        return group;
    }
};

TEST_F(CacheAsBitmapTest, CachedGroupLooksTheSameAsDrawnAndFollowsItsChanges)
{
    auto& root = container(nullptr, 0, 0);
    auto& group = build(root);
    draw(root);
    const std::vector<Rgba> plain = pixels();
    // Makes sure the reference frame holds the group, since two empty frames would also compare
    // equal.
    ASSERT_EQ(at(3, 4), kRed);

    // The first draw after this fills the cache and the second reuses it, so the order of the two
    // draws matters for the command list checked below.
    group.setCacheAsBitmap(true);
    draw(root);
    EXPECT_EQ(pixels(), plain) << "first drawn into the cache";
    draw(root);
    EXPECT_EQ(pixels(), plain) << "drawn from the clean cache";
    EXPECT_EQ(commands, (std::vector<int32_t>{SetIndexMode, UploadVertices, UploadIndices, ClearScreen, DrawRenderBuffer}))
        << "a clean cache draws its buffer only";

    // A child moves: the group and its bounds change.
    group.children.back()->setY(9);
    // The square now ends at 9 + 3 = 12 inside the group, row 15 on screen, which is past the old
    // bounds yet still within the 16 rows. A cache that kept its old contents or size would differ
    // from the uncached draw that follows.
    draw(root);
    const std::vector<Rgba> cached = pixels();
    group.setCacheAsBitmap(false);
    draw(root);
    EXPECT_EQ(cached, pixels());
    // Proves that the move was visible; otherwise the comparison above would pass even with a
    // stale cache.
    EXPECT_NE(cached, plain);
}

} // namespace
