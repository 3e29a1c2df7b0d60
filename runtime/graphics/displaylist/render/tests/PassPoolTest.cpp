// The render buffers of a frame's passes over a display list of their own (the records alone,
// no GL): shared by pixel size, let go once a frame leaves them unused, and held to the budget.

#include "runtime/graphics/displaylist/render/PassPool.h"

#include "runtime/graphics/displaylist/DisplayList.h"

#include <gtest/gtest.h>

#include <string>

using namespace tolvan;

namespace {

TEST(PassPoolTest, BuffersAreSharedBySizeAndGoOnceAFrameLeavesThemUnused)
{
    DisplayList list;
    PassPool pool(list);
    const uint32_t first = pool.take(100, 50);
    const uint32_t second = pool.take(100, 50);
    ASSERT_NE(first, 0u);
    EXPECT_NE(second, first) << "a buffer a pass holds is no other pass's";
    pool.giveBack(first);
    EXPECT_EQ(pool.take(100.7f, 50.2f), first) << "the same pixels";
    pool.giveBack(first);
    pool.giveBack(second);
    pool.frameReplayed();
    EXPECT_NE(list.renderBuffer(int32_t(first)), nullptr);
    EXPECT_NE(list.renderBuffer(int32_t(second)), nullptr);

    // The next frame needs one pass: the other buffer goes, then the last frame's too.
    pool.giveBack(pool.take(100, 50));
    pool.frameReplayed();
    EXPECT_NE(list.renderBuffer(int32_t(first)), nullptr);
    EXPECT_EQ(list.renderBuffer(int32_t(second)), nullptr);
    pool.frameReplayed();
    EXPECT_EQ(list.renderBuffer(int32_t(first)), nullptr);
    EXPECT_EQ(pool.heldPixels(), 0);
}

TEST(PassPoolTest, PastTheBudgetAFreeBufferTakesTheNewSizeOrThePassIsRefusedWithOneWarning)
{
    DisplayList list;
    PassPool pool(list);
    // Two passes of 4096 x 4096 fill the budget.
    const uint32_t a = pool.take(4096, 4096), b = pool.take(4096, 4096);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pool.take(4096, 4096), 0u);
    EXPECT_EQ(pool.take(10, 10), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string warning = "offscreen passes of a frame would hold more than 128 MiB";
    ASSERT_NE(log.find(warning), std::string::npos) << log;
    EXPECT_EQ(log.find(warning, log.find(warning) + 1), std::string::npos) << "one warning only";

    // A given-back buffer is resized rather than a new one made past the budget.
    pool.giveBack(b);
    EXPECT_EQ(pool.take(2048, 2048), b);
    EXPECT_EQ(pool.heldPixels(), 4096.0 * 4096 + 2048.0 * 2048);
    EXPECT_LE(pool.heldPixels(), pool.budgetPixels());
}

TEST(PassPoolTest, AScreenTooLargeForTheBudgetStillHasFourPassesOfItsSize)
{
    DisplayList list;
    PassPool pool(list);
    pool.setScreen(7680, 4320);
    for (int pass = 0; pass < 4; ++pass)
        EXPECT_NE(pool.take(7680, 4320), 0u) << pass;
    testing::internal::CaptureStderr();
    EXPECT_EQ(pool.take(7680, 4320), 0u);
    testing::internal::GetCapturedStderr();
}

TEST(PassPoolTest, HoweverLargeTheScreenTheBudgetHasACeiling)
{
    DisplayList list;
    PassPool pool(list);
    // A headless run of 16384 x 16384: four of its screens would be 4 GiB.
    pool.setScreen(16384, 16384);
    EXPECT_EQ(pool.budgetPixels(), PassPool::kCeilingPixels);
    EXPECT_LE(pool.budgetPixels() * 4, 512.0 * 1024 * 1024);
    // Small screens keep the budget's floor.
    pool.setScreen(1280, 720);
    EXPECT_EQ(pool.budgetPixels(), PassPool::kBudgetPixels);
}

} // namespace
