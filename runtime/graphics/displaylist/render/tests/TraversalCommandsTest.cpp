// The exact words the walk writes for filters and cache-as-bitmap, on a buffer without GL.

#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/render/DisplayListTraversal.h"
#include "runtime/graphics/displaylist/render/tests/support/RecordingRenderer.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

using namespace tolvan;

namespace {

int32_t f(float v) { return std::bit_cast<int32_t>(v); }

// The words every frame starts with once its uploads are known: set index mode 0, the upload
// pair of the frame's one segment, and the clear.
std::vector<int32_t> frame(int32_t vertexEnd, int32_t indexEnd, std::vector<int32_t> body)
{
    std::vector<int32_t> words = {0, 25, 0, 14, 1, vertexEnd, 26, 1, indexEnd, 0, 1, 1};
    words.insert(words.end(), body.begin(), body.end());
    words[0] = int32_t(words.size());
    return words;
}

class TraversalCommandsTest : public testing::Test {
protected:
    TraversalCommandsTest()
    {
        renderer.resize(16, 16);
        list.createBitmapData(nullptr)->setSource(BitmapDataRecord::Image, 1);
        root = static_cast<ContainerNode*>(list.createNode(0, nullptr));
        // A 4 x 4 bitmap at (1, 2) of the root.
        node = static_cast<BitmapNode*>(list.createNode(1, nullptr));
        node->setTexture(list.bitmapData(1));
        node->region = {0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0};
        node->explicitWidth = node->explicitHeight = 4;
        node->setX(1);
        node->setY(2);
        root->addChildAt(*node, 0);
    }
    std::shared_ptr<FilterRecord> filter(int32_t type, float horizontalPadding, float verticalPadding)
    {
        auto record = list.filter(int32_t(list.createFilter(nullptr)->id));
        record->type = type;
        record->setPadding(verticalPadding, verticalPadding, horizontalPadding, horizontalPadding);
        return record;
    }
    const std::vector<int32_t>& draw()
    {
        renderer.beginFrame();
        renderer.clear();
        DisplayListTraversal(renderer, list).renderDisplayList(*root, {});
        renderer.endFrame();
        return renderer.executed.back();
    }

    test::RecordingRenderer renderer;
    DisplayList list;
    ContainerNode* root = nullptr;
    BitmapNode* node = nullptr;
};

TEST_F(TraversalCommandsTest, SingleColourTransformFiltersTheNodesOwnQuads)
{
    node->filters.push_back(filter(FilterRecord::ColourTransform, 0, 0));
    EXPECT_EQ(draw(), frame(21, 7, {19, 1, 2, 1, 0}));
}

TEST_F(TraversalCommandsTest, BlurThenGlowDrawTwoPassesTheLastOntoTheParent)
{
    node->filters = {filter(FilterRecord::Blur, 2, 0), filter(FilterRecord::Glow, 1, 1)};
    // Bounds grow by the paddings: (-3, -1, 10, 6).
    const std::vector<int32_t> pass1 = {9, 7, 5, 1, f(10), f(6), 4, 1, f(10), f(6), 0, 1, 1};
    const std::vector<int32_t> pass2 = {9, 7, 5, 2, f(10), f(6), 4, 2, f(10), f(6), 0, 1, 1};
    std::vector<int32_t> body = pass1;
    body.insert(body.end(), {1, 1, 2, 0});
    body.insert(body.end(), pass2.begin(), pass2.end());
    // Each pass through its filter with the node units it holds.
    body.insert(body.end(), {20, 1, 2, 1, f(10), f(6)}); // the content through the blur
    body.insert(body.end(), {4, 0, f(16), f(16), 9, 7}); // back to the screen
    body.insert(body.end(), {20, 2, 2, 2, f(10), f(6)}); // the blurred pass through the glow
    EXPECT_EQ(draw(), frame(61, 19, body));
}

TEST_F(TraversalCommandsTest, AFilteredNodeWiderThanTheStageIsFilteredAsFarAsItShowsAndItsFilterReads)
{
    // 40 units wide from x = -20: the 16-pixel stage shows units 20 to 36 of it. A blur of 2
    // (padding 2) reads 2 units each way and its sampling a texel more: its pass holds units
    // 17 to 39 of the bounds (-2, 0, 44, 4), made as long as a pass may be for that reach (24,
    // the stage and the reach on either side) to keep its size while the node moves: units 17
    // to 41, at one texel a unit, not all 44 squeezed into 16.
    node->explicitWidth = 40;
    node->setX(-20);
    node->filters = {filter(FilterRecord::Blur, 2, 0)};
    const std::vector<int32_t> pass = {9, 7, 5, 1, f(24), f(4), 4, 1, f(24), f(4), 0, 1, 1};
    std::vector<int32_t> body = pass;
    body.insert(body.end(), {1, 1, 2, 0});
    body.insert(body.end(), {4, 0, f(16), f(16), 9, 7});
    body.insert(body.end(), {20, 1, 2, 1, f(24), f(4)});
    EXPECT_EQ(draw(), frame(41, 13, body));

    // Out of the stage, nothing of it is drawn or filtered.
    node->setX(-60);
    EXPECT_EQ(draw(), frame(1, 1, {}));
}

TEST_F(TraversalCommandsTest, CachedNodeRedrawsOnlyWhenDirtyAndResizesWhenItsBoundsChange)
{
    node->setCacheAsBitmap(true);
    const std::vector<int32_t> back = {4, 0, f(16), f(16), 9, 7, 15, 1, 2};
    std::vector<int32_t> first = {9, 7, 5, 1, f(4), f(4), 4, 1, f(4), f(4), 0, 1, 1, 1, 1, 2, 0};
    first.insert(first.end(), back.begin(), back.end());
    EXPECT_EQ(draw(), frame(41, 13, first));

    EXPECT_EQ(draw(), frame(21, 7, {15, 1, 2}));

    node->setWidth(6);
    std::vector<int32_t> resized = {5, 1, f(6), f(4), 4, 1, f(6), f(4), 9, 7, 0, 1, 1, 1, 1, 2, 0};
    resized.insert(resized.end(), back.begin(), back.end());
    EXPECT_EQ(draw(), frame(41, 13, resized));

    node->markDirty(true);
    std::vector<int32_t> redrawn = {4, 1, f(6), f(4), 9, 7, 0, 1, 1, 1, 1, 2, 0};
    redrawn.insert(redrawn.end(), back.begin(), back.end());
    EXPECT_EQ(draw(), frame(41, 13, redrawn));

    node->setCacheAsBitmap(false);
    EXPECT_EQ(draw(), frame(21, 7, {1, 1, 2, 0}));
    EXPECT_EQ(list.renderBuffer(1), nullptr) << "the cache's buffer goes with the cache";
}

} // namespace
