// The binding mechanism: argument rules, the this check, properties and results, through a
// table-defined class in a real JavaScriptCore context.

#include "runtime/bootstrap/TolvanNativeFunctions.h"
#include "runtime/core/NativeRendererApi.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/core/tests/support/TestObjects.h"

#include <cstdio>
#include <cstdlib>

namespace tolvan::test {
namespace {

using testing::HasSubstr;

std::string lastJoined;
// Takes one parameter of each plain type and writes them out, so that a test can read what each
// argument became. std::to_string prints six decimals: 1.5 shows as 1.500000.
std::string joinArgs(const std::string& a, int b, double c, bool d)
{
    lastJoined = a + "," + std::to_string(b) + "," + std::to_string(c) + "," + (d ? "true" : "false");
    return lastJoined;
}
// Adds up raw bytes whatever the element type is. An argument that lends no bytes gives an empty
// view and so 0.
int64_t sumBytes(const TypedArrayView& view)
{
    int64_t sum = 0;
    for (size_t i = 0; i < view.byteLength(); ++i)
        sum += view.data()[i];
    return sum;
}
// Counts in elements, not bytes. An array of another element type gives a view without values, and
// the sum is 0.
double sumInts(const Int32ArrayView& view)
{
    double sum = 0;
    for (size_t i = 0; i < view.count(); ++i)
        sum += view.values()[i];
    return sum;
}
// Byte i becomes 10 + i. The binding builds the view and ends it after the call, which is when a
// plain array receives these bytes.
void fillBytes(Uint8ArrayOutView& view)
{
    for (size_t i = 0; i < view.byteLength(); ++i)
        view.data()[i] = uint8_t(10 + i);
}
// An array argument before a number, as toDataUrl and nrAddCustomImageData take them.
int64_t sumBytesThen(const TypedArrayView& view, double) { return sumBytes(view); }
// Reads the bytes through a script value instead of a view, so that the shrinking-array test
// covers both ways an array can reach a native function.
double sumValueThen(ScriptValue value, double)
{
    double sum = 0;
    for (size_t i = 0; i < value.byteLength(); ++i)
        sum += static_cast<const uint8_t*>(value.bytes())[i];
    return sum;
}
// Receives the arguments as they came, without conversion, so the count is that of the call and
// not of a parameter list.
int countArgs(const ScriptArgs& args) { return int(args.count); }
ScriptValue echo(ScriptValue value) { return value; }
// A context parameter uses up no script argument: in contextIsPassed(5) the 5 arrives as `value`.
JSValueRef contextIsPassed(JSContextRef context, JSValueRef value) { return context ? value : nullptr; }
bool isCounter(NativeObject* object) { return dynamic_cast<Counter*>(object) != nullptr; }
// The creator's reference goes along with the result: no test drops it, yet the counts at teardown
// must match.
ScriptValue make(double start) { return ScriptValue::makeObject(new Counter(start), true); }
// What borrow() returns. The test that sets it owns the object and must unref it and clear the
// pointer, or a later call would hand out a destroyed object.
Counter* shared = nullptr;
Counter* borrow() { return shared; }

// Name and function are template arguments, so the conversions of each row are chosen from the
// function's own parameter types at compile time.
const NativeFunctionEntry testFunctions[] = {
    ScriptFunctions::function<"join", &joinArgs>(),
    ScriptFunctions::function<"sumBytes", &sumBytes>(),
    ScriptFunctions::function<"sumInts", &sumInts>(),
    ScriptFunctions::function<"sumBytesThen", &sumBytesThen>(),
    ScriptFunctions::function<"sumValueThen", &sumValueThen>(),
    ScriptFunctions::function<"fillBytes", &fillBytes>(),
    ScriptFunctions::function<"countArgs", &countArgs>(),
    ScriptFunctions::function<"echo", &echo>(),
    ScriptFunctions::function<"contextIsPassed", &contextIsPassed>(),
    ScriptFunctions::function<"isCounter", &isCounter>(),
    ScriptFunctions::function<"make", &make>(),
    ScriptFunctions::function<"borrow", &borrow>(),
};
// The set's name is the object the scripts call through, as in testing.join().
const ScriptFunctionSet testFunctionSet = {"testing", testFunctions};

// The test classes join the script world through the same rows the runtime's classes use.
const ScriptRegistration testRegistrations[] = {
    {ScriptTarget::Native, ScriptMode::Always, &counterScriptClass},
    {ScriptTarget::Native, ScriptMode::Always, &fixedScriptClass},
    {ScriptTarget::Global, ScriptMode::Always, nullptr, &testFunctionSet},
};

// Starts the engine with the runtime's own functions plus the test rows, so the cases go through
// the same registration as real classes do.
class ScriptBindingTest : public ScriptTest {
protected:
    void SetUp() override
    {
        Lifetimes::reset();
        // The table must be filled in and given to the host before the base class sets up the
        // engine, which takes its classes and functions from it.
        bindings.runtimeFunctions = &tolvanNativeFunctionSet();
        bindings.registrations = testRegistrations;
        host.bindings = &bindings;
        ScriptTest::SetUp();
        // The class is registered on the native object, not on the global one; the alias lets
        // scripts write `new Counter`.
        run("var Counter = tolvan_native.Counter;");
    }
    void TearDown() override
    {
        // Objects owned only by their wrappers are destroyed with the engine, so the counts are
        // compared after it has gone.
        ScriptTest::TearDown();
        EXPECT_FALSE(Lifetimes::duplicate);
        EXPECT_EQ(Lifetimes::made, Lifetimes::destroyed);
    }
    ScriptBindingTable bindings;

    // Counts the log lines that match the whole warning. The log is not cleared within a test, so
    // each expected number includes the warnings from earlier steps.
    int invalidWarnings(const std::string& method) const
    {
        std::string wanted = "WARNING:JSCounter." + method + "() : Invalid Native Object";
        int count = 0;
        for (const std::string& line : log.lines())
            count += line == wanted;
        return count;
    }
};

TEST_F(ScriptBindingTest, ArgumentsConvertByParameterType)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    // Numbers are cut towards zero for an int: 3.9 gives 3 and -3.9 gives -3. 4294967297 is 2^32 +
    // 1 and wraps to 1. A double keeps the sign of -0, and texts such as '12' are read as numbers.
    // Strings arrive as UTF-8: two bytes for the accented letter and four for the surrogate pair.
    const Case cases[] = {
        {"testing.join('a', 2, 1.5, true)", "a,2,1.500000,true"},
        {"testing.join()", "undefined,0,0.000000,false"},                 // missing arguments
        {"testing.join('x')", "x,0,0.000000,false"},
        {"testing.join(1, 3.9, NaN, 'yes')", "1,3,0.000000,true"},        // NaN reads as 0
        {"testing.join(null, -3.9, undefined, 0)", "null,-3,0.000000,false"},
        {"testing.join({}, '12', '2.5', '')", "[object Object],12,2.500000,false"},
        {"testing.join('\\u00e9\\ud83d\\ude00', 4294967297, -0, NaN)", "\xc3\xa9\xf0\x9f\x98\x80,1,-0.000000,false"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(runString(row.script), row.expected) << row.script;
}

TEST_F(ScriptBindingTest, MethodsAndResults)
{
    run("var c = new Counter(10);");
    // The counter keeps its value from call to call: 10 + 1 + 2 = 13, then 2.7 is cut to 2 and
    // gives 15, and sumOf adds the other counter's 5 for 20.
    EXPECT_EQ(runNumber("c.add(1, 2)"), 13);
    EXPECT_EQ(runNumber("c.addInt(2.7)"), 15);
    EXPECT_EQ(runString("c.describe('p', 1, 7)"), "p|true|7");
    EXPECT_EQ(runNumber("c.twice(2)"), 60);                           // a free function row
    EXPECT_EQ(runNumber("c.sumOf(new Counter(5))"), 20);
    EXPECT_EQ(runNumber("c.sumOf({})"), -1);                          // not a Counter: null
    EXPECT_TRUE(runBool("c.twin() instanceof Counter && c.twin().add(0, 0) === 15"));
    EXPECT_TRUE(runBool("testing.make(3) instanceof Counter"));
    shared = new Counter(8);
    // Both calls must return the same wrapper; a new one for each call would fail the comparison.
    EXPECT_TRUE(runBool("testing.borrow() === testing.borrow() && testing.borrow().value === 8"));
    EXPECT_EQ(shared->refCount, 3) << "creator, bound, held: a plain pointer result is borrowed";
    // The result did not take the creator's reference, so the test drops it here. The wrapper and
    // the hold still keep the object.
    NativeObject::unref(shared);
    shared = nullptr;
    EXPECT_EQ(runNumber("testing.countArgs(1, 2, 3)"), 3);
    EXPECT_EQ(runString("testing.echo('same')"), "same");
    EXPECT_TRUE(runBool("var o = {}; testing.echo(o) === o"));
    EXPECT_TRUE(runBool("testing.contextIsPassed(5) === 5"));
    EXPECT_TRUE(runBool("testing.isCounter(c) && !testing.isCounter({})"));
    // The script sees undefined and no exception; the reason goes to the log, checked next.
    EXPECT_TRUE(runBool("c.fail() === undefined"));                   // a native failure stays native
    EXPECT_THAT(log.all(), HasSubstr("ERROR:JSCounter.fail() : broken counter"));
}

TEST_F(ScriptBindingTest, AWrongOrDeadThisIsWarnedAboutAndNeverCast)
{
    // Taken off its object, `add` is a plain function whose `this` is whatever the call supplies.
    run("var c = new Counter(1); var add = c.add;");
    const char* scripts[] = {
        "add.call({}, 1, 2)",                                // a plain object
        "add.call(this, 1, 2)",                              // the global object
        "add(1, 2)",                                         // no this at all
        "add.call(5, 1, 2)",                                 // a number
        "c.twin.call(new Uint8Array(2))",
        "add.call(Object.getPrototypeOf(c), 1, 2)",          // the engine's own prototype object
        "Object.getPrototypeOf(c).add(1, 2)",
    };
    for (const char* script : scripts)
        EXPECT_TRUE(runBool(std::string("(") + script + ") === undefined")) << script;
    // Six of the seven scripts call `add`; the other calls `twin` and is counted under that name
    // below.
    EXPECT_EQ(invalidWarnings("add"), 6);
    // As an argument the prototype is simply not a Counter: the method gets null and returns -1,
    // without a warning.
    EXPECT_EQ(runNumber("c.sumOf(Object.getPrototypeOf(c))"), -1);
    NativeObject* prototype = toNativeObject(context, run("Object.getPrototypeOf(c)"));
    EXPECT_NE(dynamic_cast<CoreObject*>(prototype), nullptr) << "a prototype is a plain script object";
    NativeObject::unref(prototype);
    EXPECT_EQ(invalidWarnings("twin"), 1);

    // Another native class as this: refused by type, not only by the presence of private data.
    auto* fixed = new Fixed();
    // The wrapper is stored on the global object, so it stays reachable after the native reference
    // is dropped.
    setNamedProperty(context, global(), "fixed", toJsObject(context, fixed));
    NativeObject::unref(fixed);
    EXPECT_TRUE(runBool("add.call(fixed, 1, 2) === undefined"));
    EXPECT_EQ(runNumber("c.sumOf(fixed)"), -1);
    // The six from before and the call on `fixed`. Passing `fixed` as an argument to sumOf adds
    // none.
    EXPECT_EQ(invalidWarnings("add"), 7);
    EXPECT_EQ(runNumber("fixed.answer()"), 42);

    // A wrapper whose object was unbound (the runtime stopped) is dead.
    auto* counter = static_cast<Counter*>(privateNativeObject(context, run("c")));
    unbindJsObject(counter);
    // Both the method and the property getter find no object behind the wrapper and give
    // undefined.
    EXPECT_TRUE(runBool("c.add(1, 1) === undefined && c.value === undefined"));
    run("c.label = 'ignored';");
    // Seven from before and one for the dead wrapper. Reading `value` and writing `label` are each
    // counted under the property's own name.
    EXPECT_EQ(invalidWarnings("add"), 8);
    EXPECT_EQ(invalidWarnings("value"), 1);
    EXPECT_EQ(invalidWarnings("label"), 1);
}

TEST_F(ScriptBindingTest, PropertiesAndEnums)
{
    run("var c = new Counter(4);");
    EXPECT_EQ(runNumber("c.value"), 4);
    // The write reaches the native field: add(0, 0) computes with it and returns 8.
    EXPECT_EQ(runNumber("c.value = 8; c.add(0, 0)"), 8);
    EXPECT_EQ(runString("c.label"), "counter");
    EXPECT_EQ(runString("c.label = 'named'; c.label"), "named");
    // fixedName shows the same text as `label`. Assigning to it changes nothing and, in sloppy
    // code, throws nothing.
    EXPECT_EQ(runString("c.fixedName = 'no'; c.fixedName"), "named");  // read only
    EXPECT_EQ(runString("c.mode"), "fast");
    EXPECT_EQ(runString("c.mode = 'exact'; c.mode"), "exact");
    EXPECT_EQ(runString("c.mode = 'bogus'; c.mode"), "exact");          // unknown texts are ignored
    auto* counter = static_cast<Counter*>(privateNativeObject(context, run("c")));
    EXPECT_EQ(counter->mode, Mode::Exact);
    // A value outside the enum's table, which only native code can set. It has no text, so the
    // script reads undefined.
    counter->mode = Mode(7);
    EXPECT_TRUE(runBool("c.mode === undefined"));
}

TEST_F(ScriptBindingTest, ConstantsAreReadOnlyOwnDataOfEveryWrapper)
{
    // Wrappers made by the constructor, by a method, by a function and for a borrowed object.
    shared = new Counter(7);
    run("var made = [new Counter(4), new Counter(5).twin(), testing.make(6), testing.borrow()];");
    // The wrapper in `made` keeps the object from here on, so the creator's reference can go.
    NativeObject::unref(shared);
    shared = nullptr;
    EXPECT_EQ(runString("made.map(function (c) { return c.start; }).join()"), "4,5,6,7");
    // The constant has to be found on the wrapper itself, not on its prototype, as a data property
    // that is enumerable but not writable.
    EXPECT_TRUE(runBool("made.every(function (c) {"
                        "  var d = Object.getOwnPropertyDescriptor(c, 'start');"
                        "  return d && d.value === c.start && !d.writable && d.enumerable; })"));
    // Assignment leaves it: ignored in sloppy code, a TypeError in strict code.
    EXPECT_EQ(runString("made.forEach(function (c) { c.start = 9; });"
                        "made.map(function (c) { return c.start; }).join()"),
              "4,5,6,7");
    // Without a throw the function would end and return undefined, which fails the check.
    EXPECT_TRUE(runBool("(function () { 'use strict';"
                        "  try { made[0].start = 9; } catch (e) { return e instanceof TypeError; } })()"));
    // The native side sets a new value; the wrapper's stays read-only.
    updateConstant(privateNativeObject(context, run("made[1]")), "start", 0);
    // The 0 set natively shows in the second place and the script's 3 is ignored; the other
    // wrappers keep their own values.
    EXPECT_EQ(runString("made[1].start = 3; made.map(function (c) { return c.start; }).join()"), "4,0,6,7");
    // Only the copy on the wrapper is fixed: the object changes as before, its constant not.
    EXPECT_TRUE(runBool("made[0].add(1, 0) === 5 && made[0].start === 4"));
    EXPECT_EQ(static_cast<Counter*>(privateNativeObject(context, run("made[0]")))->start, 4);
    // Reading or assigning the constant does not go through a native accessor, so the `this` check
    // has nothing to warn about.
    EXPECT_EQ(invalidWarnings("start"), 0);
}

TEST_F(ScriptBindingTest, TypedArrayArgumentsAreReadAndWrittenInPlace)
{
    EXPECT_EQ(runNumber("testing.sumBytes(new Uint8Array([1, 2, 3]))"), 6);
    // The view must start at the subarray's offset and stop at its length: 1 + 2 + 3 = 6, without
    // the nines around them.
    EXPECT_EQ(runNumber("testing.sumBytes(new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4))"), 6);
    // 256 is stored as one byte of 1 and one of 0, so the buffer's bytes add up to 1.
    EXPECT_EQ(runNumber("testing.sumBytes(new Uint16Array([256]).buffer)"), 1);
    // The general view takes only typed arrays and buffers, so a plain array gives no bytes. The
    // Int32 view below does copy one.
    EXPECT_EQ(runNumber("testing.sumBytes([1, 2])"), 0);
    EXPECT_EQ(runNumber("testing.sumInts(new Int32Array([5, -2]))"), 3);
    // Each element is converted on its own: 1.5 is cut to 1, '2' is read as 2 and null as 0, which
    // makes 3.
    EXPECT_EQ(runNumber("testing.sumInts([1.5, '2', null])"), 3);     // a plain array is copied
    // Float bits must not be read as ints, so another element type is refused rather than
    // reinterpreted.
    EXPECT_EQ(runNumber("testing.sumInts(new Float32Array([1, 2]))"), 0);
    EXPECT_EQ(runString("var u = new Uint8Array(3); testing.fillBytes(u); u.join()"), "10,11,12");
    // The view works on bytes of its own here and stores them back into the array when it ends.
    EXPECT_EQ(runString("var p = [0, 0, 0, 0]; testing.fillBytes(p); p.join()"), "10,11,12,13");
    // A Float32Array is neither bytes nor a plain array, so nothing is written and both floats
    // stay 0.
    EXPECT_EQ(runString("var f = new Float32Array(2); testing.fillBytes(f); f.join()"), "0,0");
}

TEST_F(ScriptBindingTest, CallbacksPassedToMethodsCanBeKept)
{
    // Once the script ends, only the counter still refers to the callback; the collection below
    // must not take it.
    run("var fired = []; var c = new Counter(0); c.listen(function (n) { fired.push(n); });");
    engine->collectGarbageNow();
    run("c.fire(3); c.fire(4.5);");
    EXPECT_EQ(runString("fired.join()"), "3,4.5");
    // A kept native object survives the script dropping it.
    run("c.keep(new Counter(11));");
    engine->collectGarbageNow();
    auto* counter = static_cast<Counter*>(privateNativeObject(context, run("c")));
    ASSERT_NE(counter->kept.get(), nullptr);
    EXPECT_EQ(static_cast<Counter*>(counter->kept.get())->value, 11);
    EXPECT_NE(counter->kept->jsObject, nullptr) << "the kept reference protects the wrapper";
    // Drops the kept counter while the engine still runs, so that its wrapper is no longer
    // protected when teardown comes.
    counter->kept.clear();
}

// A renderer that reads every byte it is handed, as a real one does.
struct ReadingRenderer : NativeRendererApi {
    void nrInit() override {}
    void nrResize(float, float) override {}
    void nrUpdate(const uint8_t*, size_t) override {}
    void nrUpdateCallbackList(float) override {}
    void nrRender() override {}
    void nrRenderDisplayObject(int64_t, float, bool, float, float, float, float) override {}
    void nrRenderDisplayObject2(int64_t, float, float, bool) override {}
    std::string nrLocalToGlobal(int64_t, float, float) override { return {}; }
    std::string nrGlobalToLocal(int64_t, float, float) override { return {}; }
    void nrGetPixels(int64_t, int64_t, int64_t, int64_t, uint8_t*, size_t) override {}
    void nrActiveBuffer(int64_t, int64_t, int64_t) override {}
    double nrAddCustomImageData(const uint8_t* data, size_t length, int64_t, int64_t, int64_t, int64_t) override
    {
        // Returning the sum lets the script check that all the bytes arrived and were readable.
        double sum = 0;
        for (size_t i = 0; i < length; ++i)
            sum += data[i];
        return sum;
    }
    void nrSetCustomFont(const std::string&, const std::string&) override {}
    double nrGetTextFieldWidth(int64_t) override { return 0; }
    double nrGetTextFieldHeight(int64_t) override { return 0; }
    double nrGetTextWidth(int64_t) override { return 0; }
    double nrGetTextHeight(int64_t) override { return 0; }
};

TEST_F(ScriptBindingTest, AnArrayThatALaterArgumentShrinksRefusesTheCall)
{
    // The engine gives a shrunk buffer's memory back: a call that kept the array's first
    // pointer and length would read memory that is gone and crash, so the table runs in a
    // child process that must exit 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Lives on this test's stack while the runtime uses it by address, so it must be unset before
    // the test returns.
    ReadingRenderer renderer;
    setNativeRendererApi(&renderer);
    // Defines shrinking(), which gives an array together with a later argument whose conversion
    // shrinks it.
    run(kShrinkingArrayScript);
    // A row passes when its call is refused, which the script sees as undefined.
    const auto refused = [&](const char* script) { return runBool(script); };
    // The threadsafe style runs the test again from its start in the child, so the set-up above
    // exists there too. The child exits 0 only if no row failed and the log names the refusal; the
    // failing rows go to stderr.
    EXPECT_EXIT(
        {
            const std::string failed = failingCases(
                {
                    {"a typed-array view", "var s = shrinking(1 << 20, 1); testing.sumBytesThen(s.view, s.arg(1)) === undefined"},
                    {"a script value", "var s = shrinking(1 << 20, 1); testing.sumValueThen(s.view, s.arg(1)) === undefined"},
                    {"toDataUrl", "var s = shrinking(1 << 20, 1); tolvan_native.toDataUrl(s.view, s.arg(512), 512) === undefined"},
                    {"nrAddCustomImageData",
                     "var s = shrinking(1 << 20, 1); tolvan_native.nrAddCustomImageData(s.view, s.arg(512), 512, 0, 0) === undefined"},
                },
                refused);
            std::fprintf(stderr, "%s", failed.c_str());
            std::exit(failed.empty() && log.all().find("function.sumValueThen() : an array argument changed while the "
                                                       "arguments were read; call refused") != std::string::npos
                          ? 0
                          : 1);
        },
        testing::ExitedWithCode(0), "");
    // An argument that leaves the array alone changes nothing.
    EXPECT_EQ(runNumber("var k = shrinking(16, 2); testing.sumBytesThen(k.view, {valueOf: function () { return 1; }})"), 32);
    // The sizes fit the buffers: 4 * 1 at four bytes each is the 16 here, just as 512 * 512 * 4 is
    // the 1 << 20 above. Sixteen bytes of 2 add up to 32.
    EXPECT_EQ(runNumber("tolvan_native.nrAddCustomImageData(k.view, {valueOf: function () { return 4; }}, 1, 0, 0)"), 32);
    setNativeRendererApi(nullptr);
}

TEST_F(ScriptBindingTest, EveryGlobalContextGetsTheNativeFunctions)
{
    // The tolvan_native set is never empty, and each of its rows is a callable function of
    // the runtime object.
    const ScriptFunctionSet& set = tolvanNativeFunctionSet();
    EXPECT_STREQ(set.name, "tolvan_native");
    // An empty set would let the loop below pass without checking anything, so the test stops
    // here.
    ASSERT_FALSE(set.functions.empty());
    for (const NativeFunctionEntry& row : set.functions)
        EXPECT_TRUE(runBool(std::string("typeof tolvan_native['") + row.name + "'] === 'function'")) << row.name;
}

} // namespace
} // namespace tolvan::test
