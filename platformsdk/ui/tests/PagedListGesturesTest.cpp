/*
 * Drives PagedListGestures with scripted reports of wheel notches, presses, drags, reached ends
 * and layouts, and checks the verdict on each. No widget or loader takes part: every step supplies
 * the view's measurements and says whether the list is idle, so a page load is simply a step with
 * that flag off. Small helpers build the steps with their expected answers, and a table groups
 * them into named cases. Steps within a case share one object and depend on their order, because
 * an earlier report decides whether a later one may still ask.
 */
#include "platformsdk/ui/PagedListGestures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvan;

namespace {

using View = PagedListGestures::View;

// Views of a list of 1000 points in a view of 755: scrolled to its end or not; rows that end
// inside the view, and the same after a page came in.
const View kAtEnd{1, 245, 1000, 755};
// Shows 0 to 755 of 1000, so 245 points remain below; in the view above, 245 + 755 reaches exactly
// 1000.
const View kNotAtEnd{1, 0, 1000, 755};
// 300 points fit into 755, so the end is in view without scrolling.
const View kShort{1, 0, 300, 755};
// The first value and the height both differ from the view before, which makes this news to a
// layout, while a repeat of the same view is not.
const View kShortMore{2, 0, 500, 755};
// With all sizes zero the end would seem to be in view (0 + 0 reaches 0), yet such a layout must
// not ask.
const View kNotLaidOut{1, 0, 0, 0};

// Travel allowed to a tap: (3, -4) is 5 long and stays a tap, while 20 or 30 takes the press from
// the rows.
constexpr double kTap = 8;

// One report and the verdict it must get.
struct Step {
    // The helpers fill this aggregate by position, so a change in the order of its fields has to
    // be followed in each of them.
    enum Kind { WheelDown, WheelUp, Press, Travel, Bottom, Layout } kind;
    View view{};
    // False while a page is loading.
    bool idle = true;
    // Whether this report must lead to asking for a page.
    bool ask = false;
    // Travel only: how far, and whether the press is taken from the rows.
    double dx = 0, dy = 0;
    bool take = false;
};

Step wheelDown(View view, bool idle, bool ask) { return {Step::WheelDown, view, idle, ask}; }
Step bottom(View view, bool idle, bool ask) { return {Step::Bottom, view, idle, ask}; }
Step layout(View view, bool idle, bool ask) { return {Step::Layout, view, idle, ask}; }
Step press() { return {Step::Press}; }
// Distances come first here but after the ask flag in Step, hence the reordering in the return.
Step travel(double dx, double dy, View view, bool idle, bool ask, bool take)
{
    return {Step::Travel, view, idle, ask, dx, dy, take};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
};

} // namespace

TEST(PagedListGesturesTest, EachGestureAsksOnceAndAPressThatTravelsIsNoTap)
{
    constexpr bool idle = true, loading = false;
    // Two rules run through the table. A gesture made during a load is used up: the later reports
    // that belong to it ask nothing. A layout during a load is not: kShortMore is refused while
    // loading and still asks once the list is idle.
    const Case cases[] = {
        // The lists that scroll asked a failed page again a frame or two after its failure:
        // the layout that followed took the end in view for news.
        {"a notch that scrolls to the end asks there, once",
         {wheelDown(kNotAtEnd, idle, false), bottom(kAtEnd, idle, true), layout(kAtEnd, idle, false),
          bottom(kAtEnd, idle, false), layout(kAtEnd, idle, false)}},
        {"a notch at the end asks, and the layouts after its failure do not",
         {wheelDown(kAtEnd, idle, true), layout(kAtEnd, idle, false), wheelDown(kAtEnd, idle, true)}},
        {"a notch while a page loads asks nothing, then or later",
         {layout(kShort, idle, true), wheelDown(kShort, loading, false), layout(kShort, idle, false),
          bottom(kShort, idle, false), wheelDown(kShort, idle, true)}},
        {"a notch short of the end while a page loads leaves its scroll nothing to ask",
         {wheelDown(kNotAtEnd, loading, false), bottom(kAtEnd, idle, false)}},
        {"a notch up asks nothing", {{Step::WheelUp, kAtEnd, idle, false}, bottom(kAtEnd, idle, false)}},
        {"rows that end in the view ask once for what it shows",
         {layout(kNotLaidOut, idle, false), layout(kShort, idle, true), layout(kShort, idle, false),
          layout(kShortMore, loading, false), layout(kShortMore, idle, true), layout(kNotAtEnd, idle, false)}},
        {"the end reached by a scroll bar or a key asks",
         {wheelDown(kAtEnd, idle, true), press(), bottom(kAtEnd, idle, true), bottom(kAtEnd, idle, false)}},
        // A pull on a row opened the row too.
        {"a pull at the end asks once and is no tap",
         {press(), travel(0, -5, kShort, idle, false, false), travel(0, -20, kShort, idle, false, true),
          travel(0, -45, kShort, idle, true, false), travel(0, -60, kShort, idle, false, false)}},
        {"a pull on a list that does not end in view asks nothing and is no tap",
         {press(), travel(0, -55, kNotAtEnd, idle, false, true)}},
        {"a pull while a page loads asks nothing, then or later",
         {press(), travel(0, -45, kShort, loading, false, true), travel(0, -60, kShort, idle, false, false)}},
        {"a press that wobbles is a tap", {press(), travel(3, -4, kShort, idle, false, false)}},
        {"a sideways drag is no tap", {press(), travel(30, 0, kShort, idle, false, true)}},
        {"each press is a gesture of its own",
         {press(), travel(0, -45, kShort, idle, true, true), press(), travel(0, -45, kShort, idle, true, true)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so no gesture or remembered view leaks into the next.
        PagedListGestures gestures;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Nested inside the case's trace, so a failure names both the case and its step,
            // counted from 0.
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = c.steps[i];
            switch (step.kind) {
            case Step::WheelDown:
            case Step::WheelUp:
                EXPECT_EQ(gestures.wheel(step.kind == Step::WheelDown, step.view, step.idle), step.ask);
                break;
            case Step::Press:
                gestures.pressed();
                break;
            case Step::Travel: {
                const auto verdict = gestures.travelled(step.dx, step.dy, kTap, step.view, step.idle);
                // Asking and taking are separate verdicts with separate distances: in the pull at
                // the end, 20 points take the press without asking, and 45 ask without taking it
                // again.
                EXPECT_EQ(verdict.ask, step.ask);
                EXPECT_EQ(verdict.take, step.take);
                break;
            }
            case Step::Bottom:
                EXPECT_EQ(gestures.bottomReached(step.view, step.idle), step.ask);
                break;
            case Step::Layout:
                EXPECT_EQ(gestures.laidOut(step.view, step.idle), step.ask);
                break;
            }
        }
    }
}
