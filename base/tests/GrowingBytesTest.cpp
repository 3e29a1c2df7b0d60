// Bytes that grow as they come: what they hold survives every growth, and their pages are given
// back however they end.

#include "base/GrowingBytes.h"

#include <gtest/gtest.h>

#include <sanitizer/asan_interface.h>

#include <functional>
#include <vector>

using namespace tolvan;

namespace {

std::vector<uint8_t> pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * 7 + i / 4096);
    return bytes;
}

TEST(GrowingBytesTest, BytesSurviveEveryGrowthAndThePagesGoBackHoweverTheyEnd)
{
    const std::vector<uint8_t> source = pattern(3 << 20);
    const uint64_t mappedBefore = GrowingBytes::mappedBytes();
    struct Case {
        std::function<void(GrowingBytes&)> end;
        const char* label;
    };
    const Case cases[] = {
        {[](GrowingBytes& bytes) { bytes.release(); }, "released"},
        {[](GrowingBytes& bytes) { GrowingBytes other = std::move(bytes); }, "moved out and dropped"},
        {[](GrowingBytes& bytes) { GrowingBytes other(reinterpret_cast<const uint8_t*>("x"), 1); other = std::move(bytes); }, "moved over another"},
        {[](GrowingBytes& bytes) {
             const GrowingBytes::HandedOver handed = bytes.handOver();
             EXPECT_TRUE(bytes.empty());
             handed.giveBack(handed.data, handed.context);
         },
         "handed over and given back"},
        {[](GrowingBytes& bytes) { bytes = GrowingBytes(); }, "emptied"},
    };
    for (const Case& c : cases) {
        GrowingBytes bytes;
        // Small pieces over the heap and into pages of its own, then a large one.
        size_t at = 0;
        for (const size_t piece : {size_t(1), size_t(4095), size_t(65536), size_t(200000), size_t(65536), size_t(1 << 20), size_t(1500000)}) {
            bytes.append(source.data() + at, piece);
            at += piece;
            ASSERT_EQ(bytes.size(), at) << c.label;
            ASSERT_GE(bytes.capacity(), at) << c.label;
        }
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), source.begin())) << c.label;
        // Where a sanitizer watches the heap, every byte is on it.
        EXPECT_EQ(GrowingBytes::mappedBytes() > mappedBefore, GrowingBytes::kGrowsInPlace) << c.label;
        // Shrinking keeps the bytes, in pages or back on the heap.
        bytes.shrinkToFit();
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), source.begin())) << c.label;
        c.end(bytes);
        EXPECT_EQ(GrowingBytes::mappedBytes(), mappedBefore) << c.label;
    }
    // Pages given back are kept: the next storage that passes the heap grows within them,
    // counting only its capacity, and hands over no more than that.
    if (GrowingBytes::kGrowsInPlace) {
        GrowingBytes first;
        first.append(source.data(), 3 << 20);
        const uint8_t* pages = first.data();
        first.release();
        GrowingBytes next;
        next.append(source.data(), 300000);
        EXPECT_EQ(next.data(), pages);
        EXPECT_LT(GrowingBytes::mappedBytes() - mappedBefore, 400000u);
        next.append(source.data() + 300000, (2 << 20) - 300000);
        EXPECT_EQ(next.data(), pages);
        EXPECT_TRUE(std::equal(next.begin(), next.end(), source.begin()));
        const GrowingBytes::HandedOver handed = next.handOver();
        EXPECT_EQ(GrowingBytes::mappedBytes() - mappedBefore, reinterpret_cast<size_t>(handed.context));
        handed.giveBack(handed.data, handed.context);
        EXPECT_EQ(GrowingBytes::mappedBytes(), mappedBefore);
    }
    // Storage reserved past what came, then given back to the heap's size.
    GrowingBytes small;
    small.reserve(1 << 20);
    small.append(source.data(), 1000);
    small.shrinkToFit();
    EXPECT_EQ(small.capacity(), 1000u);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), source.begin()));
    small.release();
    EXPECT_EQ(GrowingBytes::mappedBytes(), mappedBefore);
}

// Under AddressSanitizer storage given back is poisoned while it is kept, whichever way it went
// back, and storage taken from kept pages is poisoned past its capacity: a stale pointer's
// touch is reported.
TEST(GrowingBytesTest, KeptPagesArePoisonedUntilStorageTakesThem)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer only";
#else
    const std::vector<uint8_t> source = pattern(3 << 20);
    struct Case {
        std::function<void(GrowingBytes&)> end;
        const char* label;
    };
    const Case cases[] = {
        {[](GrowingBytes& bytes) { bytes.release(); }, "released"},
        {[](GrowingBytes& bytes) {
             const GrowingBytes::HandedOver handed = bytes.handOver();
             handed.giveBack(handed.data, handed.context);
         },
         "handed over and given back"},
    };
    for (const Case& c : cases) {
        GrowingBytes first;
        first.append(source.data(), 3 << 20);
        const uint8_t* pages = first.data();
        c.end(first);
        EXPECT_TRUE(__asan_address_is_poisoned(pages)) << c.label;
        EXPECT_TRUE(__asan_address_is_poisoned(pages + (3 << 20) - 1)) << c.label;
        EXPECT_DEATH(const_cast<volatile uint8_t*>(pages)[4096] = 1, "use-after-poison") << c.label;
        // The next storage past the heap takes them: open to its capacity, poisoned past it,
        // and open further as it grows within them.
        GrowingBytes next;
        next.append(source.data(), 300000);
        ASSERT_EQ(next.data(), pages) << c.label;
        EXPECT_EQ(__asan_region_is_poisoned(const_cast<uint8_t*>(pages), next.capacity()), nullptr) << c.label;
        EXPECT_TRUE(__asan_address_is_poisoned(pages + next.capacity())) << c.label;
        next.append(source.data() + 300000, 700000);
        EXPECT_EQ(__asan_region_is_poisoned(const_cast<uint8_t*>(pages), next.capacity()), nullptr) << c.label;
        EXPECT_TRUE(__asan_address_is_poisoned(pages + next.capacity())) << c.label;
        EXPECT_TRUE(std::equal(next.begin(), next.end(), source.begin())) << c.label;
        // Handed over, it is open to its end, and the pages past it go.
        const GrowingBytes::HandedOver handed = next.handOver();
        EXPECT_EQ(__asan_region_is_poisoned(handed.data, reinterpret_cast<size_t>(handed.context)), nullptr) << c.label;
        handed.giveBack(handed.data, handed.context);
        EXPECT_TRUE(__asan_address_is_poisoned(handed.data)) << c.label;
    }
#endif
}

} // namespace
