#include "runtime/graphics/displaylist/render/DisplayListTraversal.h"

#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/render/OpenGLRenderer.h"
#include "runtime/graphics/displaylist/render/tests/support/SceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tolvan;
using tolvan::test::Rgba;

namespace {

constexpr int kSize = 16;
const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
const Rgba kClear{0, 0, 0, 0};

// Images by id, one texel of one colour each (id 1 names none).
const tolvan::test::ImageTable images = {
    {2, {1, {255, 0, 0, 255}}},
    {3, {1, {0, 0, 255, 255}}},
    {4, {1, {255, 255, 255, 255}}},
};

class DisplayListTraversalTest : public tolvan::test::SceneFixture {
protected:
    DisplayListTraversalTest() : SceneFixture(kSize, images, 4) {}
};

// A bitmap, nested containers with alpha, a hidden node, a scroll rectangle, and an additive
// node clipped by its mask rectangle, all under `top`.
class TraversalSceneTest : public DisplayListTraversalTest {
protected:
    void build(ContainerNode& top)
    {
        bitmap(top, 2, 0, 0, 4); // red at (0..4, 0..4)
        auto& outer = container(&top, 8, 0);
        outer.alpha = 0.5f;
        auto& inner = container(&outer, 0, 0);
        inner.alpha = 0.5f;
        bitmap(inner, 4, 0, 0, 4);          // white at a quarter: (8..12, 0..4)
        bitmap(inner, 2, 4, 0, 4).visible = false;
        // Content scrolled by (-2, -2) and clipped to (0..4, 8..12).
        auto& scroll = container(&top, 0, 8);
        scroll.scrollRect = {2, 2, 4, 4};
        bitmap(scroll, 2, 0, 0, 4);
        bitmap(scroll, 3, 4, 0, 4);
        bitmap(scroll, 4, 0, 4, 4);
        // Additive blue limited to its mask rectangle (8..10, 8..10), over a red square;
        // later siblings draw without the clip.
        bitmap(top, 2, 8, 8, 4);
        auto& added = bitmap(top, 3, 8, 8, 4);
        added.blendMode = 1;
        added.maskRect = {0, 0, 2, 2};
        bitmap(top, 3, 12, 12, 4);
        auto& empty = bitmap(top, 2, 0, 12, 4);
        empty.fillMode = BitmapNode::Repeat;
        empty.region.textureWidth = 0; // draws nothing, and must not loop forever
    }
};

TEST_F(TraversalSceneTest, TreeDrawsWithOffsetsAlphaClipsAndBlendModes)
{
    auto& root = container(nullptr, 0, 0);
    build(root);
    draw(root);
    EXPECT_EQ(at(1, 1), kRed);
    EXPECT_EQ(at(9, 1), (Rgba{64, 64, 64, 64}));
    EXPECT_EQ(at(13, 1), kClear);
    EXPECT_EQ(at(0, 8), kRed);
    EXPECT_EQ(at(3, 8), kBlue);
    EXPECT_EQ(at(1, 11), kWhite);
    EXPECT_EQ(at(3, 11), kClear);
    EXPECT_EQ(at(5, 9), kClear);
    EXPECT_EQ(at(1, 7), kClear);
    EXPECT_EQ(at(9, 9), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(at(11, 11), kRed);
    EXPECT_EQ(at(14, 14), kBlue);
    EXPECT_EQ(at(1, 14), kClear);
    EXPECT_TRUE(wrote(EnableScissor));
}

TEST_F(TraversalSceneTest, SceneTurnedAFullCircleClipsThroughTheStencilWithTheSamePixels)
{
    auto& plain = container(nullptr, 0, 0);
    build(plain);
    draw(plain);
    const std::vector<Rgba> expected = pixels();

    auto& root = container(nullptr, 0, 0);
    auto& turned = container(&root, 0, 0);
    const float angle = 2 * float(M_PI);
    turned.setMatrix(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0);
    ASSERT_NE(turned.getLocalMatrix().b, 0) << "the matrix must keep its rotation";
    build(turned);
    draw(root);
    EXPECT_FALSE(wrote(EnableScissor));
    EXPECT_TRUE(wrote(PushMask));
    EXPECT_EQ(pixels(), expected);
}

TEST_F(DisplayListTraversalTest, MaskNodeCutsAGroupToItsPixels)
{
    auto& root = container(nullptr, 0, 0);
    auto& group = container(&root, 2, 2);
    bitmap(group, 4, 0, 0, 8);
    bitmap(group, 3, 4, 4, 4);
    auto& cut = bitmap(root, 2, 4, 4, 4); // keeps the screen's (4..8, 4..8) of the group
    group.setMask(&cut);
    bitmap(root, 3, 14, 14, 2);
    draw(root);
    EXPECT_TRUE(wrote(DrawRenderBuffer));
    EXPECT_EQ(at(3, 3), kClear);
    EXPECT_EQ(at(5, 5), kWhite);
    EXPECT_EQ(at(7, 7), kBlue);
    EXPECT_EQ(at(9, 9), kClear);
    EXPECT_EQ(at(15, 15), kBlue);
    EXPECT_EQ(list->pendingReleases(), 0u);
}

TEST_F(DisplayListTraversalTest, MaskedGroupsOfOneFrameDrawRightThroughTheSameBuffers)
{
    // Passes of one size: the second group's passes take the buffers the first gave back,
    // after the first has been drawn from them.
    auto& root = container(nullptr, 0, 0);
    auto& left = container(&root, 0, 0);
    bitmap(left, 2, 0, 0, 6);
    left.setMask(&bitmap(root, 4, 2, 2, 2));
    auto& right = container(&root, 8, 8);
    bitmap(right, 3, 0, 0, 6);
    right.setMask(&bitmap(root, 4, 10, 10, 2));
    draw(root);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), DrawRenderBuffer), 4);
    EXPECT_EQ(at(3, 3), kRed);
    EXPECT_EQ(at(1, 1), kClear);
    EXPECT_EQ(at(11, 11), kBlue);
    EXPECT_EQ(at(9, 9), kClear);
}

} // namespace
