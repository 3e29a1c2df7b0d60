/*
 * Plays short screen histories through ShowingLoad and counts the requests they lead to. Each
 * history is a string of letters; requestsFor() turns every letter into a call, in order, and the
 * test compares the total with the row.
 */
#include "platformsdk/ui/ShowingLoad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvan;

namespace {

// What happens to the screen, a letter for each report: m made or mapped, u unmapped, f a frame
// drawn, a the request answered.
struct Row {
    const char* name;
    const char* reports;
    // How many requests the reports send.
    int asked;
};

int requestsFor(const std::string& reports)
{
    // A new object for each history, so nothing carries over from one row to the next.
    ShowingLoad load;
    int asked = 0;
    for (char report : reports) {
        switch (report) {
        case 'm':
            asked += load.shown();
            break;
        case 'u':
            load.hidden();
            break;
        case 'f':
            load.frameDrawn();
            break;
        case 'a':
            load.answered();
            break;
        }
    }
    return asked;
}

TEST(ShowingLoadTest, EachShowingThePlayerSeesAsksOnce)
{
    // In "mauffm" the first m asks, a settles that request, two frames out of view end the
    // showing, and the last m asks again: 2. With a single f, as in "maufm", the showing goes on
    // and the count stays 1.
    const Row rows[] = {
        {"made: asks", "m", 1},
        {"made, then mapped: one showing", "mam", 1},
        {"mapped before its answer: one showing", "mma", 1},
        {"back after two frames without it", "mauffm", 2},
        {"each return asks", "mauffmauffmauffm", 4},
        {"out and back within the same frame", "mauma", 1},
        {"out for a single frame: not gone", "maufm", 1},
        {"mapped twice on one return", "mauffmm", 2},
        {"mapped twice on one return, answered between", "mauffmam", 2},
        {"a flicker right after a return", "mauffmaufm", 2},
        {"back while the last request is still out", "muffm", 1},
        {"its answer serves the return; the next return asks", "muffmauffm", 2},
        {"frames while in view end nothing", "maffffuma", 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(requestsFor(row.reports), row.asked) << row.name << " (" << row.reports << ")";
}

} // namespace
