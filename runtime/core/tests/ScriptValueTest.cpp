// Values between native code and scripts: the encoding fast paths against the engine's
// public interface, ScriptValue makers and conversions, typed arrays.

#include "base/TextBuffer.h"
#include "runtime/core/JsStringTable.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/core/tests/support/TestObjects.h"

#include <cmath>
#include <cstring>

namespace tolvan::test {
namespace {

// Checks values as they cross between native code and scripts, in both directions. A test makes a
// value on one side, converts it, and compares the outcome with JavaScriptCore's public functions
// or with a script expression that must be true. The switch for the encoding fast paths is set
// without a context and outlasts a test, so TearDown turns it on again whatever the test left
// behind. Reference counts and buffer addresses are checked too, since several conversions differ
// only in who owns the memory.
class ScriptValueTest : public ScriptTest {
protected:
    void TearDown() override
    {
        setValueEncodingFastPaths(true);
        ScriptTest::TearDown();
    }
};

TEST_F(ScriptValueTest, FastPathsAgreeWithThePublicInterface)
{
    // Without the fast paths, both halves of the loop would take the same route and the comparison
    // would prove nothing.
    ASSERT_TRUE(valueEncodingFastPaths()) << "the engine's value encoding was not recognised";
    // The numbers sit around the places where conversions change: 2147483648 is one past the
    // largest int32, 4294967297 is 2^32 + 1, whose low 32 bits alone would read as 1, and 9.3e18
    // lies beyond the int64 range.
    const char* sources[] = {
        "0", "-0", "1", "-1", "3.9", "-3.9", "2147483647", "2147483648", "-2147483648", "-2147483649",
        "4294967297", "1e300", "-1e-300", "NaN", "Infinity", "-Infinity", "9.3e18", "-9.3e18",
        "true", "false", "null", "undefined", "''", "'12'", "' 2.5 '", "'abc'", "({})", "[]", "[7]",
        "(function () {})", "new Number(4)",
    };
    for (const char* source : sources) {
        JSValueRef value = run(std::string("(") + source + ")");
        setValueEncodingFastPaths(true);
        JSType fastType = jsValueGetType(context, value);
        double fastNumber = jsValueToNumber(context, value);
        int32_t fastInt = jsValueToInt(context, value);
        int64_t fastLong = jsValueToLong(context, value);
        bool fastBool = jsValueToBool(context, value);
        bool fastObject = jsValueIsObject(context, value);
        // Both routes work on the same JSValueRef, so a difference can only come from the
        // conversion and not from evaluating the source twice.
        setValueEncodingFastPaths(false);
        EXPECT_EQ(fastType, jsValueGetType(context, value)) << source;
        double slowNumber = jsValueToNumber(context, value);
        // NaN is unequal to itself, so two NaN results need their own test. The sign is compared
        // separately because 0 == -0 would hide a lost minus.
        EXPECT_TRUE(fastNumber == slowNumber || (std::isnan(fastNumber) && std::isnan(slowNumber))) << source;
        EXPECT_TRUE(std::signbit(fastNumber) == std::signbit(slowNumber)) << source;
        EXPECT_EQ(fastInt, jsValueToInt(context, value)) << source;
        EXPECT_EQ(fastLong, jsValueToLong(context, value)) << source;
        EXPECT_EQ(fastBool, jsValueToBool(context, value)) << source;
        // jsValueToBool has to follow the script's own truth rules as well: '' and NaN are false,
        // while [] is true.
        EXPECT_EQ(fastBool, JSValueToBoolean(context, value)) << source << ": script truth";
        EXPECT_EQ(fastObject, jsValueIsObject(context, value)) << source;
    }
}

TEST_F(ScriptValueTest, NumbersAndBoolsMadeNativelyAreTheEnginesOwn)
{
    const double numbers[] = {0, -0.0, 3, -7, 3.5, 2147483647, 2147483648.0, -2147483648.0, 1e300, NAN,
                              -NAN, INFINITY, 5e-324};
    for (double number : numbers) {
        setValueEncodingFastPaths(true);
        JSValueRef fast = jsMakeNumber(context, number);
        // Compares the encoded values, not the numbers they stand for, so 3 or -0.0 must be given
        // the same form the engine itself picks. A merely equal number in another form fails here.
        EXPECT_EQ(fast, JSValueMakeNumber(context, number)) << number;
        EXPECT_TRUE(JSValueIsNumber(context, fast));
    }
    // Impure NaN bit patterns must not turn into anything but NaN.
    uint64_t impure = 0xfffffffffffffffful;
    double strange;
    // memcpy carries the bits over unchanged. Assigning the integer would convert it to a very
    // large ordinary number and not to a NaN.
    memcpy(&strange, &impure, sizeof strange);
    JSValueRef nan = jsMakeNumber(context, strange);
    EXPECT_TRUE(JSValueIsNumber(context, nan));
    EXPECT_TRUE(std::isnan(JSValueToNumber(context, nan, nullptr)));
    EXPECT_EQ(jsMakeBool(context, true), JSValueMakeBoolean(context, true));
    EXPECT_EQ(jsMakeBool(context, false), JSValueMakeBoolean(context, false));
    EXPECT_EQ(jsMakeUndefined(context), JSValueMakeUndefined(context));
    // The documented conversions of the edge values.
    EXPECT_EQ(jsValueToNumber(context, JSValueMakeUndefined(context)), 0);
    EXPECT_EQ(jsValueToInt(context, run("NaN")), 0);
    EXPECT_EQ(jsValueToInt(context, run("3.9")), 3);
    EXPECT_EQ(jsValueToInt(context, run("-3.9")), -3);
    EXPECT_FALSE(jsValueToBool(context, run("''")));
}

TEST_F(ScriptValueTest, TextsOfValues)
{
    struct Case {
        ScriptValue value;
        const char* text;
        int integer;
        bool truth;
    };
    Counter* object = new Counter;
    // Some rows are easy to guess wrong: true has the integer 0, not 1, a string is parsed as a
    // number first, so "7.9e1" gives 79, and numbers print with six decimals. Byte values count as
    // true only when they hold something.
    Case cases[] = {
        {ScriptValue::makeUndefined(), "undefined", 0, false},
        {ScriptValue::makeNumber(1.5), "1.500000", 1, true},
        {ScriptValue::makeNumber(-2.9), "-2.900000", -2, true},
        {ScriptValue::makeBool(true), "true", 0, true},
        {ScriptValue::makeBool(false), "false", 0, false},
        {ScriptValue::makeStringFromCString("7.9e1"), "7.9e1", 79, true},
        {ScriptValue::makeStringFromCString(nullptr), "null", 0, false},
        {ScriptValue::makeObject(object), "[Object]", 0, true},
        {ScriptValue::makeBytes("ab", 2), "", 0, true},
        {ScriptValue::makeBytes(nullptr, 0), "", 0, false},
        {ScriptValue::makeObjectArray(nullptr, 0), "", 0, false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(row.value.toString(), row.text);
        EXPECT_EQ(row.value.toInt(), row.integer) << row.text;
        EXPECT_EQ(row.value.isTrue(), row.truth) << row.text;
    }
    // One reference is the test's and one belongs to the row in `cases`, which is still alive.
    // After the unref below, the row's own reference is the last.
    EXPECT_EQ(object->refCount, 2);
    NativeObject::unref(object);
}

TEST_F(ScriptValueTest, MakersOwnOrBorrowAsTheySay)
{
    char* adopted = strdup("mine");
    // The true argument hands the strdup memory over, which the equal pointer confirms. The test
    // must not free it.
    ScriptValue text = ScriptValue::makeStringFromCString(adopted, true);
    EXPECT_EQ(text.string(), adopted);
    ScriptValue copied = ScriptValue::makeStringCopy("copy");
    ScriptValue moved;
    // Moving leaves the source undefined, so the string has one owner and is not released twice.
    moved.moveFrom(copied);
    EXPECT_TRUE(copied.isUndefined());
    EXPECT_STREQ(moved.string(), "copy");

    const float floats[] = {1, 2, 3};
    ScriptValue array = ScriptValue::makeFloat32Array(floats, 3);
    // A different address shows that the floats were copied. Length counts elements and byteLength
    // counts bytes: 3 × 4 = 12.
    EXPECT_NE(array.bytes(), floats);
    EXPECT_EQ(array.length(), 3u);
    EXPECT_EQ(array.byteLength(), 12u);

    auto* a = new Counter(1);
    NativeObject* objects[] = {a, nullptr};
    {
        ScriptValue list = ScriptValue::makeObjectArray(objects, 2);
        // The list takes a reference of its own to each object, 1 + 1 = 2 here, and accepts the
        // null entry beside it.
        EXPECT_EQ(a->refCount, 2);
        ScriptValue view = ScriptValue::fromObjectView(a);
        ScriptValue borrowed = ScriptValue::fromCStringView("borrowed");
    }
    // Leaving the block ends the list's reference, and the two borrowed values must change nothing
    // on balance. A view that released what it never took would have brought the count below 1.
    EXPECT_EQ(a->refCount, 1);
    NativeObject::unref(a);
}

TEST_F(ScriptValueTest, ScriptValuesConvertBothWays)
{
    ScriptValue undefinedValue = fromJsValue(context, run("undefined"));
    EXPECT_TRUE(undefinedValue.isUndefined());
    EXPECT_TRUE(fromJsValue(context, run("null")).isNull());
    EXPECT_EQ(fromJsValue(context, run("NaN")).number(), 0);
    EXPECT_TRUE(fromJsValue(context, run("true")).boolean());
    EXPECT_STREQ(fromJsValue(context, run("'h\\u00e9'")).string(), "h\xc3\xa9");

    // subarray(1) begins one element into its buffer, so the first value must be 2. Using the
    // buffer's start would give 1. The global `source` keeps the array alive while the lent bytes
    // are in use.
    ScriptValue ints = fromJsValue(context, run("var source = new Int32Array([1, 2, 3, 4]).subarray(1); source"));
    ASSERT_EQ(ints.type(), ScriptType::Int32Array);
    EXPECT_EQ(ints.flags() & ScriptValue::Lent, ScriptValue::Lent);
    EXPECT_EQ(ints.length(), 3u);
    EXPECT_EQ(static_cast<int32_t*>(ints.bytes())[0], 2);
    // Handed back, the bytes reach the script as its own copy.
    setNamedProperty(context, global(), "back", toJsValue(context, ints));
    EXPECT_EQ(runString("back instanceof Int32Array && back.join()"), "2,3,4");
    // source[0] is written after `back` was made. The old 2 in `back` proves that the two share no
    // memory.
    EXPECT_EQ(runString("source[0] = 9; back.join()"), "2,3,4");

    // Integers are not reinterpreted as floats: a typed array of the wrong kind gives an empty
    // value of the type asked for. A clamped byte array does pass as Uint8Array, as the next check
    // shows.
    ScriptValue asFloat = fromJsValueAs(ResultType::Float32Array, context, run("source"));
    EXPECT_EQ(asFloat.type(), ScriptType::Float32Array);
    EXPECT_EQ(asFloat.length(), 0u);
    EXPECT_EQ(fromJsValueAs(ResultType::Uint8Array, context, run("new Uint8ClampedArray(5)")).length(), 5u);
    EXPECT_EQ(fromJsValueAs(ResultType::Bytes, context, run("new ArrayBuffer(6)")).length(), 6u);

    registerScriptClass(context, counterScriptClass, global());
    run("var c1 = new Counter(1), c2 = new Counter(2);");
    ScriptValue list = fromJsValueAs(ResultType::ObjectArray, context, run("[c1, 5, c2]"));
    ASSERT_EQ(list.length(), 3u);
    // The 5 is no native object and becomes a null entry, so c2 keeps its index 2 and the length
    // stays 3.
    EXPECT_EQ(list.objects()[1], nullptr);
    EXPECT_EQ(static_cast<Counter*>(list.objects()[2])->value, 2);
    setNamedProperty(context, global(), "again", toJsValue(context, list));
    // The same script objects come back, not new wrappers around the same counters, and the empty
    // place returns as null.
    EXPECT_TRUE(runBool("again[0] === c1 && again[1] === null && again[2] === c2"));

    struct Case {
        ScriptValue value;
        const char* test;
    };
    // Negative zero needs Object.is, because === treats 0 and -0 as equal. A null object arrives
    // as null and not as undefined.
    Case cases[] = {
        {ScriptValue::makeNumber(3), "x === 3"},
        {ScriptValue::makeNumber(-0.0), "Object.is(x, -0)"},
        {ScriptValue::makeBool(true), "x === true"},
        {ScriptValue::makeStringCopy("t\xc3\xa9xt"), "x === 't\\u00e9xt'"},
        {ScriptValue::makeSharedString(int(JsStringIndex::OnSuccess)), "x === 'onSuccess'"},
        {ScriptValue::makeObject(nullptr), "x === null"},
        {ScriptValue::makeUndefined(), "x === undefined"},
        {ScriptValue::makeBytes("abc", 3), "x instanceof ArrayBuffer && x.byteLength === 3"},
        {ScriptValue::makeInt32Array(nullptr, 0), "x instanceof Int32Array && x.length === 0"},
        {ScriptValue::fromRaw(run("({k: 1})")), "x.k === 1"},
    };
    for (const Case& row : cases) {
        setNamedProperty(context, global(), "x", toJsValue(context, row.value));
        EXPECT_TRUE(runBool(row.test)) << row.test;
    }
}

TEST_F(ScriptValueTest, TypedArraysMadeNativelyOwnTheirMemory)
{
    auto* bytes = static_cast<uint8_t*>(malloc(8));
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(i);
    // Seven bytes hold three whole 16-bit elements, and the odd byte is left out. On a
    // little-endian machine element 1 is made of bytes 2 and 3: 3 × 256 + 2 = 770.
    setNamedProperty(context, global(), "copy", makeJsTypedArray(context, kJSTypedArrayTypeUint16Array, bytes, 7));
    free(bytes); // the array has its own copy
    EXPECT_EQ(runString("copy.length + ':' + copy[1]"), "3:770");

    auto* adopted = static_cast<float*>(malloc(2 * sizeof(float)));
    adopted[0] = 1.5f;
    adopted[1] = -2;
    // The array takes over the malloc memory, so there is no free here, unlike for the copy above.
    // The last argument is in bytes: 2 floats × 4 = 8.
    setNamedProperty(context, global(), "owned", adoptJsTypedArray(context, kJSTypedArrayTypeFloat32Array, adopted, 8));
    EXPECT_EQ(runString("owned.join()"), "1.5,-2");
    // The buffer behind the copy is also cut to whole elements: 3 × 2 = 6 bytes, not the 7 passed
    // in.
    EXPECT_EQ(runNumber("makeEmpty = null; copy.buffer.byteLength"), 8 - 2);
    EXPECT_EQ(typedArrayKindOf(context, run("owned")), kJSTypedArrayTypeFloat32Array);
    EXPECT_EQ(typedArrayKindOf(context, run("[1]")), kJSTypedArrayTypeNone);
    EXPECT_EQ(typedArrayKindOf(context, run("null")), kJSTypedArrayTypeNone);
}

TEST_F(ScriptValueTest, ExceptionTextHasTheStackAndCapturedStacksSkipFrames)
{
    JSValueRef error = run("function inner() { return new Error('deep'); } function outer() { return inner(); } outer()");
    std::string text = exceptionText(context, error);
    EXPECT_EQ(text.rfind("Error: deep\n    at inner (", 0), 0u) << text;
    EXPECT_THAT(text, testing::HasSubstr("    at outer ("));
    // A thrown string has no stack property, and the report then shows the script's undefined in
    // its place.
    EXPECT_EQ(exceptionText(context, run("'plain'")), "plain\n    at undefined\n");
    run("function hook() { return 1; }");
    // captureStackText from inside a native callback: the callback's own frame is skipped.
    JSObjectRef capture = makeJsFunction(context, "capture", [](JSContextRef ctx, JSObjectRef, JSObjectRef, size_t,
                                                                const JSValueRef*, JSValueRef*) -> JSValueRef {
        // The lambda has to capture nothing, since it is passed as a plain C function pointer. It
        // therefore uses the ctx it is given and not the fixture's context.
        return jsMakeString(ctx, captureStackText(ctx, 1));
    });
    setNamedProperty(context, global(), "capture", capture);
    std::string stack = runString("function caller() { return capture(); } caller()");
    // The text has to begin with the calling function, so a frame of `capture` left at the top
    // would fail the check.
    EXPECT_EQ(stack.rfind("    at caller (", 0), 0u) << stack;
}

} // namespace
} // namespace tolvan::test
