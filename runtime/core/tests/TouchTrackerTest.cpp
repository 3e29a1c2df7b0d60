/*
 * Checks how touches turn into named hook calls: which sequences end in a click, how moves are
 * held back once the hooks have used up their time, and what happens to touches that are cancelled
 * or unknown. The fixture's helpers feed the tracker one event at a time, and its hook stores each
 * call for the test to compare. Two clocks are involved: event times are passed in seconds and
 * decide clicks, while the fixture's millisecond clock moves only by what each hook costs and
 * drives the move budget. The last two tests put the tracker behind the view-touch adapter and in
 * front of a real script engine.
 */
#include "runtime/core/ScreenMetrics.h"
#include "runtime/core/TouchEvents.h"
#include "runtime/core/TouchTracker.h"
#include "support/ScriptTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvan;

namespace {

// Owns copies of the ids and coordinates, because the pointers a hook receives refer to locals of
// the helpers below and are gone by the time a test looks at the call.
struct Call {
    std::string name;
    std::vector<int64_t> ids;
    std::vector<float> xs, ys;
};

// A tracker whose hooks are recorded and whose clock is advanced by hand or by the hooks.
class TouchTrackerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The metrics outlive a single test, and one test here changes window size and pixel
        // ratio; without the reset its scaling could leak into the coordinates others expect.
        screenMetrics().reset();
        tracker.setEnabled(true);
    }

    void down(int64_t id, float x, float y, double time) { tracker.touchDown(1, &id, &x, &y, time); }
    void up(int64_t id, float x, float y, double time) { tracker.touchUp(1, &id, &x, &y, time); }
    void cancel(int64_t id, double time)
    {
        float x = 0, y = 0;
        tracker.touchCancel(1, &id, &x, &y, time);
    }
    // The count comes from ids alone, so xs and ys must be at least as long.
    void move(std::vector<int64_t> ids, std::vector<float> xs, std::vector<float> ys)
    {
        tracker.touchMove(int(ids.size()), ids.data(), xs.data(), ys.data(), false);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const Call& call : calls)
            result.push_back(call.name);
        return result;
    }

    test::LogCapture log;
    std::vector<Call> calls;
    double now = 0;            // milliseconds
    double handlerCost = 0;    // what each hook costs on the clock
    // Declared after the members its hooks use, so it is destroyed before them.
    TouchTracker tracker {
        [this](const char* name, int count, const int64_t* ids, const float* xs, const float* ys) {
            calls.push_back({name, {ids, ids + count}, {xs, xs + count}, {ys, ys + count}});
            // Advancing the clock inside the hook makes the call look slow to the tracker without
            // any real waiting.
            now += handlerCost;
        },
        [this] { return now; }};
};

} // namespace

TEST_F(TouchTrackerTest, ShortEndsClickAndCancelsNever)
{
    struct Case {
        const char* label;
        double seconds;
        bool cancelled;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"short tap", 0.2, false, {"touchDown", "touchUp", "click"}},
        {"just under", 0.499, false, {"touchDown", "touchUp", "click"}},
        {"long press", 0.5, false, {"touchDown", "touchUp"}},
        {"short cancel", 0.2, true, {"touchDown", "touchCancel"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        down(7, 10, 20, 100.0);
        if (c.cancelled)
            cancel(7, 100.0 + c.seconds);
        else
            up(7, 30, 40, 100.0 + c.seconds);
        EXPECT_EQ(names(), c.expected) << c.label;
        EXPECT_EQ(tracker.activeCount(), 0u) << c.label;
        // The down was at 10,20 and the up at 30,40, so this pins the click to the place where the
        // finger lifted.
        if (c.expected.back() == "click") {
            EXPECT_EQ(calls.back().ids, std::vector<int64_t>{7}) << c.label;
            EXPECT_EQ(calls.back().xs, std::vector<float>{30}) << c.label;
            EXPECT_EQ(calls.back().ys, std::vector<float>{40}) << c.label;
        }
    }
}

// Had the second down restarted touch 5, its end at 3.2 would be a 0.2 second tap and click;
// measured from 1.0 it lasts 2.2 seconds. Both irregular events still reach the hooks besides
// being logged.
TEST_F(TouchTrackerTest, RepeatedBeginAndUnknownEndAreLoggedAndDoNotClick)
{
    down(5, 0, 0, 1.0);
    down(5, 0, 0, 3.0); // keeps the first start: ending at 3.2 is a long press
    up(5, 0, 0, 3.2);
    up(9, 0, 0, 3.3);
    EXPECT_EQ(names(), (std::vector<std::string>{"touchDown", "touchDown", "touchUp", "touchUp"}));
    const std::string text = log.all();
    EXPECT_NE(text.find("ERROR:Touch begins: touch 5 already exists."), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR:Touch ends: touch 9 does not exist."), std::string::npos) << text;
}

TEST_F(TouchTrackerTest, CancelAllCancelsEveryTouchAtOriginAndDropsTheirMoves)
{
    down(1, 5, 5, 0);
    down(2, 6, 6, 0);
    handlerCost = 20; // the first move uses up the budget, the next one is coalesced
    move({1}, {8}, {8});
    move({2}, {9}, {9});
    ASSERT_EQ(tracker.pendingMoveCount(), 1u);
    // Leaves only what cancelAll dispatches: one call per touch, at 0,0 instead of the last known
    // position.
    calls.clear();
    tracker.cancelAll();
    ASSERT_EQ(calls.size(), 2u);
    for (const Call& call : calls) {
        EXPECT_EQ(call.name, "touchCancel");
        EXPECT_EQ(call.xs, std::vector<float>{0});
        EXPECT_EQ(call.ys, std::vector<float>{0});
    }
    EXPECT_EQ(tracker.activeCount(), 0u);
    EXPECT_EQ(tracker.pendingMoveCount(), 0u);
    calls.clear();
    // A coalesced move that survived the cancel would surface here, after its touch had already
    // ended for the receiver.
    tracker.flushMoves();
    EXPECT_TRUE(calls.empty());
}

TEST_F(TouchTrackerTest, MovesBeyondTheBudgetAreCoalescedIntoOneBatchAtFrameStart)
{
    // The two downs also advance the clock, by 8 ms in total, but only move dispatches are
    // charged: the full 10 is still there for the first move.
    handlerCost = 4;
    down(1, 0, 0, 0);
    down(2, 0, 0, 0);
    calls.clear();
    move({1, 2}, {1, 1}, {1, 1}); // budget 10 -> 6
    move({1}, {2}, {2});          // 6 -> 2
    move({2}, {3}, {3});          // 2 -> -2: still dispatched
    move({1}, {4}, {4});          // coalesced
    move({1, 2}, {5, 6}, {5, 6}); // coalesced, replacing the earlier entry of touch 1
    ASSERT_EQ(calls.size(), 3u);
    // Pending entries are counted per touch, not per move call: touch 1 was coalesced twice but
    // holds one entry, with x 5 in place of 4.
    EXPECT_EQ(tracker.pendingMoveCount(), 2u);

    calls.clear();
    tracker.flushMoves();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "touchMove");
    EXPECT_EQ(calls[0].ids, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(calls[0].xs, (std::vector<float>{5, 6}));
    // The batch's own cost shortens the next frame's budget.
    EXPECT_DOUBLE_EQ(tracker.moveBudget(), 6.0);

    // With nothing pending the flush calls no hook, so no cost is deducted and the full budget
    // returns.
    calls.clear();
    tracker.flushMoves();
    EXPECT_TRUE(calls.empty());
    EXPECT_DOUBLE_EQ(tracker.moveBudget(), TouchTracker::kMoveBudgetMs);
}

TEST_F(TouchTrackerTest, EndingOrCancellingATouchDropsItsCoalescedMove)
{
    // At 20 ms a call, the first move overspends the budget, so the second is held back with one
    // entry for each touch. The up then drops the entry of touch 1 and the cancel that of touch 2.
    handlerCost = 20;
    for (int64_t id : {1, 2})
        down(id, 0, 0, 0);
    move({1}, {1}, {1});
    move({1, 2}, {2, 2}, {2, 2});
    ASSERT_EQ(tracker.pendingMoveCount(), 2u);
    up(1, 0, 0, 1.0);
    cancel(2, 1.0);
    EXPECT_EQ(tracker.pendingMoveCount(), 0u);
}

TEST_F(TouchTrackerTest, CoordinatesAreCorrectedForThePixelTruncationOnce)
{
    // 101 points at 1.5 give 151 pixels, not 151.5: x is scaled by 151.5 / 151.
    screenMetrics().setWindowSize(101, 100);
    screenMetrics().setDevicePixelRatio(1.5f);
    down(3, 100, 50, 0);
    up(3, 100, 50, 0.1);
    ASSERT_EQ(calls.size(), 3u);
    // About 100.33. The height needs no correction, since 100 points at 1.5 are exactly 150
    // pixels, so y stays 50. The click is checked too: scaling an already corrected x again would
    // show there.
    const float expectedX = 100.0f * float(101 * 1.5f / 151);
    for (const Call& call : calls) {
        EXPECT_FLOAT_EQ(call.xs[0], expectedX) << call.name;
        EXPECT_FLOAT_EQ(call.ys[0], 50.0f) << call.name;
    }
    EXPECT_FALSE(screenMetrics().changed());
}

TEST_F(TouchTrackerTest, DisabledTrackerNeitherDispatchesNorRecords)
{
    // Undoes the enabling done in SetUp, before any touch has begun.
    tracker.setEnabled(false);
    down(1, 0, 0, 0);
    move({1}, {1}, {1});
    tracker.cancelAll();
    tracker.flushMoves();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(tracker.activeCount(), 0u);
}

TEST_F(TouchTrackerTest, TouchEventsForwardPerTouchAndBatchAtMostTenMoves)
{
    // Captured by reference below, so adding 0.1 later makes the first touch a short tap that
    // clicks.
    double seconds = 10.0;
    TouchEvents events([this] { return &tracker; }, [&seconds] { return seconds; });
    std::vector<ViewTouch> touches;
    for (uintptr_t id = 1; id <= 11; ++id)
        touches.push_back({id, float(id), float(id * 2)});
    events.touchesBegan({touches[0], touches[1]});
    // Eleven touches go in and ten come out in a single call; the last one kept is id 10, whose y
    // is 20. Only touches 1 and 2 had begun, yet the others are forwarded as well.
    events.touchesMoved(touches);
    seconds += 0.1;
    events.touchesEnded({touches[0]});
    events.touchesCancelled({touches[1]});
    EXPECT_EQ(names(), (std::vector<std::string>{"touchDown", "touchDown", "touchMove", "touchUp", "click",
                                                 "touchCancel"}));
    ASSERT_EQ(calls[2].ids.size(), 10u);
    EXPECT_EQ(calls[2].ids.back(), 10);
    EXPECT_EQ(calls[2].ys.back(), 20.0f);

    // With no tracker to ask for, events and updates must pass without effect, even though the
    // clock is null too.
    TouchEvents detached([]() -> TouchTracker* { return nullptr; }, nullptr);
    calls.clear();
    detached.touchesBegan({touches[0]});
    detached.update();
    EXPECT_TRUE(calls.empty());
}

namespace {

class TouchHookTest : public test::ScriptTest {};

} // namespace

// Runs the whole path from tracker through engine to script functions installed on tolvan_native.
// The id is 2^32 + 1, so a cut to 32 bits would show up as 1 in the joined text. The quarter
// second between down and up is short enough for a click.
TEST_F(TouchHookTest, TrackerCallsTheRuntimeObjectsHooks)
{
    screenMetrics().reset();
    run("var seen = [];"
        "['touchDown', 'touchUp', 'click'].forEach(function (name) {"
        "  tolvan_native[name] = function (count, ids, xs, ys) {"
        "    seen.push(name + ':' + count + ':' + ids.join() + ':' + xs.join() + ':' + ys.join());"
        "  };"
        "});");
    // Local to the test body, so it is gone before TearDown destroys the engine its hook calls.
    TouchTracker tracker([this](const char* name, int count, const int64_t* ids, const float* xs,
                                const float* ys) { engine->dispatchTouches(name, count, ids, xs, ys); },
                         nullptr);
    tracker.setEnabled(true);
    int64_t id = 4294967297; // beyond 32 bits: scripts get the whole number
    float x = 12.5f, y = 7;
    tracker.touchDown(1, &id, &x, &y, 1.0);
    tracker.touchUp(1, &id, &x, &y, 1.25);
    EXPECT_EQ(runString("seen.join('|')"),
              "touchDown:1:4294967297:12.5:7|touchUp:1:4294967297:12.5:7|click:1:4294967297:12.5:7");
}
