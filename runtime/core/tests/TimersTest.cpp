// Script timers against a real JavaScriptCore context: the frames in which they fire, and
// callbacks that add, clear and re-add timers while a pass runs.

#include "runtime/core/CoreFunction.h"
#include "runtime/core/Timers.h"
#include "runtime/core/tests/support/ScriptTesting.h"

#include <limits>

namespace tolvan::test {
namespace {

class TimersTest;
// The fixture the script's helper functions reach.
TimersTest* current = nullptr;

class TimersTest : public ScriptTest {
public:
    void SetUp() override
    {
        ScriptTest::SetUp();
        run("var fired = [];"
            "function note(tag) { return function () { fired.push(tag + '@' + frame); }; }"
            "var frame = 0;");
    }
    void TearDown() override
    {
        timers.reset();
        ScriptTest::TearDown();
    }

    // A script function as the handle a binding would pass; the caller's reference is dropped
    // once the timer holds its own.
    uint32_t add(const std::string& function, int32_t interval, bool repeat)
    {
        CoreFunction* callback = toCoreFunction(context, run(function));
        const uint32_t id = timers->add(callback, interval, repeat);
        NativeObject::unref(callback);
        return id;
    }
    // Runs `count` passes of `seconds` each, numbering the frames from 1.
    void frames(int count, float seconds)
    {
        for (int i = 0; i < count; ++i) {
            run("++frame;");
            timers->update(seconds);
        }
    }
    std::string firedText() { return runString("fired.join(',')"); }

    std::unique_ptr<Timers> timers = std::make_unique<Timers>();
};

TEST_F(TimersTest, FireInTheFramesTheirIntervalsCover)
{
    // 16.7 ms frames step 16 ms: 84, 68, 52, 36, 20, 4, then -12 fires in the seventh pass.
    EXPECT_EQ(add("note('once')", 100, false), 1u);
    frames(8, 0.0167f);
    EXPECT_EQ(firedText(), "once@7");
    EXPECT_EQ(timers->recordCount(), 0u);

    // A 10 ms repeating timer with 33 ms frames fires once per frame, never catching up.
    run("fired = []; frame = 0;");
    EXPECT_EQ(add("note('every')", 10, true), 2u);
    frames(3, 0.033f);
    EXPECT_EQ(firedText(), "every@1,every@2,every@3");

    // Timers due in the same pass fire in creation order; 0 and below fire at the next pass.
    run("fired = []; frame = 0;");
    timers = std::make_unique<Timers>();
    add("note('a')", 5, false);
    add("note('b')", 0, false);
    add("note('c')", -3, false);
    frames(1, 0.016f);
    EXPECT_EQ(firedText(), "a@1,b@1,c@1");
}

TEST_F(TimersTest, RemovalAnswersAndEffects)
{
    EXPECT_FALSE(timers->remove(1)); // never handed out
    const uint32_t pending = add("note('pending')", 0, false);
    EXPECT_TRUE(timers->remove(pending)); // added in the same frame: never fires
    EXPECT_TRUE(timers->remove(pending)); // marked already: true again, nothing changes
    const uint32_t once = add("note('once')", 0, false);
    frames(1, 0.016f);
    EXPECT_EQ(firedText(), "once@1");
    EXPECT_FALSE(timers->remove(once)); // fired and freed
    EXPECT_FALSE(timers->remove(pending)); // freed at the end of that pass
    EXPECT_EQ(timers->recordCount(), 0u);
}

JSValueRef removeOwn(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t n, const JSValueRef a[], JSValueRef*)
{
    current->timers->remove(uint32_t(jsValueToNumber(ctx, n ? a[0] : nullptr)));
    return JSValueMakeUndefined(ctx);
}

JSValueRef addNew(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    current->add("note('added')", 0, false);
    return JSValueMakeUndefined(ctx);
}

TEST_F(TimersTest, CallbacksThatClearAndAddTimersWhilePassing)
{
    run("var ids = {};"
        "var clearer = function () { fired.push('self@' + frame); ids.removeOwn(ids.self); };"
        "var victimKiller = function () { fired.push('killer@' + frame); ids.removeOwn(ids.victim); };"
        "var adder = function () { fired.push('adder@' + frame); ids.addNew(); };");
    // The script reaches the list through the test's own functions.
    current = this;
    JSObjectRef ids = JSValueToObject(context, run("ids"), nullptr);
    setNamedProperty(context, ids, "removeOwn", makeJsFunction(context, "removeOwn", &removeOwn));
    setNamedProperty(context, ids, "addNew", makeJsFunction(context, "addNew", &addNew));

    run("ids.self = " + std::to_string(add("clearer", 0, true)));
    add("victimKiller", 0, false);
    run("ids.victim = " + std::to_string(add("note('victim')", 0, true)));
    add("adder", 0, false);
    frames(3, 0.016f);
    // The self-clearing repeating timer ran once; the victim, removed earlier in the same pass,
    // never ran; the timer added while firing waited for the next pass.
    EXPECT_EQ(firedText(), "self@1,killer@1,adder@1,added@2");
    EXPECT_EQ(timers->recordCount(), 0u);
    current = nullptr;
}

TEST_F(TimersTest, ExtremeStepsAndIntervalsNeitherWrapNorRepeat)
{
    add("note('max')", std::numeric_limits<int32_t>::max(), true);
    add("note('min')", std::numeric_limits<int32_t>::min(), true);
    frames(1, 1e9f); // a step far beyond any int32
    EXPECT_EQ(firedText(), "max@1,min@1");
    run("fired = [];");
    frames(2, -1e9f); // a clock going backwards never fires a timer early
    EXPECT_EQ(firedText(), "min@2,min@3");
    frames(1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(firedText(), "min@2,min@3,min@4");
}

TEST_F(TimersTest, NoCallbackMeansNoTimer)
{
    EXPECT_EQ(timers->add(nullptr, 10, false), 0u);
    EXPECT_EQ(timers->recordCount(), 0u);
    EXPECT_EQ(add("note('first')", 1, false), 1u); // ids start at 1 all the same
}

} // namespace
} // namespace tolvan::test
