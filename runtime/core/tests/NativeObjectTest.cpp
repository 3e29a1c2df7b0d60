// Lifetimes of native objects and their script wrappers in a real JavaScriptCore context.

#include "runtime/core/CoreFunction.h"
#include "runtime/core/CoreObject.h"
#include "runtime/core/ObjectRef.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/core/tests/support/TestObjects.h"

// Declared by hand, as JavaScriptCore's public headers do not offer it. The collection is over
// when the call returns, so a test can set a flag for exactly its duration.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace tolvan::test {
namespace {

// Puts the three test classes on the global object and checks, after the engine has gone, that as
// many objects were destroyed as were made and none of them twice.
class NativeObjectTest : public ScriptTest {
protected:
    void SetUp() override
    {
        Lifetimes::reset();
        ScriptTest::SetUp();
        registerScriptClass(context, counterScriptClass, global());
        registerScriptClass(context, fixedScriptClass, global());
        registerScriptClass(context, brokenScriptClass, global());
    }
    void TearDown() override
    {
        // The engine goes down first: objects still owned by their wrappers are destroyed with it,
        // so the counts can only balance afterwards.
        ScriptTest::TearDown();
        EXPECT_FALSE(Lifetimes::duplicate) << "an object was destroyed twice";
        EXPECT_EQ(Lifetimes::made, Lifetimes::destroyed) << "objects outlived the engine";
    }

    // Hands `count` natively made objects to the script without keeping them anywhere, so
    // only the holds keep their wrappers. Not inlined: no wrapper pointer stays on the stack.
    __attribute__((noinline)) std::vector<Counter*> handOver(int count)
    {
        std::vector<Counter*> objects;
        for (int i = 0; i < count; ++i) {
            // A new object starts with its creator's reference, which passes to the caller along
            // with the list: it must unref each object, or the counts at teardown do not match.
            auto* counter = new Counter(i);
            toJsObject(context, counter);
            objects.push_back(counter);
        }
        return objects;
    }
};

TEST_F(NativeObjectTest, ScriptConstructsAClassAndTheWrapperAloneOwnsTheObject)
{
    EXPECT_EQ(runNumber("var c = new Counter(5); c.add(1, 2)"), 8);
    EXPECT_TRUE(runBool("c instanceof Counter"));
    auto* counter = static_cast<Counter*>(privateNativeObject(context, run("c")));
    ASSERT_NE(counter, nullptr);
    // The one reference is the wrapper's. An object made natively would also carry its creator's
    // and, once handed over, the hold's.
    EXPECT_EQ(counter->refCount, 1);
    EXPECT_FALSE(isHeld(counter)) << "script-made objects are not held";
    EXPECT_EQ(Lifetimes::made, 1);
}

TEST_F(NativeObjectTest, RefusingAndFailingConstructorsThrow)
{
    // `var e` makes a global, which the next script assigns to without declaring it again.
    EXPECT_EQ(runString("var e; try { new Fixed(); } catch (x) { e = x; } e"), "TypeError: function is not a constructor");
    EXPECT_EQ(runString("try { new Broken(); } catch (x) { e = x; } e"), "TypeError: the object could not be constructed");
    EXPECT_EQ(Lifetimes::made, 0);
}

TEST_F(NativeObjectTest, CollectedWrappersDestroyTheirObjectsOnceAndOutsideTheCollector)
{
    // Nothing stores the counters, so their wrappers are garbage as soon as the function returns.
    run("(function () { for (var i = 0; i < 200; ++i) new Counter(i); })()");
    EXPECT_EQ(Lifetimes::made, 200);
    // Inside the collector nothing may be destroyed: the release waits for the main thread.
    Lifetimes::forbidden = true;
    JSSynchronousGarbageCollectForDebugging(context);
    Lifetimes::forbidden = false;
    EXPECT_FALSE(Lifetimes::destroyedWhileForbidden);
    // Drops the references that the collected wrappers left behind; the destructors run here,
    // where they are allowed again.
    releaseFinalizedObjects();
    // The collector scans the native stack conservatively, so a few may survive.
    EXPECT_GE(Lifetimes::destroyed, 150);
    // A further collection must not release an object a second time.
    engine->collectGarbageNow();
    EXPECT_FALSE(Lifetimes::duplicate);
}

TEST_F(NativeObjectTest, ScriptHeldObjectsSurviveCollections)
{
    run("var kept = []; for (var i = 0; i < 20; ++i) kept.push(new Counter(i));");
    engine->collectGarbageNow();
    EXPECT_EQ(Lifetimes::destroyed, 0);
    EXPECT_EQ(runNumber("kept[19].add(0, 0)"), 19);
}

TEST_F(NativeObjectTest, HoldsLastFourFramesAndAreRenewedOnEachHandOver)
{
    std::vector<Counter*> objects = handOver(40);
    for (Counter* counter : objects) {
        EXPECT_TRUE(isHeld(counter));
        EXPECT_EQ(counter->protectCount, 1);
        NativeObject::unref(counter); // only the hold and the wrapper keep it now
    }
    Counter* renewed = objects[0];
    // Sweeps at hold frames 0 to 4 keep the objects handed over at frame 0.
    for (int frame = 0; frame <= 4; ++frame) {
        // Handing the first object over again restarts its four frames at 3, while the other 39
        // still count from 0.
        if (frame == 3)
            toJsObject(context, renewed);
        // A hold ends once the sweep's frame is more than 4 past the hand-over. For frame 0 the
        // sweep at 4 keeps it and the one at 5 lets go; for the renewal at 3, 7 - 3 = 4 is kept
        // and 8 - 3 = 5 is not.
        advanceHoldFrame();
    }
    engine->collectGarbageNow();
    EXPECT_EQ(Lifetimes::destroyed, 0) << "held wrappers are protected";
    for (Counter* counter : objects)
        EXPECT_TRUE(isHeld(counter));

    advanceHoldFrame(); // the sweep at frame 5 releases all but the one renewed at frame 3
    EXPECT_TRUE(isHeld(renewed));
    EXPECT_EQ(heldObjectCount(), 1);
    advanceHoldFrame();
    advanceHoldFrame();
    EXPECT_TRUE(isHeld(renewed)) << "renewed at 3: kept through the sweep at 7";
    advanceHoldFrame();
    EXPECT_FALSE(isHeld(renewed)) << "renewed at 3: released by the sweep at 8";
    // The protection ends with the hold, which leaves the wrapper to the collector.
    EXPECT_EQ(renewed->protectCount, 0);

    engine->collectGarbageNow();
    EXPECT_GE(Lifetimes::destroyed, 30) << "unheld wrappers nobody stored are collected";
}

TEST_F(NativeObjectTest, AHandedOverObjectIsNotWrappedTwice)
{
    auto* counter = new Counter(3);
    JSValueRef first = toJsObject(context, counter);
    // The second hand-over must find the bound wrapper and its hold. Another hold would bring the
    // held count to 2 and the references to 4.
    JSValueRef second = toJsObject(context, counter);
    EXPECT_EQ(first, second);
    EXPECT_EQ(heldObjectCount(), 1);
    EXPECT_EQ(counter->refCount, 3); // creator, bound, held
    NativeObject::unref(counter);
}

TEST_F(NativeObjectTest, ProtectedReferencesKeepTheWrapperEvenWhenTakenBeforeIt)
{
    auto* counter = new Counter(1);
    // The slot counts its protection while there is no wrapper yet; the wrapper made below has to
    // take that protection over.
    ObjectRef<Counter> slot(counter);
    NativeObject::unref(counter);
    ASSERT_EQ(counter->protectCount, 1);
    JSValueRef wrapper = toJsObject(context, counter);
    // Ends the hold, which would otherwise keep the wrapper alive and hide whether the slot does.
    releaseHeldObjects();
    setNamedProperty(context, global(), "w", wrapper);
    // The marker exists only on this wrapper, so reading it back after the collection proves that
    // the wrapper survived and was not made anew. Clearing `w` takes away the script's own
    // reference.
    run("w.marker = 'kept'; w = null;");
    engine->collectGarbageNow();
    ASSERT_NE(counter->jsObject, nullptr) << "the slot's reference protects the wrapper";
    EXPECT_EQ(jsValueToStdString(context, getNamedProperty(context, counter->jsObject, "marker")), "kept");
    slot.assign(counter);
    EXPECT_EQ(counter->protectCount, 1) << "assigning the same object again changes nothing";
}

TEST_F(NativeObjectTest, HandlesAreOnePerScriptValue)
{
    run("var f = function () {}; var o = {}; var a = [1]; var c = new Counter(2);");
    // Each conversion returns a reference that the caller must drop, so two lookups of `f` give
    // one handle with a count of 2, and the toCoreFunction below makes it 3.
    NativeObject* first = toNativeObject(context, run("f"));
    NativeObject* second = toNativeObject(context, run("f"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_NE(dynamic_cast<CoreFunction*>(first), nullptr);
    CoreFunction* function = toCoreFunction(context, run("f"));
    EXPECT_EQ(function, first);
    unbindJsObject(function); // handles are not wrappers: nothing to unbind
    EXPECT_TRUE(function->hasValue());
    EXPECT_EQ(function->refCount, 3);

    NativeObject* object = toNativeObject(context, run("o"));
    NativeObject* array = toNativeObject(context, run("a"));
    NativeObject* native = toNativeObject(context, run("c"));
    EXPECT_NE(dynamic_cast<CoreObject*>(object), nullptr);
    EXPECT_NE(dynamic_cast<CoreObject*>(array), nullptr);
    EXPECT_NE(dynamic_cast<Counter*>(native), nullptr);
    EXPECT_EQ(toNativeObject(context, run("3")), nullptr);
    EXPECT_EQ(toCoreFunction(context, run("o")), nullptr);

    int liveBefore = ScriptHandle::liveCount();
    // Six references to four objects: three to the handle of `f` and one each to those of `o` and
    // `a` and to the counter.
    for (NativeObject* each : {first, second, static_cast<NativeObject*>(function), object, array, native})
        NativeObject::unref(each);
    // The handles of `f`, `o` and `a` are gone. The counter is a native object rather than a
    // handle, so it does not enter this count.
    EXPECT_EQ(ScriptHandle::liveCount(), liveBefore - 3);
    // The lookup entry must go together with the handle, or the next conversion of `f` would
    // return a destroyed object.
    EXPECT_EQ(ScriptHandle::find(run("f")), nullptr);
}

TEST_F(NativeObjectTest, EngineTeardownReleasesHandlesThatAreStillReferenced)
{
    CoreFunction* function = toCoreFunction(context, run("(function () { return 7; })"));
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->call(ResultType::Number, nullptr, 0, nullptr).number(), 7);
    // The native side still has its reference here, so the handle outlives the engine: it loses
    // its value, and calling it gives undefined.
    engine->destroy();
    EXPECT_FALSE(function->hasValue());
    EXPECT_TRUE(function->call(ResultType::Value, nullptr, 0, nullptr).isUndefined());
    NativeObject::unref(function);
}

TEST_F(NativeObjectTest, ListenersRemovedOrAddedDuringACallWaitForTheNextPass)
{
    // Listening twice with `first` adds it once. In the first pass `first` removes `second`, which
    // is then not called, and adds `third`, which has to wait: "first1". In the second pass
    // `first` and then `third` run, and listening with `third` again does not double it.
    run("var calls = []; var c = new Counter(0);"
        "function second(n) { calls.push('second' + n); }"
        "function third(n) { calls.push('third' + n); }"
        "function first(n) { calls.push('first' + n); c.unlisten(second); c.listen(third); }"
        "c.listen(first); c.listen(second); c.listen(first);");
    run("c.fire(1)");
    EXPECT_EQ(runString("calls.join()"), "first1");
    run("c.fire(2)");
    EXPECT_EQ(runString("calls.join()"), "first1,first2,third2");
}

} // namespace
} // namespace tolvan::test
