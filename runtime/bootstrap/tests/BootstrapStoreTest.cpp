// The embedded store and the launch of each mode.

#include "runtime/bootstrap/BootstrapStore.h"
#include "runtime/bootstrap/MemoryUsageInfo.h"
#include "runtime/bootstrap/RuntimeContext.h"
#include "runtime/bootstrap/tests/support/PlayerTesting.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace tolvan::test {
namespace {

// Inflates the embedded scripts and checks them against the offset and length constants, feeds the
// inflater bad input, then starts a player in each mode and asks the script context which globals
// exist. The store tests work on the raw bytes without a player. The mode tests use the PlayerTest
// fixture, where startPlayer runs the scripts whose effects evaluate then reads. The last test
// drives the low-memory check with a made-up memory reading.
TEST(BootstrapStoreTest, InflatesToThreeScriptsEachEndedByOneNul)
{
    // These two bytes are a zlib header: deflate with a 32 KB window, at the strongest compression
    // level.
    EXPECT_EQ(kBootstrapStore[0], 0x78);
    EXPECT_EQ(kBootstrapStore[1], 0xDA);
    std::string store;
    ASSERT_TRUE(inflateJsBootstrap(store));
    ASSERT_EQ(store.size(), kBootstrapInflatedSize);
    std::vector<size_t> nuls;
    for (size_t i = 0; i < store.size(); ++i)
        if (store[i] == '\0')
            nuls.push_back(i);
    // Comparing the whole list also catches a stray NUL inside a script, which would cut it short
    // when read as a C string.
    const std::vector<size_t> expected = {kXmlParserOffset + kXmlParserLength, kWAGameOffset + kWAGameLength,
                                          kWebGameOffset + kWebGameLength};
    EXPECT_EQ(nuls, expected);
    EXPECT_EQ(kWAGameOffset, kXmlParserLength + 1);
    EXPECT_EQ(kWebGameOffset, kWAGameOffset + kWAGameLength + 1);
}

TEST(BootstrapStoreTest, DamagedStoreIsRefused)
{
    std::vector<unsigned char> damaged(kBootstrapStore, kBootstrapStore + kBootstrapStoredSize);
    // XOR with a non-zero value is sure to change the byte.
    damaged[damaged.size() / 2] ^= 0x5A;
    // Starts non-empty to show that a failed inflate clears the output.
    std::string out = "old";
    EXPECT_FALSE(inflateJsBootstrap(out, damaged.data(), damaged.size(), kBootstrapInflatedSize));
    EXPECT_TRUE(out.empty());
    // A whole stream of the wrong size is refused as well.
    EXPECT_FALSE(inflateJsBootstrap(out, kBootstrapStore, kBootstrapStoredSize, kBootstrapInflatedSize + 1));
    // Truncated input.
    EXPECT_FALSE(inflateJsBootstrap(out, kBootstrapStore, kBootstrapStoredSize / 2, kBootstrapInflatedSize));
}

TEST_F(PlayerTest, BrowserModeRunsTheXmlParserAndTheBrowserLayer)
{
    startPlayer();
    EXPECT_EQ(evaluate("typeof DOMParser"), "function");
    EXPECT_EQ(evaluate("new DOMParser().parseFromString('<a k=\"v\"/>', 'text/xml').documentElement.getAttribute('k')"),
              "v");
    EXPECT_EQ(evaluate("typeof window"), "object");
}

TEST_F(PlayerTest, MiniGameModeRunsOnlyItsLayerAndCallsLaunch)
{
    startPlayer({{"runtime.mode", "1"}});
    EXPECT_EQ(evaluate("typeof DOMParser"), "undefined");
    EXPECT_EQ(evaluate("typeof tolvan_native.launch"), "function");
}

TEST(MemoryUsageInfoTest, WarningsNeverLatchTheLowState)
{
    MemoryUsageInfo info;
    // Static, so that the lambda can read it without a capture.
    static double used = 0;
    info.setUsedMemoryReaderForTesting([] { return used; });
    used = 1e12; // far above any threshold
    // High use alone is not reported as low; a warning has to come first.
    EXPECT_FALSE(info.lowMemory());
    info.handleMemoryWarning();
    EXPECT_TRUE(info.lowMemory());
    // A second warning while low is used up too.
    info.handleMemoryWarning();
    EXPECT_TRUE(info.lowMemory());
    used = 0;
    // The state follows the current reading, and asking twice shows that no earlier warning is
    // left to raise it again.
    EXPECT_FALSE(info.lowMemory());
    EXPECT_FALSE(info.lowMemory());
}

} // namespace
} // namespace tolvan::test
