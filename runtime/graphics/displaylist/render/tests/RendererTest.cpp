/*
 * Checks the exact words, vertices and indices that quads, meshes and state changes leave in a
 * frame, with no GL context. Between beginFrame and endFrame, appendQuad puts geometry into the
 * arrays and writeQuads adds the draw for it. RecordingRenderer copies the words into executed
 * whenever the buffer is executed: at endFrame, or earlier once the vertex array is full. Word 0
 * is the word count, and the commands follow it.
 */
#include "runtime/graphics/displaylist/render/Renderer.h"
#include "runtime/graphics/displaylist/render/tests/support/RecordingRenderer.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

using namespace tolvan;

namespace {

using tolvan::test::RecordingRenderer;

// Source, target and texture are all 2 x 2, so the texture coordinates run from 0 to 1 and only
// the position tells two quads apart.
QuadSource quad(float x = 0, float y = 0)
{
    QuadSource q;
    q.sw = q.sh = q.dw = q.dh = 2;
    q.textureWidth = q.textureHeight = 2;
    q.dx = x;
    q.dy = y;
    return q;
}

TEST(RendererTest, EmptyFrameIsExactlyTheHeaderIndexModeUploadsAndClear)
{
    RecordingRenderer r;
    r.beginFrame();
    r.clear();
    r.endFrame();
    ASSERT_EQ(r.executed.size(), 1u);
    // The upload ranges (14 for vertices, 26 for indices) are empty, yet begin and end at 1
    // because element 0 of each array holds a count.
    EXPECT_EQ(r.executed[0], (std::vector<int32_t>{12, 25, 0, 14, 1, 1, 26, 1, 1, 0, 1, 1}));
    EXPECT_EQ(r.vertices()[0], 0.f);
    EXPECT_EQ(r.indices()[0], 0);
}

TEST(RendererTest, ConsecutiveQuadsOfOneBitmapMergeUnlessABlendChangeSitsBetween)
{
    RecordingRenderer r;
    r.beginFrame();
    for (int i = 0; i < 2; ++i) {
        r.appendQuad(quad(i * 2));
        r.writeQuads(7, 0, 2);
    }
    r.writeBlendMode(1);
    r.appendQuad(quad());
    r.writeQuads(7, 0, 2);
    r.writeBlendMode(1); // unchanged: no word
    r.appendQuad(quad());
    r.writeQuads(8, 0, 2);
    r.endFrame();
    // Four quads end the ranges at 1 + 4 * 20 = 81 and 1 + 4 * 6 = 25. The first two share one
    // draw of 4 triangles.
    EXPECT_EQ(r.executed.at(0), (std::vector<int32_t>{23, 25, 0, 14, 1, 81, 26, 1, 25, 1, 7, 4, 0, 2, 1, 1, 7, 2,
                                                      0, 1, 8, 2, 0}));
    // Vertex element 0 holds the vertex count, index element 0 the triangle count.
    EXPECT_EQ(r.vertices()[0], 16.f);
    EXPECT_EQ(r.indices()[0], 8);
    // Second quad: clockwise from (2, 0), alpha 1, indices 4..7 of the segment.
    const float* v = r.vertices() + 21;
    // Five floats a vertex: x, y, u, v, alpha.
    EXPECT_EQ(std::vector<float>(v, v + 20), (std::vector<float>{2, 0, 0, 0, 1, 4, 0, 1, 0, 1, 4, 2, 1, 1, 1,
                                                                  2, 2, 0, 1, 1}));
    EXPECT_EQ(std::vector<uint16_t>(r.indices() + 7, r.indices() + 13), (std::vector<uint16_t>{4, 5, 6, 4, 6, 7}));
}

TEST(RendererTest, The4097thQuadOpensANewUploadPairWithIndicesFromZero)
{
    RecordingRenderer r;
    r.beginFrame();
    for (int i = 0; i < 4097; ++i) {
        r.appendQuad(quad());
        r.writeQuads(3, 0, 2);
    }
    r.endFrame();
    const int32_t firstSegmentEnd = 1 + 4096 * 20, firstIndexEnd = 1 + 4096 * 6;
    // The upload ranges run on through the same arrays, but a new segment splits the draw even
    // though the bitmap stays the same: 4096 * 2 = 8192 triangles, then 2.
    EXPECT_EQ(r.executed.at(0), (std::vector<int32_t>{23, 25, 0, 14, 1, firstSegmentEnd, 26, 1, firstIndexEnd, 1, 3,
                                                      8192, 0, 14, firstSegmentEnd, firstSegmentEnd + 20, 26,
                                                      firstIndexEnd, firstIndexEnd + 6, 1, 3, 2, 0}));
    EXPECT_EQ(std::vector<uint16_t>(r.indices() + firstIndexEnd, r.indices() + firstIndexEnd + 6),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST(RendererTest, FullVertexArrayExecutesTheFrameSoFarAndGoesOnInAFreshBuffer)
{
    RecordingRenderer r;
    r.beginFrame();
    // 16381 + 1 = 16382 quads fit; the loop's <= appends one more, which forces the early
    // execution.
    const int quads = 327630 / 20 + 1; // the next one passes the vertex limit
    for (int i = 0; i <= quads; ++i) {
        r.appendQuad(quad());
        r.writeQuads(3, 0, 2);
    }
    r.endFrame();
    ASSERT_EQ(r.executed.size(), 2u);
    // The second buffer starts over at float 1 and holds the one quad that did not fit.
    EXPECT_EQ(r.executed[1], (std::vector<int32_t>{13, 25, 0, 14, 1, 21, 26, 1, 7, 1, 3, 2, 0}));
    // Every quad of the first part was drawn: the draws add up to its triangles.
    int32_t triangles = 0;
    const auto& first = r.executed[0];
    // Stepping by each command's length from word 1 keeps an operand that happens to equal
    // DrawQuads from being counted as a draw.
    for (size_t i = 1; i < first.size(); i += size_t(renderCommandWords(first[i])))
        if (first[i] == DrawQuads)
            triangles += first[i + 2];
    EXPECT_EQ(triangles, quads * 2);
}

TEST(RendererTest, RotatedAndPlainSourcesMapToTheirTextureCoordinates)
{
    // The source covers 10 x 20 of a 100 x 100 texture. Plain, it spans 0.1 by 0.2; rotated, it
    // spans 0.2 by 0.1 and its first corner reads at u = 0.2.
    struct Case {
        bool rotated;
        std::vector<float> uvs;
    } cases[] = {{true, {0.2f, 0, 0.2f, 0.1f, 0, 0.1f, 0, 0}}, {false, {0, 0, 0.1f, 0, 0.1f, 0.2f, 0, 0.2f}}};
    for (const auto& c : cases) {
        RecordingRenderer r;
        r.beginFrame();
        QuadSource q;
        q.rotated = c.rotated;
        q.sw = 10;
        q.sh = 20;
        q.dw = 10;
        q.dh = 20;
        q.textureWidth = q.textureHeight = 100;
        r.appendQuad(q);
        std::vector<float> uvs;
        for (int i = 0; i < 4; ++i) {
            uvs.push_back(r.vertices()[1 + i * 5 + 2]);
            uvs.push_back(r.vertices()[1 + i * 5 + 3]);
        }
        EXPECT_EQ(uvs, c.uvs) << "rotated " << c.rotated;
    }
}

TEST(RendererTest, BufferGrowsByHalvesAndKeepsItsWords)
{
    RecordingRenderer r;
    r.beginFrame();
    std::vector<int32_t> capacities{r.capacity()};
    for (int i = 0; i < 2000; ++i) {
        r.writePushMask(i);
        if (r.capacity() != capacities.back())
            capacities.push_back(r.capacity());
    }
    // 2000 masks of two words after a 9-word header need 4009 words, so the capacity grows twice
    // by half.
    EXPECT_EQ(capacities, (std::vector<int32_t>{2000, 3000, 4500}));
    r.endFrame();
    EXPECT_EQ(r.executed[0][9], PushMask);
    EXPECT_EQ(r.executed[0][9 + 2 * 1999 + 1], 1999);
}

TEST(RendererTest, MeshIndicesFollowTheSegmentAndHugeMeshesAreRefused)
{
    RecordingRenderer r;
    r.beginFrame();
    r.appendQuad(quad());
    QuadSource q = quad();
    ASSERT_TRUE(r.appendMesh({0, 0, 2, 0, 2, 2}, {0, 0, 1, 0, 1, 1}, {0, 1, 2}, q));
    EXPECT_EQ(std::vector<uint16_t>(r.indices() + 7, r.indices() + 10), (std::vector<uint16_t>{4, 5, 6}));
    // An index naming no vertex, and more vertices than one segment holds.
    EXPECT_FALSE(r.appendMesh({0, 0}, {0, 0}, {1}, q));
    std::vector<float> big(2 * 16400, 0.f);
    EXPECT_FALSE(r.appendMesh(big, big, {0}, q));
    // Refused meshes add nothing: only the count, the quad's 20 floats and the first mesh's 3 * 5
    // remain.
    EXPECT_EQ(r.vertexFloatCount(), 1 + 20 + 15);
}

} // namespace
