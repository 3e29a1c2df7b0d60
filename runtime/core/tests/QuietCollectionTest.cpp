// When the engine collects for storage handed to it: frames at given times with the storage
// held, and the frames at which a collection is due.

#include "runtime/core/QuietCollection.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolvan;

namespace {

constexpr uint64_t MiB = 1 << 20;

TEST(QuietCollectionTest, CollectsOnceTheHandingOverStopsAndRetriesLessOftenWhenNothingComesBack)
{
    struct Frame {
        double at;     // seconds
        uint64_t held; // MiB before a collection
        uint64_t left; // MiB after one, if it runs here
    };
    struct Case {
        std::vector<Frame> frames;
        std::vector<double> collections;
        const char* label;
    };
    const Case cases[] = {
        {{{0, 100, 0}, {0.5, 200, 0}, {1.0, 300, 0}, {1.9, 300, 0}, {2.0, 300, 0}, {2.1, 0, 0}, {30, 0, 0}},
         {2.0},
         "dropped and quiet: one collection a second after the last storage came"},
        {{{0, 20, 20}, {5, 20, 20}, {60, 20, 20}}, {}, "less than is worth a collection: none"},
        {{{0, 100, 0}, {0.5, 120, 0}, {1.0, 140, 0}, {1.4, 160, 0}, {1.8, 180, 0}}, {}, "storage keeps coming: the engine's"},
        // Kept through the collection: none until the retry, and each collection that gives
        // nothing back doubles the wait for the next; one that does brings it back to 10 s.
        {{{0, 100, 100}, {1, 100, 100}, {2, 100, 100}, {20.9, 100, 100}, {21, 100, 100}, {60.9, 100, 100},
          {61, 100, 100}, {140, 100, 100}, {141, 100, 0}, {142, 0, 0}, {400, 0, 0}},
         {1, 21, 61, 141},
         "kept through it: retries after 20, 40, 80 s"},
        {{{0, 100, 100}, {1, 100, 100}, {21, 100, 10}, {31, 10, 10}, {32, 40, 40}, {33, 40, 40}, {43, 40, 40}, {53, 40, 40}},
         {1, 21, 33, 53},
         "a collection that gave back: the next retry 10 s after it"},
        {{{0, 100, 100}, {1, 100, 100}, {2, 140, 140}, {3, 140, 140}, {4, 200, 200}, {5, 200, 200}},
         {1, 5},
         "storage since the last collection: half of what it left, at least"},
        {{{0, 300, 0}, {0.5, 100, 0}, {1.2, 100, 0}, {1.6, 100, 0}}, {1.2}, "the engine collected part on its own"},
    };
    for (const Case& c : cases) {
        QuietCollection quiet;
        std::vector<double> collections;
        for (const Frame& frame : c.frames) {
            if (quiet.due(frame.at, frame.held * MiB)) {
                collections.push_back(frame.at);
                quiet.collected(frame.at, frame.left * MiB);
            }
        }
        EXPECT_EQ(collections, c.collections) << c.label;
    }
}

} // namespace
