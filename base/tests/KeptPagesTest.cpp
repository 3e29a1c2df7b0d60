// Pages kept for storage to come: which region a storage takes, and what is kept at most.

#include "base/KeptPages.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/mman.h>
#include <vector>

using namespace tolvan;

namespace {

constexpr size_t MiB = 1 << 20;

KeptPages::Region pages(size_t length)
{
    void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(data, MAP_FAILED);
    return {data, length};
}

TEST(KeptPagesTest, AStorageTakesTheShortestRegionThatFitsElseTheLongest)
{
    struct Case {
        std::vector<size_t> kept; // MiB, in the order kept
        size_t wanted;            // MiB
        size_t taken;             // MiB, 0 for none
        const char* label;
    };
    const Case cases[] = {
        {{}, 1, 0, "nothing kept"},
        {{4, 1, 2}, 2, 2, "the shortest that fits"},
        {{4, 1, 2}, 1, 1, "one exactly as long"},
        {{1, 3, 2}, 5, 3, "none fits: the longest, to grow"},
        {{9, 9, 9, 9, 9}, 1, 9, "past the bytes kept the oldest went back"},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 2}, 2, 2, "past the regions kept the oldest went back"},
        {{40}, 1, 0, "a region larger than all kept goes back at once"},
    };
    for (const Case& c : cases) {
        KeptPages kept;
        size_t total = 0;
        for (const size_t length : c.kept) {
            kept.keep(pages(length * MiB));
            total += length * MiB;
        }
        EXPECT_LE(kept.bytes(), KeptPages::kKeptBytes) << c.label;
        EXPECT_LE(kept.bytes(), total) << c.label;
        const KeptPages::Region taken = kept.take(c.wanted * MiB);
        EXPECT_EQ(taken.length, c.taken * MiB) << c.label;
        if (taken.data) {
            // Its pages are there to be written.
            static_cast<char*>(taken.data)[taken.length - 1] = 1;
            munmap(taken.data, taken.length);
        }
        // Whatever was kept can be taken back, region by region, until nothing is left.
        for (KeptPages::Region rest = kept.take(1); rest.data; rest = kept.take(1))
            munmap(rest.data, rest.length);
        EXPECT_EQ(kept.bytes(), 0u) << c.label;
    }
}

} // namespace
