/*
 * Carries values between native code and JavaScriptCore in a small tagged union of payload,
 * length, type and flags. The make functions build values that own their payload or take it over,
 * the view functions build borrowed ones, and destroy reads the type and flags to decide what to
 * release. fromJsValue and fromJsValueAs bring script values in, the second forced to a requested
 * type, and toJsValue takes them back out. Typed arrays come in as lent pointers into script
 * memory, so such a value must not outlive the array it came from.
 */
#include "runtime/core/ScriptValue.h"

#include "runtime/core/JsStringTable.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/NativeObject.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvan {
namespace {

// Clamped arrays share Uint8Array's type, so one that goes through toJsValue again comes back as a
// plain Uint8Array. Undefined marks a kind that has no native counterpart.
ScriptType scriptTypeOfKind(JSTypedArrayType kind)
{
    switch (kind) {
    case kJSTypedArrayTypeInt8Array: return ScriptType::Int8Array;
    case kJSTypedArrayTypeUint8Array:
    case kJSTypedArrayTypeUint8ClampedArray: return ScriptType::Uint8Array;
    case kJSTypedArrayTypeInt16Array: return ScriptType::Int16Array;
    case kJSTypedArrayTypeUint16Array: return ScriptType::Uint16Array;
    case kJSTypedArrayTypeInt32Array: return ScriptType::Int32Array;
    case kJSTypedArrayTypeUint32Array: return ScriptType::Uint32Array;
    case kJSTypedArrayTypeFloat32Array: return ScriptType::Float32Array;
    case kJSTypedArrayTypeFloat64Array: return ScriptType::Float64Array;
    case kJSTypedArrayTypeArrayBuffer: return ScriptType::Bytes;
    default: return ScriptType::Undefined;
    }
}

JSTypedArrayType kindOfScriptType(ScriptType type)
{
    switch (type) {
    case ScriptType::Int8Array: return kJSTypedArrayTypeInt8Array;
    case ScriptType::Uint8Array: return kJSTypedArrayTypeUint8Array;
    case ScriptType::Int16Array: return kJSTypedArrayTypeInt16Array;
    case ScriptType::Uint16Array: return kJSTypedArrayTypeUint16Array;
    case ScriptType::Int32Array: return kJSTypedArrayTypeInt32Array;
    case ScriptType::Uint32Array: return kJSTypedArrayTypeUint32Array;
    case ScriptType::Float32Array: return kJSTypedArrayTypeFloat32Array;
    case ScriptType::Float64Array: return kJSTypedArrayTypeFloat64Array;
    case ScriptType::Bytes: return kJSTypedArrayTypeArrayBuffer;
    default: return kJSTypedArrayTypeNone;
    }
}

// The range must follow the numbering of ScriptType. undefinedAs and fromJsValueAs test the same
// 10 to 18 on ResultType codes and cast them straight to ScriptType, so the two enums have to
// agree there.
bool isBinaryType(ScriptType type) { return uint8_t(type) >= 10 && uint8_t(type) <= 18; }

// The extra byte holds a terminator, which toInt relies on when it hands the text to strtod. It
// also makes the block non-empty for empty text, so null here means that the allocation failed.
char* copyText(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(malloc(length + 1));
    if (!copy)
        return nullptr;
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// Drops the fraction and clamps to the int64_t range, because casting NaN or an out-of-range
// double to an integer is undefined. The upper literal rounds to 2^63 as a double, one past
// INT64_MAX, hence the test with >=.
int64_t truncateNumber(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(value);
}

// Points at the array's own memory instead of copying it. The count is in whole elements: 12 bytes
// seen as Float32Array give 3. An array without bytes, or with more elements than the 32-bit
// length can hold, becomes an empty value of the same type.
ScriptValue lentBinaryOf(JSContextRef context, JSObjectRef object, ScriptType type)
{
    uint8_t* bytes = nullptr;
    size_t byteLength = 0;
    typedArrayBytes(context, object, &bytes, &byteLength);
    size_t count = byteLength / ScriptValue::elementSize(type);
    if (!bytes || !count || count > UINT32_MAX)
        return ScriptValue::makeLent(type, nullptr, 0);
    return ScriptValue::makeLent(type, bytes, uint32_t(count));
}

} // namespace

// The result is never zero, so callers can divide a byte size by it. The default covers the 8-bit
// arrays and Bytes.
size_t ScriptValue::elementSize(ScriptType type)
{
    switch (type) {
    case ScriptType::Int16Array:
    case ScriptType::Uint16Array: return 2;
    case ScriptType::Int32Array:
    case ScriptType::Uint32Array:
    case ScriptType::Float32Array: return 4;
    case ScriptType::Float64Array: return 8;
    default: return 1;
    }
}

ScriptValue::~ScriptValue() { destroy(); }

ScriptValue& ScriptValue::operator=(ScriptValue&& other) noexcept
{
    // Without this test a self-move would destroy the payload and then take over the emptied
    // value.
    if (this != &other) {
        destroy();
        takeFrom(other);
    }
    return *this;
}

// Overwrites this value without releasing what it held, so the assignment paths call destroy
// first. The source is left Undefined with no payload, so its destructor releases nothing and the
// payload keeps a single owner.
void ScriptValue::takeFrom(ScriptValue& other)
{
    payload_ = other.payload_;
    length_ = other.length_;
    type_ = other.type_;
    flags_ = other.flags_;
    other.payload_.bits = 0;
    other.length_ = 0;
    other.type_ = ScriptType::Undefined;
    other.flags_ = 0;
}

void ScriptValue::moveFrom(ScriptValue& source)
{
    if (this != &source) {
        destroy();
        takeFrom(source);
    }
}

// Releases the payload according to its type: one reference for an object, the text of a string,
// each element's reference and then the block for an object array. Borrowed values release
// nothing, and Lent binary memory is not freed. Numbers, bools, shared strings and raw values
// match no branch. The reset at the end makes a second call harmless.
void ScriptValue::destroy()
{
    if (!(flags_ & Borrowed) && payload_.bits) {
        if (type_ == ScriptType::Object) {
            NativeObject::unref(payload_.object);
        } else if (type_ == ScriptType::String) {
            free(payload_.text);
        } else if ((isBinaryType(type_) || type_ == ScriptType::ObjectArray) && length_) {
            if (type_ == ScriptType::ObjectArray) {
                for (uint32_t i = 0; i < length_; ++i)
                    NativeObject::unref(payload_.objects[i]);
            }
            if (!(flags_ & Lent))
                free(payload_.pointer);
        } else if (isBinaryType(type_) && !(flags_ & Lent)) {
            free(payload_.pointer);
        }
    }
    payload_.bits = 0;
    length_ = 0;
    type_ = ScriptType::Undefined;
    flags_ = 0;
}

ScriptValue ScriptValue::makeUndefined() { return {}; }

ScriptValue ScriptValue::makeNumber(double value)
{
    ScriptValue result;
    result.type_ = ScriptType::Number;
    result.payload_.number = value;
    return result;
}

ScriptValue ScriptValue::makeNumberFromInt(int32_t value) { return makeNumber(value); }
ScriptValue ScriptValue::makeNumberFromUInt(uint32_t value) { return makeNumber(value); }
ScriptValue ScriptValue::makeNumberFromFloat(float value) { return makeNumber(value); }

ScriptValue ScriptValue::makeBool(bool value)
{
    ScriptValue result;
    result.type_ = ScriptType::Bool;
    result.payload_.bits = value ? 1 : 0;
    return result;
}

// With adopt the text must come from malloc, since destroy passes it to free. Null text becomes a
// null object, which scripts see as null and not as an empty string. If copying fails, the value
// stays a String of length 0.
ScriptValue ScriptValue::makeStringFromCString(const char* text, bool adopt)
{
    if (!text)
        return makeObject(nullptr);
    ScriptValue result;
    size_t length = strlen(text);
    result.type_ = ScriptType::String;
    result.length_ = uint32_t(length);
    result.payload_.text = adopt ? const_cast<char*>(text) : copyText(text, length);
    if (!result.payload_.text)
        result.length_ = 0;
    return result;
}

// The length comes from the std::string, so embedded zero bytes survive, unlike in
// makeStringFromCString, which stops at the first one.
ScriptValue ScriptValue::makeStringCopy(const std::string& text)
{
    ScriptValue result;
    result.type_ = ScriptType::String;
    result.payload_.text = copyText(text.data(), text.size());
    result.length_ = result.payload_.text ? uint32_t(text.size()) : 0;
    return result;
}

// With adopt the value takes over a reference the caller already holds; otherwise it adds its own.
// Either way destroy gives back exactly one. A null object is the native form of script null.
ScriptValue ScriptValue::makeObject(NativeObject* object, bool adopt)
{
    ScriptValue result;
    result.type_ = ScriptType::Object;
    result.payload_.object = object;
    if (!adopt)
        NativeObject::addRef(object);
    return result;
}

ScriptValue ScriptValue::makeSharedString(int index)
{
    ScriptValue result;
    result.type_ = ScriptType::SharedString;
    result.payload_.bits = uint64_t(index);
    return result;
}

// With adopt the block belongs to this call even when it is rejected, so the caller must not free
// it afterwards. A type that is not binary gives Undefined; empty or null data gives an empty
// value of the requested type.
ScriptValue ScriptValue::makeTypedArray(ScriptType type, const void* data, size_t byteSize, bool adopt)
{
    ScriptValue result;
    if (!isBinaryType(type)) {
        if (adopt)
            free(const_cast<void*>(data));
        return result;
    }
    result.type_ = type;
    size_t count = byteSize / elementSize(type);
    if (!count || count > UINT32_MAX || !data) {
        if (adopt)
            free(const_cast<void*>(data));
        return result;
    }
    if (adopt) {
        result.payload_.pointer = const_cast<void*>(data);
    } else {
        // Copies whole elements only: 10 bytes as Int32Array give a count of 2, so 8 bytes are
        // copied and the last 2 dropped.
        size_t bytes = count * elementSize(type);
        result.payload_.pointer = malloc(bytes);
        if (!result.payload_.pointer)
            return result;
        memcpy(result.payload_.pointer, data, bytes);
    }
    result.length_ = uint32_t(count);
    return result;
}

ScriptValue ScriptValue::makeInt32Array(const int32_t* data, size_t count, bool adopt)
{
    return makeTypedArray(ScriptType::Int32Array, data, count * sizeof(int32_t), adopt);
}

ScriptValue ScriptValue::makeFloat32Array(const float* data, size_t count, bool adopt)
{
    return makeTypedArray(ScriptType::Float32Array, data, count * sizeof(float), adopt);
}

ScriptValue ScriptValue::makeBytes(const void* data, size_t byteCount, bool adopt)
{
    return makeTypedArray(ScriptType::Bytes, data, byteCount, adopt);
}

// With adopt the value takes over both the malloc block and one reference per element, as destroy
// will release both. Without it the block is copied and each element gets a new reference, leaving
// the caller's array untouched.
ScriptValue ScriptValue::makeObjectArray(NativeObject* const* objects, size_t count, bool adopt)
{
    ScriptValue result;
    result.type_ = ScriptType::ObjectArray;
    if (!count || !objects || count > UINT32_MAX) {
        if (adopt)
            free(const_cast<NativeObject**>(objects));
        return result;
    }
    if (adopt) {
        result.payload_.objects = const_cast<NativeObject**>(objects);
    } else {
        auto** copy = static_cast<NativeObject**>(malloc(count * sizeof(NativeObject*)));
        if (!copy)
            return result;
        for (size_t i = 0; i < count; ++i) {
            copy[i] = objects[i];
            NativeObject::addRef(copy[i]);
        }
        result.payload_.objects = copy;
    }
    result.length_ = uint32_t(count);
    return result;
}

ScriptValue ScriptValue::makeLent(ScriptType type, void* data, uint32_t length)
{
    ScriptValue result;
    if (!isBinaryType(type))
        return result;
    result.type_ = type;
    result.flags_ = Lent;
    // Pointer and length are cleared together: no data means length 0, and length 0 means no
    // pointer.
    result.payload_.pointer = length ? data : nullptr;
    result.length_ = data ? length : 0;
    return result;
}

ScriptValue ScriptValue::fromInt(int32_t value) { return makeNumber(value); }
ScriptValue ScriptValue::fromUInt(uint32_t value) { return makeNumber(value); }
// A double holds integers exactly only up to 2^53, so 9007199254740993 becomes 9007199254740992.
ScriptValue ScriptValue::fromLong(int64_t value) { return makeNumber(double(value)); }
ScriptValue ScriptValue::fromDouble(double value) { return makeNumber(value); }
ScriptValue ScriptValue::fromBool(bool value) { return makeBool(value); }

// Borrows the text, so it must outlive the value and stay unchanged, since the length is measured
// once here. Null text gives a null object, as in makeStringFromCString.
ScriptValue ScriptValue::fromCStringView(const char* text)
{
    ScriptValue result;
    result.flags_ = Borrowed;
    if (!text) {
        result.type_ = ScriptType::Object;
        return result;
    }
    result.type_ = ScriptType::String;
    result.payload_.text = const_cast<char*>(text);
    result.length_ = uint32_t(strlen(text));
    return result;
}

ScriptValue ScriptValue::fromStringView(const std::string& text)
{
    ScriptValue result;
    result.flags_ = Borrowed;
    result.type_ = ScriptType::String;
    result.payload_.text = const_cast<char*>(text.c_str());
    result.length_ = uint32_t(text.size());
    return result;
}

ScriptValue ScriptValue::fromObjectView(NativeObject* object)
{
    ScriptValue result;
    result.flags_ = Borrowed;
    result.type_ = ScriptType::Object;
    result.payload_.object = object;
    return result;
}

ScriptValue ScriptValue::fromBytesView(const void* data, size_t byteCount)
{
    ScriptValue result;
    result.flags_ = Borrowed | Lent;
    result.type_ = ScriptType::Bytes;
    if (data && byteCount && byteCount <= UINT32_MAX) {
        result.payload_.pointer = const_cast<void*>(data);
        result.length_ = uint32_t(byteCount);
    }
    return result;
}

// Stores the bare reference without protecting it from the collector; whoever uses the value must
// keep it reachable. The flags stay 0, which toJsValue requires before it returns a raw value.
ScriptValue ScriptValue::fromRaw(JSValueRef value)
{
    ScriptValue result;
    result.type_ = ScriptType::Raw;
    result.payload_.raw = value;
    return result;
}

size_t ScriptValue::byteLength() const { return isBinary() ? size_t(length_) * elementSize(type_) : 0; }

// Truncates toward zero, then keeps the low 32 bits, so large numbers wrap instead of clamping:
// 3000000000 gives -1294967296 and 4294967297 gives 1. Strings are parsed up to the first
// character that does not fit, so "12.7px" gives 12 and text without a leading number gives 0.
int ScriptValue::toInt() const
{
    if (type_ == ScriptType::Number)
        return int(int32_t(uint32_t(uint64_t(truncateNumber(payload_.number)))));
    if (type_ == ScriptType::String && payload_.text)
        return int(int32_t(uint32_t(uint64_t(truncateNumber(strtod(payload_.text, nullptr))))));
    return 0;
}

std::string ScriptValue::toString() const
{
    switch (type_) {
    case ScriptType::Undefined: return "undefined";
    case ScriptType::Number: {
        // The format writes six decimals, so 1.5 becomes "1.500000". The largest double needs 309
        // digits before the point, which still fits the buffer.
        char text[512];
        snprintf(text, sizeof text, "%lf", payload_.number);
        return text;
    }
    case ScriptType::Bool: return payload_.bits ? "true" : "false";
    case ScriptType::String: return payload_.text ? std::string(payload_.text, length_) : std::string();
    case ScriptType::Object: return payload_.object ? "[Object]" : "null";
    default: return {};
    }
}

bool ScriptValue::isTrue() const
{
    switch (type_) {
    case ScriptType::Bool: return payload_.bits != 0;
    case ScriptType::Object: return payload_.object != nullptr;
    case ScriptType::Number: return payload_.number != 0 && !std::isnan(payload_.number);
    case ScriptType::String: return length_ != 0;
    default: return (isBinary() || type_ == ScriptType::ObjectArray) && length_ != 0;
    }
}

// Gives what a missing script value turns into for each requested type. A number is 0 rather than
// NaN, a string is the word "undefined", and a binary type is an empty value that keeps its type.
ScriptValue undefinedAs(ResultType resultType)
{
    int code = int(resultType);
    switch (resultType) {
    case ResultType::Value: return {};
    case ResultType::Number: return ScriptValue::makeNumber(0);
    case ResultType::Bool: return ScriptValue::makeBool(false);
    case ResultType::String: return ScriptValue::makeStringCopy("undefined");
    case ResultType::Object: return ScriptValue::makeObject(nullptr);
    case ResultType::ObjectArray: return ScriptValue::makeObjectArray(nullptr, 0);
    default:
        if (code >= 10 && code <= 18)
            return ScriptValue::makeLent(ScriptType(code), nullptr, 0);
        return {};
    }
}

JSValueRef toJsValue(JSContextRef context, const ScriptValue& value)
{
    switch (value.type()) {
    case ScriptType::Number: return jsMakeNumber(context, value.number());
    case ScriptType::Bool: return jsMakeBool(context, value.boolean());
    // A string whose allocation failed has null text and reaches scripts as an empty string.
    case ScriptType::String: return jsMakeString(context, {value.string() ? value.string() : "", value.string() ? value.length() : 0});
    case ScriptType::SharedString: {
        JSStringRef string = jsStringAt(value.sharedStringIndex());
        return string ? JSValueMakeString(context, string) : JSValueMakeUndefined(context);
    }
    case ScriptType::Raw:
        return value.raw() && !value.flags() ? value.raw() : JSValueMakeUndefined(context);
    case ScriptType::Object: return toJsObject(context, value.objectOf());
    case ScriptType::ObjectArray: {
        JsArgs elements(value.length());
        for (size_t i = 0; i < elements.size(); ++i)
            elements[i] = toJsObject(context, value.objects()[i]);
        JSObjectRef array = makeJsArray(context, elements.size(), elements.data());
        return array ? JSValueRef(array) : JSValueMakeUndefined(context);
    }
    default:
        if (value.isBinary()) {
            JSObjectRef array = makeJsTypedArray(context, kindOfScriptType(value.type()), value.bytes(), value.byteLength());
            return array ? JSValueRef(array) : JSValueMakeUndefined(context);
        }
        return JSValueMakeUndefined(context);
    }
}

// Picks the native type from what the script value is. NaN becomes 0, and null becomes a null
// object, distinct from undefined. A plain script array is not unpacked here; only fromJsValueAs
// with ObjectArray does that.
ScriptValue fromJsValue(JSContextRef context, JSValueRef value)
{
    switch (jsValueGetType(context, value)) {
    case kJSTypeUndefined: return {};
    case kJSTypeNull: return ScriptValue::makeObject(nullptr);
    case kJSTypeBoolean: return ScriptValue::makeBool(jsValueToBool(context, value));
    case kJSTypeNumber: {
        double number = jsValueToNumber(context, value);
        return ScriptValue::makeNumber(std::isnan(number) ? 0 : number);
    }
    case kJSTypeString: return ScriptValue::makeStringCopy(jsValueToStdString(context, value));
    case kJSTypeObject: {
        JSTypedArrayType kind = typedArrayKindOf(context, value);
        if (kind != kJSTypedArrayTypeNone) {
            ScriptType type = scriptTypeOfKind(kind);
            // A typed array kind without a native type falls through to the native object lookup
            // below.
            if (type != ScriptType::Undefined)
                return lentBinaryOf(context, JSValueToObject(context, value, nullptr), type);
        }
        // Adopting adds no reference, so this counts on toNativeObject handing over one that the
        // value may later release.
        return ScriptValue::makeObject(toNativeObject(context, value), true);
    }
    default: return {};
    }
}

ScriptValue fromJsValueAs(ResultType resultType, JSContextRef context, JSValueRef value)
{
    int code = int(resultType);
    switch (resultType) {
    case ResultType::Value: return fromJsValue(context, value);
    case ResultType::Number: {
        double number = jsValueToNumber(context, value);
        return ScriptValue::makeNumber(std::isnan(number) ? 0 : number);
    }
    case ResultType::Bool: return ScriptValue::makeBool(jsValueToBool(context, value));
    case ResultType::String: return ScriptValue::makeStringCopy(jsValueToStdString(context, value));
    case ResultType::Object: return ScriptValue::makeObject(toNativeObject(context, value), true);
    case ResultType::Raw: return ScriptValue::fromRaw(value ? value : JSValueMakeUndefined(context));
    case ResultType::ObjectArray: {
        if (!jsValueIsArray(context, value))
            return ScriptValue::makeObjectArray(nullptr, 0);
        JSObjectRef array = JSValueToObject(context, value, nullptr);
        int64_t count = jsValueToLong(context, getProperty(context, array, jsStringAt(JsStringIndex::Length)));
        if (count <= 0 || count > INT32_MAX)
            return ScriptValue::makeObjectArray(nullptr, 0);
        // The block comes from the malloc family because the adopting makeObjectArray below leaves
        // it to destroy, which calls free. Each slot receives the reference returned by
        // toNativeObject.
        auto** objects = static_cast<NativeObject**>(calloc(size_t(count), sizeof(NativeObject*)));
        if (!objects)
            return ScriptValue::makeObjectArray(nullptr, 0);
        for (int64_t i = 0; i < count; ++i)
            objects[i] = toNativeObject(context, getPropertyAtIndex(context, array, unsigned(i)));
        return ScriptValue::makeObjectArray(objects, size_t(count), true);
    }
    default:
        if (code >= 10 && code <= 18) {
            auto type = ScriptType(code);
            JSTypedArrayType kind = typedArrayKindOf(context, value);
            // The kind must match exactly, with no conversion between element types: an Int16Array
            // passed where Float32Array is asked for gives an empty Float32Array. Clamped arrays
            // need their own test because kindOfScriptType maps Uint8Array only to the unclamped
            // kind.
            bool matches = kind == kindOfScriptType(type)
                || (type == ScriptType::Uint8Array && kind == kJSTypedArrayTypeUint8ClampedArray);
            // The test against None keeps a value that is no typed array from matching a type for
            // which kindOfScriptType also returns None.
            if (kind != kJSTypedArrayTypeNone && matches)
                return lentBinaryOf(context, JSValueToObject(context, value, nullptr), type);
            return ScriptValue::makeLent(type, nullptr, 0);
        }
        return {};
    }
}

} // namespace tolvan
