/*
 * Tests what bitmap and mesh nodes derive from their inputs: nine-slice quads, sizes, usable
 * triangles and the texture kept for a source. Setters only store the inputs for slices and
 * meshes, so those tests call updateScale9Quads or updateMeshDrawRecord before looking at the
 * result. The nodes and bitmap data come from the fixture's DisplayList.
 */
#include <gtest/gtest.h>

#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/BitmapTexture.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/MeshNode.h"

namespace tolvan {
namespace {

struct BitmapFixture : ::testing::Test {
    // The region starts at the origin of a 64 x 64 texture and is drawn at its own size until a
    // test sets another.
    BitmapNode* bitmapWithRegion(float width, float height)
    {
        auto* node = static_cast<BitmapNode*>(list.createNode(1, nullptr));
        node->setTexture(list.createBitmapData(nullptr));
        node->region = {0, 0, width, height, 0, 0, width, height, 64, 64, 0};
        return node;
    }
    DisplayList list;
};

// Source width and height of each slice.
std::vector<std::pair<float, float>> sliceSizes(const BitmapNode& node)
{
    std::vector<std::pair<float, float>> sizes;
    for (const TextureQuad& quad : node.sliceQuads)
        sizes.emplace_back(quad.values[2], quad.values[3]);
    return sizes;
}

TEST_F(BitmapFixture, ScaleNineSlices)
{
    struct Case {
        const char* name;
        DisplayRect grid;
        float nodeWidth;
        std::vector<std::pair<float, float>> sizes;
    };
    // A width of -1 leaves the node at its region's 10 units. With the centred grid the columns
    // are 3, 4 and 3 wide; a node 5 wide cannot hold the two 3-wide corners, so the whole source
    // becomes one quad.
    const Case cases[] = {
        {"grid 0,0,0,0 gives four quads", {0, 0, 0, 0}, -1, {{1, 1}, {9, 1}, {1, 9}, {9, 9}}},
        {"a centred grid gives nine", {3, 3, 4, 4}, -1, {{3, 3}, {4, 3}, {3, 3}, {3, 4}, {4, 4}, {3, 4}, {3, 3}, {4, 3}, {3, 3}}},
        {"too narrow for the corners: one stretched quad", {3, 3, 4, 4}, 5, {{10, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapNode* node = bitmapWithRegion(10, 10);
        node->setWidth(c.nodeWidth);
        node->setScale9Grid(c.grid.x, c.grid.y, c.grid.width, c.grid.height);
        node->updateScale9Quads();
        EXPECT_EQ(sliceSizes(*node), c.sizes);
    }

    BitmapNode* stretched = bitmapWithRegion(10, 10);
    stretched->setWidth(30);
    stretched->setScale9Grid(3, 3, 4, 4);
    stretched->updateScale9Quads();
    // The right column sits at the node's right edge, the middle stretches.
    const TextureQuad& topRight = stretched->sliceQuads[2];
    // Quads run row by row, so 2 is the top right and 1 the top middle. Corners keep their width
    // of 3: the middle gets 30 - 3 - 3 = 24 and the right column starts at 27.
    EXPECT_FLOAT_EQ(topRight.values[4], 27);
    EXPECT_FLOAT_EQ(stretched->sliceQuads[1].values[6], 24);
    EXPECT_FLOAT_EQ(topRight.values[8], 64);
    EXPECT_FALSE(stretched->quadsDirty);

    // A negative grid width switches slicing off.
    stretched->setScale9Grid(0, 0, -1, 5);
    EXPECT_FALSE(stretched->gridEnabled);
}

TEST_F(BitmapFixture, SizeComesFromTheRegionOnlyWithBitmapData)
{
    auto* bare = static_cast<BitmapNode*>(list.createNode(1, nullptr));
    bare->region.textureWidth = 40;
    // The texture width alone gives no size while the node has no bitmap data.
    EXPECT_EQ(bare->getWidth(), 0);
    BitmapNode* textured = bitmapWithRegion(12, 8);
    EXPECT_EQ(textured->getWidth(), 12);
    textured->setHeight(20);
    EXPECT_EQ(textured->getHeight(), 20);
}

TEST_F(BitmapFixture, MeshKeepsOnlyTrianglesOfExistingVertices)
{
    auto* mesh = static_cast<MeshNode*>(list.createNode(12, nullptr));
    const float positions[] = {0, 0, 10, 0, 10, 10, 0, 10};
    const float uvs[] = {0, 0, 1, 0, 1, 1};
    // Read in threes: (0, 1, 2) is kept, (0, 2, 3), (2, 1, -1) and (1, 2, 0.5) are dropped, and 0,
    // 1 is no whole triangle.
    const float indices[] = {0, 1, 2, 0, 2, 3, 2, 1, -1, 1, 2, 0.5f, 0, 1};
    mesh->setData(MeshNode::Positions, positions, 8);
    mesh->setData(MeshNode::Uvs, uvs, 6);
    mesh->setData(MeshNode::Indices, indices, 14);
    mesh->updateMeshDrawRecord();
    EXPECT_TRUE(mesh->drawRecords.empty()); // no bitmap data yet

    mesh->setTexture(list.createBitmapData(nullptr));
    mesh->updateMeshDrawRecord();
    // Three vertices have both a position and a uv: vertex 3, -1, 0.5 and the dangling
    // pair are out.
    EXPECT_EQ(mesh->vertexCount(), 3);
    EXPECT_EQ(mesh->triangles, (std::vector<uint16_t>{0, 1, 2}));
    ASSERT_EQ(mesh->drawRecords.size(), 1u);

    // Shorter positions leave no stale vertices behind.
    mesh->setData(MeshNode::Positions, positions, 4);
    // Four floats make two positions, so triangle (0, 1, 2) now names a missing vertex and goes as
    // well.
    mesh->updateMeshDrawRecord();
    EXPECT_EQ(mesh->positions.size(), 4u);
    EXPECT_TRUE(mesh->triangles.empty());
}

// Lets a test choose whether the texture counts as made from finished pixels.
struct FakeTexture : BitmapTexture {
    explicit FakeTexture(bool done) : done_(done) {}
    bool complete() const override { return done_; }
    bool done_;
};

TEST_F(BitmapFixture, TextureFollowsTheSource)
{
    BitmapDataRecord* data = list.createBitmapData(nullptr);
    data->setSource(0, 7);
    data->setTexture(std::make_shared<FakeTexture>(true));
    // Setting the same kind and value again must keep a complete texture, or it would be rebuilt
    // for nothing.
    data->setSource(0, 7);
    EXPECT_NE(data->texture(), nullptr);
    // A new source shows: the old texture goes.
    data->setSource(1, 3);
    EXPECT_EQ(data->texture(), nullptr);
    // A texture made before its pixels arrived is made again.
    data->setTexture(std::make_shared<FakeTexture>(false));
    EXPECT_EQ(data->texture(), nullptr);

    // A kind of -1 ends up as None and the value 99 is discarded for -1.
    data->setSource(-1, 99);
    EXPECT_EQ(data->sourceKind, BitmapDataRecord::None);
    EXPECT_EQ(data->sourceValue, -1);
}

} // namespace
} // namespace tolvan
