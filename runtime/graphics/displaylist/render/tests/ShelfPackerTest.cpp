// The atlas page's packer: what it hands out never overlaps and stays on the page, and what
// comes back is handed out again, so that pictures replaced every frame never fill the page.

#include "runtime/graphics/displaylist/render/ShelfPacker.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolvan;
using Rect = ShelfPacker::Rect;

namespace {

bool overlap(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Allocates until the page is full; every rectangle must hold its request and stay on the page.
std::vector<Rect> fill(ShelfPacker& packer, int32_t width, int32_t height, int32_t side)
{
    std::vector<Rect> taken;
    while (auto rect = packer.allocate(width, height)) {
        EXPECT_GE(rect->width, width);
        EXPECT_GE(rect->height, height);
        EXPECT_TRUE(rect->x >= 0 && rect->y >= 0 && rect->x + rect->width <= side && rect->y + rect->height <= side);
        taken.push_back(*rect);
    }
    return taken;
}

TEST(ShelfPackerTest, MixedSizesNeverOverlapAndStayOnThePage)
{
    ShelfPacker packer(256, 256);
    const int32_t sizes[][2] = {{70, 14}, {5, 5}, {200, 30}, {16, 8}, {33, 17}, {256, 8}, {90, 12}, {1, 40}};
    std::vector<Rect> taken;
    for (int round = 0; round < 8; ++round) {
        for (const auto& size : sizes) {
            if (auto rect = packer.allocate(size[0], size[1])) {
                EXPECT_GE(rect->width, size[0]);
                EXPECT_GE(rect->height, size[1]);
                EXPECT_LE(rect->x + rect->width, 256);
                EXPECT_LE(rect->y + rect->height, 256);
                taken.push_back(*rect);
            }
        }
    }
    ASSERT_GT(taken.size(), 20u);
    for (size_t i = 0; i < taken.size(); ++i)
        for (size_t j = i + 1; j < taken.size(); ++j)
            EXPECT_FALSE(overlap(taken[i], taken[j])) << i << " and " << j;
    EXPECT_EQ(packer.live(), int32_t(taken.size()));
}

TEST(ShelfPackerTest, GivenBackSpaceIsReusedAndNeighboursJoin)
{
    ShelfPacker packer(64, 16);
    const std::vector<Rect> cells = fill(packer, 16, 8, 64);
    ASSERT_EQ(cells.size(), 8u); // four a row, two shelves
    EXPECT_FALSE(packer.allocate(16, 8));

    packer.release(cells[1]);
    const auto again = packer.allocate(10, 5);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->x, cells[1].x);
    EXPECT_EQ(again->y, cells[1].y);

    // Two neighbours given back make room for one picture twice as wide.
    packer.release(*again);
    packer.release(cells[2]);
    const auto wide = packer.allocate(32, 8);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->x, cells[1].x);
    EXPECT_FALSE(packer.allocate(16, 8));

    // The last cell of a row joins the free tail.
    packer.release(cells[3]);
    packer.release(*wide);
    const auto tail = packer.allocate(48, 8);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->x, 16);
}

TEST(ShelfPackerTest, AnEmptiedShelfTakesAShorterClass)
{
    ShelfPacker packer(32, 32);
    const std::vector<Rect> tall = fill(packer, 32, 32, 32);
    ASSERT_EQ(tall.size(), 1u);
    EXPECT_FALSE(packer.allocate(8, 8));
    packer.release(tall[0]);
    EXPECT_EQ(packer.live(), 0);
    const std::vector<Rect> small = fill(packer, 16, 8, 32);
    EXPECT_EQ(small.size(), 8u); // as many as a fresh page holds
}

TEST(ShelfPackerTest, SizesThatCannotBePlacedGetNothing)
{
    ShelfPacker packer(64, 64);
    const int32_t sizes[][2] = {{0, 8}, {8, 0}, {-1, 8}, {65, 8}, {8, 65}};
    for (const auto& size : sizes)
        EXPECT_FALSE(packer.allocate(size[0], size[1])) << size[0] << "x" << size[1];
    EXPECT_EQ(packer.live(), 0);
}

} // namespace
