#include <cmath>

#include <gtest/gtest.h>

#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"

namespace tolvan {
namespace {

struct NodeFixture : ::testing::Test {
    ContainerNode* container() { return static_cast<ContainerNode*>(list.createNode(0, nullptr)); }
    GraphicsNode* graphics() { return static_cast<GraphicsNode*>(list.createNode(8, nullptr)); }
    DisplayList list;
};

void expectMatrix(const DisplayMatrix& m, const DisplayMatrix& want)
{
    EXPECT_NEAR(m.a, want.a, 1e-5);
    EXPECT_NEAR(m.b, want.b, 1e-5);
    EXPECT_NEAR(m.c, want.c, 1e-5);
    EXPECT_NEAR(m.d, want.d, 1e-5);
    EXPECT_NEAR(m.tx, want.tx, 1e-5);
    EXPECT_NEAR(m.ty, want.ty, 1e-5);
}

TEST_F(NodeFixture, SettersBuildTheLocalMatrix)
{
    struct Case {
        const char* name;
        void (*apply)(DisplayNode&);
        DisplayMatrix want;
    };
    const Case cases[] = {
        {"rotation 90", [](DisplayNode& n) { n.setRotation(90); }, {0, 1, -1, 0, 0, 0}},
        {"rotation then skewX 0 is no change", [](DisplayNode& n) { n.setRotation(90); n.setSkewX(0); }, {0, 1, -1, 0, 0, 0}},
        {"skew 360 is reduced to 0", [](DisplayNode& n) { n.setSkewX(360); n.setSkewY(360); }, {1, 0, 0, 1, 0, 0}},
        {"scale and position", [](DisplayNode& n) { n.setScaleX(2); n.setScaleY(3); n.setX(5); n.setY(6); }, {2, 0, 0, 3, 5, 6}},
        {"skewX 30", [](DisplayNode& n) { n.setSkewX(30); }, {1, 0, -0.5f, std::cos(0.5235988f), 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* node = graphics();
        c.apply(*node);
        expectMatrix(node->getLocalMatrix(), c.want);
    }
}

TEST_F(NodeFixture, SetMatrixDecomposes)
{
    struct Case {
        float a, b, c, d;
        float scaleX, scaleY, rotation;
    };
    const Case cases[] = {
        {-1, 0, 0, 1, -1, 1, 0},
        {0, 1, -1, 0, 1, 1, 90},
        {2, 0, 0, 3, 2, 3, 0},
    };
    for (const Case& c : cases) {
        auto* node = graphics();
        node->setMatrix(c.a, c.b, c.c, c.d, 5, 6);
        EXPECT_FLOAT_EQ(node->scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(node->scaleY, c.scaleY);
        EXPECT_NEAR(node->rotation, c.rotation, 1e-4);
        EXPECT_EQ(node->x, 5);
        EXPECT_EQ(node->y, 6);
        expectMatrix(node->getLocalMatrix(), {c.a, c.b, c.c, c.d, 5, 6});
    }
}

TEST_F(NodeFixture, ConcatenatedAndInvertedMatrices)
{
    auto* parent = container();
    auto* child = graphics();
    parent->setScaleX(2);
    parent->setScaleY(2);
    parent->addChildAt(*child, 0);
    child->setX(10);
    child->anchorOffsetX = 4;
    float gx, gy;
    child->getConcatenatedMatrix().apply(0, 0, gx, gy);
    EXPECT_FLOAT_EQ(gx, 12); // (0 - 4 + 10) x 2
    float lx, ly;
    child->globalToLocal(gx, gy, lx, ly);
    EXPECT_FLOAT_EQ(lx, 0);
    EXPECT_FLOAT_EQ(ly, 0);

    // A degenerate matrix never divides by zero.
    expectMatrix(DisplayMatrix{0, 0, 0, 2, 1, 1}.inverted(), {0, 0, 0, 0, 0, 0});
    expectMatrix(DisplayMatrix{1, 1, 1, 1, 3, 3}.inverted(), {1, 0, 0, 1, 0, 0});
}

TEST_F(NodeFixture, AddChildAtClampsTheIndex)
{
    auto* parent = container();
    auto* a = graphics();
    auto* b = graphics();
    auto* c = graphics();
    parent->addChildAt(*a, 0);
    parent->addChildAt(*b, -5);
    parent->addChildAt(*c, 99);
    EXPECT_EQ(parent->children, (std::vector<DisplayNode*>{b, a, c}));
}

TEST_F(NodeFixture, TheTreeStaysATree)
{
    auto* root = container();
    auto* middle = container();
    auto* leaf = container();
    auto* other = container();
    root->addChildAt(*middle, 0);
    middle->addChildAt(*leaf, 0);
    EXPECT_EQ(leaf->depth, 2);

    // Re-parenting moves the child out of its old parent.
    other->addChildAt(*leaf, 0);
    EXPECT_TRUE(middle->children.empty());
    EXPECT_EQ(leaf->parent, other);

    // An ancestor cannot become a child: no cycle.
    root->addChildAt(*other, 0);
    EXPECT_EQ(leaf->addChildAt(*root, 0), ContainerNode::AddResult::Cycle);
    EXPECT_EQ(root->addChildAt(*root, 0), ContainerNode::AddResult::Cycle);
    EXPECT_EQ(root->parent, nullptr);

    // Depths follow the whole moved subtree.
    EXPECT_EQ(other->depth, 1);
    EXPECT_EQ(leaf->depth, 2);
    root->removeChild(*other);
    EXPECT_EQ(other->depth, 0);
    EXPECT_EQ(leaf->depth, 1);
}

// Deep trees: no node lies deeper than the limit, whichever way the tree is built, and the
// matrix chain of the deepest node is what its ancestors make.
TEST_F(NodeFixture, TreesStopAtTheDepthLimit)
{
    struct Case {
        const char* name;
        bool downward; // each new node under the last, or the chain so far under each new node
    };
    for (const Case& c : {Case{"built downward", true}, Case{"built upward", false}}) {
        SCOPED_TRACE(c.name);
        DisplayList deep;
        auto make = [&] { return static_cast<ContainerNode*>(deep.createNode(0, nullptr)); };
        ContainerNode* top = make();
        ContainerNode* bottom = top;
        int refused = 0;
        for (int i = 0; i < ContainerNode::kMaxDepth + 50; ++i) {
            ContainerNode* next = make();
            next->setX(1);
            const auto added = c.downward ? bottom->addChildAt(*next, 0) : next->addChildAt(*top, 0);
            if (added != ContainerNode::AddResult::Added) {
                EXPECT_EQ(added, ContainerNode::AddResult::TooDeep);
                ++refused;
                continue;
            }
            (c.downward ? bottom : top) = next;
        }
        EXPECT_EQ(refused, 50);
        EXPECT_EQ(subtreeHeight(*top), ContainerNode::kMaxDepth);
        EXPECT_EQ(bottom->depth, ContainerNode::kMaxDepth);
        // Every node but the first made is at x = 1 from its parent.
        expectMatrix(bottom->getConcatenatedMatrix(), {1, 0, 0, 1, float(ContainerNode::kMaxDepth), 0});
    }
}

TEST_F(NodeFixture, SortModeTwoWithEqualY)
{
    auto* parent = container();
    DisplayNode* nodes[4];
    const float ys[4] = {30, 20, 20, 10};
    for (int i = 0; i < 4; ++i) {
        nodes[i] = graphics();
        nodes[i]->y = ys[i];
        parent->addChildAt(*nodes[i], i);
    }
    parent->setChildrenSortMode(ContainerNode::DecreaseY);
    // The last node grows to 20: toward the front, after the siblings with equal y.
    nodes[3]->setY(20);
    EXPECT_EQ(parent->children, (std::vector<DisplayNode*>{nodes[0], nodes[1], nodes[2], nodes[3]}));
    // The first shrinks to 20: toward the back, before the siblings with equal y.
    nodes[0]->setY(20);
    EXPECT_EQ(parent->children, (std::vector<DisplayNode*>{nodes[0], nodes[1], nodes[2], nodes[3]}));
    nodes[0]->setY(5);
    EXPECT_EQ(parent->children, (std::vector<DisplayNode*>{nodes[1], nodes[2], nodes[3], nodes[0]}));
    nodes[0]->setY(25);
    EXPECT_EQ(parent->children.front(), nodes[0]);
    // A sorted container does not swap.
    parent->swapChild(0, 1);
    EXPECT_EQ(parent->children.front(), nodes[0]);
}

TEST_F(NodeFixture, ContainerBounds)
{
    auto* parent = container();
    auto* a = graphics();
    auto* b = graphics();
    parent->addChildAt(*a, 0);
    parent->addChildAt(*b, 1);
    // Children of zero size: nothing.
    EXPECT_EQ(parent->getBounds(false).width, 0);

    a->drawRect(0, 0, 10, 10);
    b->drawRect(0, 0, 10, 10);
    b->setX(20);
    b->setScaleY(2);
    const DisplayRect r = parent->getBounds(false);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 30);
    EXPECT_EQ(r.height, 20);

    // Filter padding widens; the anchor moves the box.
    auto* filter = list.createFilter(nullptr);
    filter->setPadding(1, 2, 3, 4);
    parent->filters.push_back(list.filter(int32_t(filter->id)));
    parent->anchorOffsetX = 5;
    const DisplayRect padded = parent->getBounds(true);
    EXPECT_EQ(padded.x, -3 - 5);
    EXPECT_EQ(padded.y, -1);
    EXPECT_EQ(padded.width, 37);
    EXPECT_EQ(padded.height, 23);
}

TEST_F(NodeFixture, MaskPairingsAreUndone)
{
    auto* a = graphics();
    auto* b = graphics();
    auto* mask = graphics();
    auto* other = graphics();
    a->setMask(mask);
    EXPECT_EQ(mask->maskedNode, a);
    // The mask moves to b: a no longer points at it.
    b->setMask(mask);
    EXPECT_EQ(a->mask, nullptr);
    EXPECT_EQ(mask->maskedNode, b);
    // b takes another mask: the old one forgets b.
    b->setMask(other);
    EXPECT_EQ(mask->maskedNode, nullptr);
    b->setMask(b);
    EXPECT_EQ(b->mask, other);
    list.releaseNode(int32_t(other->id));
    EXPECT_EQ(b->mask, nullptr);
}

TEST_F(NodeFixture, AnAncestorCannotBecomeTheMask)
{
    auto* stage = container();
    auto* parent = container();
    auto* child = graphics();
    auto* sibling = graphics();
    stage->addChildAt(*parent, 0);
    parent->addChildAt(*child, 0);
    stage->addChildAt(*sibling, 1);
    for (DisplayNode* up : {static_cast<DisplayNode*>(stage), static_cast<DisplayNode*>(parent), static_cast<DisplayNode*>(child)}) {
        EXPECT_FALSE(child->setMask(up));
        EXPECT_EQ(child->mask, nullptr);
        EXPECT_EQ(up->maskedNode, nullptr);
    }
    EXPECT_TRUE(child->setMask(sibling));
    EXPECT_EQ(sibling->maskedNode, child);
}

TEST_F(NodeFixture, MarkDirtyStopsAtTheFirstDirtyAncestor)
{
    auto* top = container();
    auto* middle = container();
    auto* leaf = graphics();
    top->addChildAt(*middle, 0);
    middle->addChildAt(*leaf, 0);
    top->cacheDirty = true;
    leaf->setX(3);
    EXPECT_FALSE(leaf->cacheDirty);
    EXPECT_TRUE(middle->cacheDirty);
    middle->cacheDirty = false;
    top->cacheDirty = false;
    leaf->setWidth(4);
    EXPECT_TRUE(leaf->cacheDirty);
    EXPECT_TRUE(top->cacheDirty);
}

TEST_F(NodeFixture, ReleasedNodesLeaveNoLinksBehind)
{
    auto* parent = container();
    auto* child = container();
    auto* grandchild = graphics();
    parent->addChildAt(*child, 0);
    child->addChildAt(*grandchild, 0);
    auto* bitmap = static_cast<BitmapNode*>(list.createNode(1, nullptr));
    auto* data = list.createBitmapData(nullptr);
    bitmap->setTexture(data);

    const int32_t childId = int32_t(child->id);
    list.releaseNode(childId);
    EXPECT_EQ(list.node(childId), nullptr);
    EXPECT_TRUE(parent->children.empty());
    EXPECT_EQ(grandchild->parent, nullptr);
    EXPECT_EQ(grandchild->depth, 0);

    list.releaseBitmapData(int32_t(data->id));
    EXPECT_EQ(bitmap->bitmapData.get(), nullptr);
    EXPECT_EQ(bitmap->getWidth(), 0);
}

} // namespace
} // namespace tolvan
