/*
 * Converts values between native code and the script engine and wraps the engine's property, call,
 * array and string functions. Once prepareValueEncoding has checked how the engine encodes values,
 * numbers and constants are read and made by bit operations; everything else, or everything when
 * the check failed, goes through engine calls. Exceptions stop here: they are handed to the
 * caller's slot where one is given and otherwise printed, and the caller gets a neutral result
 * such as undefined, null, 0 or empty text. Strings returned as JSStringRef belong to the caller.
 */
#include "runtime/core/JsValueHelpers.h"

#include "base/TextBuffer.h"
#include "base/Utf8.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tolvan {
namespace {

// On 64-bit builds the engine hands values over as their encoded word: numbers carry a tag in
// the upper bits (integers the exact tag, doubles offset by a constant), and null, undefined
// and the booleans are small constants. Objects and strings are pointers.
struct ValueEncoding {
    // Result of the check against the running engine; enabled can be true only when this is.
    bool understood = false;
    bool enabled = false;
    uint64_t tag = 0;          // upper 32 bits of an encoded integer
    uint64_t doubleOffset = 0; // added to a double's bits
};
// Shared by all the helpers below. Until prepareValueEncoding has run, enabled is false and every
// conversion asks the engine.
ValueEncoding encoding;

// These words are assumptions about the engine, and the shortcuts are used only after
// prepareValueEncoding has found them to hold.
constexpr uint64_t ValueNull = 2;
constexpr uint64_t ValueFalse = 6;
constexpr uint64_t ValueTrue = 7;
constexpr uint64_t ValueUndefined = 10;

inline uint64_t bitsOf(JSValueRef value) { return uint64_t(reinterpret_cast<uintptr_t>(value)); }
inline JSValueRef valueOf(uint64_t bits) { return reinterpret_cast<JSValueRef>(uintptr_t(bits)); }

// A single tag bit marks a number, while an integer has exactly the tag above its 32 bits. With
// tag 0xfffe0000, the word 0xfffe000000000005 is the integer 5, and 0x3ffa000000000000 is a
// double.
inline bool isEncodedNumber(uint64_t bits) { return ((bits >> 32) & encoding.tag) != 0; }
inline bool isEncodedInt(uint64_t bits) { return (bits >> 32) == encoding.tag; }
// Expects an encoded number. With an offset of 0x0002000000000000, the word 0x3ffa000000000000
// gives 0x3ff8000000000000, the bits of 1.5.
inline double decodeNumber(uint64_t bits)
{
    // The inner cast drops the tag and the outer one restores the sign: low bits 0xfffffff9 read
    // as -7.
    if (isEncodedInt(bits))
        return double(int32_t(uint32_t(bits)));
    double value;
    uint64_t raw = bits - encoding.doubleOffset;
    memcpy(&value, &raw, sizeof value);
    return value;
}
// True when the value needs no engine call: a number or an immediate constant.
inline bool isFastValue(uint64_t bits) { return isEncodedNumber(bits) || bits < 16; }

// Tells whether a double can be kept as an integer without loss: 3.0 can, 3.5 cannot. The result
// is written only on success.
bool fitsInt32(double value, int32_t* result)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused before
    // the cast.
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        return false;
    int32_t integer = int32_t(value);
    // Negative zero equals 0 but would lose its sign as an integer, so it stays a double.
    if (double(integer) != value || (integer == 0 && std::signbit(value)))
        return false;
    *result = integer;
    return true;
}

// NaN counts as 0; out-of-range values saturate rather than invoke undefined conversions.
int64_t truncateToLong(double value)
{
    if (std::isnan(value))
        return 0;
    // The constant rounds to 2 to the 63rd as a double, the first value too large for the cast, so
    // equality must saturate as well.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}

void printFailure(JSContextRef context, const char* what, JSValueRef exception)
{
    printf("%s\n", what);
    printException(context, exception);
}

// Undefined and null give 0, where the script's own conversion makes undefined NaN. This agrees
// with the constant branch of jsValueToNumber, so results do not depend on whether the shortcuts
// are on.
double slowToNumber(JSContextRef context, JSValueRef value)
{
    switch (JSValueGetType(context, value)) {
    case kJSTypeUndefined:
    case kJSTypeNull:
        return 0;
    case kJSTypeBoolean:
        return JSValueToBoolean(context, value) ? 1 : 0;
    default: {
        JSValueRef exception = nullptr;
        double number = JSValueToNumber(context, value, &exception);
        // A conversion can run script, for instance an object's valueOf, and so can throw; that is
        // printed and counts as 0.
        if (exception) {
            printException(context, exception);
            return 0;
        }
        return number;
    }
    }
}

size_t elementSizeOf(JSTypedArrayType kind)
{
    switch (kind) {
    case kJSTypedArrayTypeInt16Array:
    case kJSTypedArrayTypeUint16Array:
        return 2;
    case kJSTypedArrayTypeInt32Array:
    case kJSTypedArrayTypeUint32Array:
    case kJSTypedArrayTypeFloat32Array:
        return 4;
    case kJSTypedArrayTypeFloat64Array:
    case kJSTypedArrayTypeBigInt64Array:
    case kJSTypedArrayTypeBigUint64Array:
        return 8;
    // The one-byte arrays and the plain array buffer, whose length needs no rounding.
    default:
        return 1;
    }
}

void freeBytes(void* bytes, void*) { free(bytes); }
// For storage that outlives every array, such as emptyBytes, where freeing would be wrong.
void keepBytes(void*, void*) {}
// Gives arrays of length 0 a real address to point at; none of its bytes is ever exposed, as the
// length passed with it is 0.
uint8_t emptyBytes[8];

// The array uses the bytes in place, so they must stay valid until the engine calls the
// deallocator. Array buffers have a creation function of their own and are told apart here.
JSObjectRef makeOverBytes(JSContextRef context, JSTypedArrayType kind, void* bytes, size_t byteLength,
                          JSTypedArrayBytesDeallocator deallocator)
{
    JSValueRef exception = nullptr;
    JSObjectRef array = kind == kJSTypedArrayTypeArrayBuffer
        ? JSObjectMakeArrayBufferWithBytesNoCopy(context, bytes, byteLength, deallocator, nullptr, &exception)
        : JSObjectMakeTypedArrayWithBytesNoCopy(context, kind, bytes, byteLength, deallocator, nullptr, &exception);
    if (exception || !array) {
        printException(context, exception);
        return nullptr;
    }
    return array;
}

// Set while an exception is being turned into text, since reading its properties can run script
// that throws again.
bool formattingException = false;

void appendStackLines(std::string_view stack, TextBuffer& text)
{
    size_t start = 0;
    // With <= an empty text still gives one line, and so does the empty rest behind a final line
    // break.
    while (start <= stack.size()) {
        size_t end = stack.find('\n', start);
        if (end == std::string_view::npos)
            end = stack.size();
        std::string_view line = stack.substr(start, end - start);
        // The first @ divides name from place; later ones stay part of the place.
        size_t at = line.find('@');
        if (at == std::string_view::npos) {
            text.append("    at ");
            text.append(line);
            text.append("\n");
        } else {
            text.append("    at ");
            text.append(line.substr(0, at));
            text.append(" (");
            text.append(line.substr(at + 1));
            text.append(")\n");
        }
        start = end + 1;
    }
}

} // namespace

// Must run before the shortcuts can be used. It derives tag and offset from the engine's encoding
// of 0 and tests them on known values; if one differs, all conversions stay with the engine calls.
void prepareValueEncoding(JSContextRef context)
{
    ValueEncoding probe;
    uint64_t zero = bitsOf(JSValueMakeNumber(context, 0));
    probe.tag = zero >> 32;
    // With 0 encoded as 0xfffe000000000000, the shifted word is 0xfffc000000000000 and the two
    // differ in 0x0002000000000000. That is the lowest tag bit, so adding it to a double's bits
    // makes even the smallest positive one show a tag bit.
    probe.doubleOffset = zero ^ (zero << 1);
    // Only take the shortcut when every kind of value reads back as the engine wrote it.
    bool understood = sizeof(void*) == 8 && probe.tag != 0;
    if (understood) {
        // The decoding helpers read the global record, so the probe is put there for the test and
        // the earlier record is restored before the verdict is stored.
        ValueEncoding saved = encoding;
        encoding = probe;
        int32_t integer = 0;
        // The numbers cover a negative integer, a fraction and a large negative double whose upper
        // bits lie near the integer tag. A wrong tag or offset would make one of them read back
        // differently.
        understood = bitsOf(JSValueMakeNull(context)) == ValueNull
            && bitsOf(JSValueMakeBoolean(context, false)) == ValueFalse
            && bitsOf(JSValueMakeBoolean(context, true)) == ValueTrue
            && bitsOf(JSValueMakeUndefined(context)) == ValueUndefined
            && isEncodedInt(bitsOf(JSValueMakeNumber(context, -7)))
            && decodeNumber(bitsOf(JSValueMakeNumber(context, -7))) == -7
            && !isEncodedInt(bitsOf(JSValueMakeNumber(context, 1.5)))
            && decodeNumber(bitsOf(JSValueMakeNumber(context, 1.5))) == 1.5
            && decodeNumber(bitsOf(JSValueMakeNumber(context, -1e300))) == -1e300
            && !fitsInt32(-0.0, &integer);
        encoding = saved;
    }
    probe.understood = understood;
    probe.enabled = understood;
    encoding = probe;
}

// Switching on has no effect unless the check succeeded, so wrong decoding cannot be forced.
void setValueEncodingFastPaths(bool enabled) { encoding.enabled = enabled && encoding.understood; }

bool valueEncodingFastPaths() { return encoding.enabled; }

JSType jsValueGetType(JSContextRef context, JSValueRef value)
{
    // A null reference counts as undefined, and testing it first keeps the word 0 away from the
    // constants below.
    if (!value)
        return kJSTypeUndefined;
    if (encoding.enabled) {
        uint64_t bits = bitsOf(value);
        if (isEncodedNumber(bits))
            return kJSTypeNumber;
        if (bits < 16) {
            if (bits == ValueNull)
                return kJSTypeNull;
            if (bits == ValueFalse || bits == ValueTrue)
                return kJSTypeBoolean;
            return kJSTypeUndefined;
        }
    }
    return JSValueGetType(context, value);
}

bool jsValueIsObject(JSContextRef context, JSValueRef value)
{
    if (!value)
        return false;
    // Numbers and constants are ruled out without an engine call. Strings are pointers like
    // objects, so the engine must tell those two apart.
    if (encoding.enabled && isFastValue(bitsOf(value)))
        return false;
    return JSValueIsObject(context, value);
}

bool jsValueIsArray(JSContextRef context, JSValueRef value)
{
    return jsValueIsObject(context, value) && JSValueIsArray(context, value);
}

bool jsValueToBool(JSContextRef context, JSValueRef value)
{
    if (!value)
        return false;
    if (encoding.enabled) {
        uint64_t bits = bitsOf(value);
        if (isEncodedNumber(bits)) {
            // The tag is cut off first; with it, the integer 0 would count as true.
            if (isEncodedInt(bits))
                return uint32_t(bits) != 0;
            double number = decodeNumber(bits);
            // Script truth: NaN is false, as the engine's own conversion says.
            return number != 0 && !std::isnan(number);
        }
        if (bits < 16)
            return bits == ValueTrue;
    }
    // Strings and objects follow the engine here: an empty string is false, an object is true.
    return JSValueToBoolean(context, value);
}

double jsValueToNumber(JSContextRef context, JSValueRef value)
{
    if (!value)
        return 0;
    if (encoding.enabled) {
        uint64_t bits = bitsOf(value);
        if (isEncodedNumber(bits))
            return decodeNumber(bits);
        // False, null and undefined all read as 0.
        if (bits < 16)
            return bits == ValueTrue ? 1 : 0;
    }
    return slowToNumber(context, value);
}

// Cuts the fraction off towards zero, so -2.9 gives -2. NaN gives 0 and values beyond the range
// give its nearest end.
int64_t jsValueToLong(JSContextRef context, JSValueRef value)
{
    if (!value)
        return 0;
    if (encoding.enabled) {
        uint64_t bits = bitsOf(value);
        if (isEncodedNumber(bits)) {
            if (isEncodedInt(bits))
                return int32_t(uint32_t(bits));
            return truncateToLong(decodeNumber(bits));
        }
        if (bits < 16)
            return bits == ValueTrue ? 1 : 0;
    }
    return truncateToLong(slowToNumber(context, value));
}

// Keeps the low 32 bits of the long value instead of saturating: 4294967301 gives 5 and 2147483648
// gives -2147483648.
int32_t jsValueToInt(JSContextRef context, JSValueRef value)
{
    if (encoding.enabled) {
        uint64_t bits = bitsOf(value);
        // A null reference does not match here, because an enabled encoding has a tag other than
        // 0; jsValueToLong turns it into 0.
        if (isEncodedInt(bits))
            return int32_t(uint32_t(bits));
    }
    return int32_t(uint32_t(uint64_t(jsValueToLong(context, value))));
}

// Whole numbers in the 32-bit range become integers, as the exact tag requires; the others are
// stored as shifted double bits. The word holds the number itself, so there is nothing to protect
// or release.
JSValueRef jsMakeNumber(JSContextRef context, double value)
{
    if (encoding.enabled) {
        int32_t integer;
        // The cast to unsigned keeps the sign from spreading into the tag: -1 adds just 0xffffffff
        // below it.
        if (fitsInt32(value, &integer))
            return valueOf((encoding.tag << 32) | uint32_t(integer));
        // Only the canonical NaN may be encoded: other NaN bit patterns plus the offset
        // would wrap into the range of object pointers.
        if (std::isnan(value))
            value = std::numeric_limits<double>::quiet_NaN();
        uint64_t raw;
        memcpy(&raw, &value, sizeof raw);
        return valueOf(raw + encoding.doubleOffset);
    }
    return JSValueMakeNumber(context, value);
}

JSValueRef jsMakeBool(JSContextRef context, bool value)
{
    if (encoding.enabled)
        return valueOf(value ? ValueTrue : ValueFalse);
    return JSValueMakeBoolean(context, value);
}

JSValueRef jsMakeUndefined(JSContextRef context)
{
    if (encoding.enabled)
        return valueOf(ValueUndefined);
    return JSValueMakeUndefined(context);
}

// Gives the caller a string to release in every case, an empty one after a failure. Converting an
// object can run its toString, so this may call script.
JSStringRef jsValueToJsString(JSContextRef context, JSValueRef value, JSValueRef* exception)
{
    JSValueRef thrown = nullptr;
    JSStringRef string = JSValueToStringCopy(context, value ? value : JSValueMakeUndefined(context), &thrown);
    if (thrown || !string) {
        printf("Failed toString\n");
        // With a slot the caller takes over the report, and nothing but the short notice is
        // printed here.
        if (exception)
            *exception = thrown;
        else
            printException(context, thrown);
        if (string)
            JSStringRelease(string);
        return JSStringCreateWithCharacters(nullptr, 0);
    }
    return string;
}

std::string jsValueToStdString(JSContextRef context, JSValueRef value, JSValueRef* exception)
{
    JSStringRef string = jsValueToJsString(context, value, exception);
    std::string text = jsStringToStdString(string);
    JSStringRelease(string);
    return text;
}

JSStringRef jsStringFromUtf8(const char* bytes, size_t length)
{
    if (!bytes || !length)
        return JSStringCreateWithCharacters(nullptr, 0);
    // The units are decoded into memory kept for the next text: fresh memory for each large
    // text (a socket's message each frame, say) costs more in page faults than the decoding.
    constexpr size_t kKeptUnits = size_t(1) << 19;
    // Well-formed UTF-8 gives at most one unit per byte, so the limit on bytes also bounds the
    // memory each thread keeps: 524288 units. Longer texts use the fresh string, which is freed on
    // return.
    thread_local std::u16string kept;
    std::u16string fresh;
    std::u16string& units = length <= kKeptUnits ? kept : fresh;
    utf8ToUtf16(bytes, length, units);
    // The engine copies the units, which is why the kept memory can serve the next text.
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
}

std::string jsStringToStdString(JSStringRef string)
{
    if (!string)
        return {};
    size_t count = JSStringGetLength(string);
    if (!count)
        return {};
    return utf16ToUtf8(reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(string)), ptrdiff_t(count));
}

// A null pointer becomes the script value null, not an empty string. The text ends at its first
// zero byte, unlike in jsMakeString, which goes by length.
JSValueRef jsStringFromCString(JSContextRef context, const char* text)
{
    if (!text)
        return JSValueMakeNull(context);
    JSStringRef string = JSStringCreateWithUTF8CString(text);
    JSValueRef value = JSValueMakeString(context, string);
    JSStringRelease(string);
    return value;
}

JSValueRef jsMakeString(JSContextRef context, std::string_view text)
{
    JSStringRef string = jsStringFromUtf8(text.data(), text.size());
    JSValueRef value = JSValueMakeString(context, string);
    JSStringRelease(string);
    return value;
}

std::string jsValueToJson(JSContextRef context, JSValueRef value, JSValueRef* exception)
{
    JSValueRef thrown = nullptr;
    // The indent of 0 asks for compact JSON.
    JSStringRef json = JSValueCreateJSONString(context, value ? value : JSValueMakeUndefined(context), 0, &thrown);
    if (thrown) {
        if (exception)
            *exception = thrown;
        else
            printException(context, thrown);
        if (json)
            JSStringRelease(json);
        return {};
    }
    // The engine can give no string without throwing, as for undefined, which has no JSON form;
    // the result is then empty text.
    std::string text = jsStringToStdString(json);
    if (json)
        JSStringRelease(json);
    return text;
}

// A missing property is plain undefined and prints nothing; only a throw, such as from a getter,
// is reported. The caller sees undefined in both cases and cannot tell them apart.
JSValueRef getProperty(JSContextRef context, JSObjectRef object, JSStringRef name)
{
    if (!object || !name)
        return JSValueMakeUndefined(context);
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(context, object, name, &exception);
    if (exception || !value) {
        printFailure(context, "Failed to get property", exception);
        return JSValueMakeUndefined(context);
    }
    return value;
}

JSValueRef getNamedProperty(JSContextRef context, JSObjectRef object, const char* name)
{
    JSStringRef string = JSStringCreateWithUTF8CString(name);
    JSValueRef value = getProperty(context, object, string);
    JSStringRelease(string);
    return value;
}

// A null value is stored as undefined. A throwing setter is printed and goes no further, so the
// caller does not learn that nothing was stored.
void setProperty(JSContextRef context, JSObjectRef object, JSStringRef name, JSValueRef value)
{
    if (!object || !name)
        return;
    JSValueRef exception = nullptr;
    JSObjectSetProperty(context, object, name, value ? value : JSValueMakeUndefined(context),
                        kJSPropertyAttributeNone, &exception);
    if (exception)
        printFailure(context, "Failed to set property", exception);
}

void setNamedProperty(JSContextRef context, JSObjectRef object, const char* name, JSValueRef value)
{
    JSStringRef string = JSStringCreateWithUTF8CString(name);
    setProperty(context, object, string, value);
    JSStringRelease(string);
}

JSValueRef getPropertyAtIndex(JSContextRef context, JSObjectRef object, unsigned index)
{
    if (!object)
        return JSValueMakeUndefined(context);
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetPropertyAtIndex(context, object, index, &exception);
    if (exception || !value) {
        printFailure(context, "Failed to get property", exception);
        return JSValueMakeUndefined(context);
    }
    return value;
}

void setPropertyAtIndex(JSContextRef context, JSObjectRef object, unsigned index, JSValueRef value)
{
    if (!object)
        return;
    JSValueRef exception = nullptr;
    JSObjectSetPropertyAtIndex(context, object, index, value ? value : JSValueMakeUndefined(context), &exception);
    if (exception)
        printFailure(context, "Failed to set property", exception);
}

// Null means that there was no function or that it threw; a function that returns nothing gives
// the undefined value instead. A null thisObject makes the global object this.
JSValueRef callFunction(JSContextRef context, JSObjectRef function, JSObjectRef thisObject,
                        size_t count, const JSValueRef* args, JSValueRef* exception)
{
    if (!function)
        return nullptr;
    JSValueRef thrown = nullptr;
    JSValueRef result = JSObjectCallAsFunction(context, function, thisObject, count, args, &thrown);
    if (thrown) {
        if (exception)
            *exception = thrown;
        else
            printException(context, thrown);
        return nullptr;
    }
    return result;
}

// Looks the method up at each call, so a method replaced by script takes effect at once. The
// object becomes this, and a member that is missing or no function gives null silently.
JSValueRef callNamedMethod(JSContextRef context, JSObjectRef object, const char* name,
                           size_t count, const JSValueRef* args)
{
    JSValueRef member = getNamedProperty(context, object, name);
    if (!jsValueIsObject(context, member))
        return nullptr;
    JSObjectRef function = JSValueToObject(context, member, nullptr);
    if (!function || !JSObjectIsFunction(context, function))
        return nullptr;
    return callFunction(context, function, object, count, args);
}

JSObjectRef callAsConstructor(JSContextRef context, JSObjectRef constructor, size_t count,
                              const JSValueRef* args, JSValueRef* exception)
{
    // Tested beforehand, so a value that cannot be constructed gives null without an exception to
    // report.
    if (!constructor || !JSObjectIsConstructor(context, constructor))
        return nullptr;
    JSValueRef thrown = nullptr;
    JSObjectRef result = JSObjectCallAsConstructor(context, constructor, count, args, &thrown);
    if (thrown) {
        if (exception)
            *exception = thrown;
        else
            printException(context, thrown);
        return nullptr;
    }
    return result;
}

JSObjectRef makeJsArray(JSContextRef context, size_t count, const JSValueRef* values)
{
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(context, count, count ? values : nullptr, &exception);
    if (exception) {
        printException(context, exception);
        return nullptr;
    }
    return array;
}

JSObjectRef makePlainObject(JSContextRef context) { return JSObjectMake(context, nullptr, nullptr); }

JSObjectRef makeJsFunction(JSContextRef context, const char* name, JSObjectCallAsFunctionCallback callback)
{
    JSStringRef string = JSStringCreateWithUTF8CString(name);
    JSObjectRef function = JSObjectMakeFunctionWithCallback(context, string, callback);
    JSStringRelease(string);
    return function;
}

// Array buffers have a kind of their own here, so None means that the value holds no raw bytes at
// all.
JSTypedArrayType typedArrayKindOf(JSContextRef context, JSValueRef value)
{
    if (!jsValueIsObject(context, value))
        return kJSTypedArrayTypeNone;
    JSValueRef exception = nullptr;
    JSTypedArrayType kind = JSValueGetTypedArrayType(context, value, &exception);
    if (exception) {
        printFailure(context, "Failed typedArrayType", exception);
        return kJSTypedArrayTypeNone;
    }
    return kind;
}

// Borrows the engine's storage without copying: the pointer is good only while the object and its
// storage live and must not be freed. True with a null pointer and length 0 means an array without
// data.
bool typedArrayBytes(JSContextRef context, JSObjectRef object, uint8_t** bytes, size_t* byteLength)
{
    *bytes = nullptr;
    *byteLength = 0;
    JSTypedArrayType kind = typedArrayKindOf(context, object);
    if (kind == kJSTypedArrayTypeNone)
        return false;
    JSValueRef exception = nullptr;
    if (kind == kJSTypedArrayTypeArrayBuffer) {
        // The pointer is asked for only if the length succeeded, so a first exception is not
        // overwritten by a second call.
        size_t length = JSObjectGetArrayBufferByteLength(context, object, &exception);
        void* data = exception ? nullptr : JSObjectGetArrayBufferBytesPtr(context, object, &exception);
        if (exception) {
            printException(context, exception);
            return false;
        }
        *bytes = static_cast<uint8_t*>(data);
        *byteLength = data ? length : 0;
        return true;
    }
    // The engine's pointer is the start of the whole buffer, so the offset must be added. A
    // Uint16Array of 3 elements at byte offset 4 yields the 6 bytes from byte 4 on.
    size_t offset = JSObjectGetTypedArrayByteOffset(context, object, &exception);
    size_t length = exception ? 0 : JSObjectGetTypedArrayByteLength(context, object, &exception);
    void* data = exception ? nullptr : JSObjectGetTypedArrayBytesPtr(context, object, &exception);
    if (exception) {
        printException(context, exception);
        return false;
    }
    *bytes = data ? static_cast<uint8_t*>(data) + offset : nullptr;
    *byteLength = data ? length : 0;
    return true;
}

// Copies the bytes, so the caller keeps its own and may change them at once.
JSObjectRef makeJsTypedArray(JSContextRef context, JSTypedArrayType kind, const void* bytes, size_t byteLength)
{
    if (kind == kJSTypedArrayTypeNone)
        return nullptr;
    // The engine accepts whole elements only: 10 bytes as a Float32Array are cut to 8, and 3 bytes
    // become an empty array.
    byteLength -= byteLength % elementSizeOf(kind);
    if (!byteLength || !bytes)
        return makeOverBytes(context, kind, emptyBytes, 0, keepBytes);
    void* copy = malloc(byteLength);
    if (!copy)
        return nullptr;
    memcpy(copy, bytes, byteLength);
    JSObjectRef array = makeOverBytes(context, kind, copy, byteLength, freeBytes);
    if (!array)
        free(copy);
    return array;
}

// Takes the bytes over whatever the outcome, so the caller must not use or free them afterwards.
// They must come from malloc, because they go back through free.
JSObjectRef adoptJsTypedArray(JSContextRef context, JSTypedArrayType kind, void* bytes, size_t byteLength)
{
    // Bytes too short for one element are freed here, and the script gets an empty array over
    // static storage.
    if (kind == kJSTypedArrayTypeNone || !bytes || byteLength < elementSizeOf(kind)) {
        free(bytes);
        return kind == kJSTypedArrayTypeNone ? nullptr : makeOverBytes(context, kind, emptyBytes, 0, keepBytes);
    }
    byteLength -= byteLength % elementSizeOf(kind);
    JSObjectRef array = makeOverBytes(context, kind, bytes, byteLength, freeBytes);
    if (!array)
        free(bytes);
    return array;
}

JSObjectRef adoptJsArrayBuffer(JSContextRef context, GrowingBytes&& bytes)
{
    if (bytes.empty()) {
        bytes.release();
        return makeOverBytes(context, kJSTypedArrayTypeArrayBuffer, emptyBytes, 0, keepBytes);
    }
    // From here on the storage belongs to the engine, which returns it through giveBack and its
    // context once the buffer is collected.
    const GrowingBytes::HandedOver handed = bytes.handOver();
    JSValueRef exception = nullptr;
    JSObjectRef buffer
        = JSObjectMakeArrayBufferWithBytesNoCopy(context, handed.data, handed.size, handed.giveBack, handed.context, &exception);
    // The engine calls the deallocator also when it fails here, so the storage is not given
    // back on this path: that would give it back twice.
    if (exception || !buffer) {
        printException(context, exception);
        return nullptr;
    }
    return buffer;
}

void formatExceptionText(JSContextRef context, JSValueRef exception, TextBuffer& text)
{
    // A getter that throws while the outer text is built leads back here through printFailure and
    // printException. The nested report then consists of this marker, which ends the recursion.
    if (formattingException) {
        text.append("[!!recursive exception!!]\n");
        return;
    }
    formattingException = true;
    text.append(jsValueToStdString(context, exception));
    text.append("\n");
    if (jsValueIsObject(context, exception)) {
        JSObjectRef object = JSValueToObject(context, exception, nullptr);
        JSValueRef name = getNamedProperty(context, object, "name");
        // The place of the broken source is in properties of the error itself, printed as in
        // game.js:12:5.
        if (JSValueIsString(context, name) && jsValueToStdString(context, name) == "SyntaxError") {
            std::string url;
            JSValueRef urlValue = getNamedProperty(context, object, "sourceURL");
            if (JSValueIsString(context, urlValue))
                url = jsValueToStdString(context, urlValue);
            int line = jsValueToInt(context, getNamedProperty(context, object, "line"));
            int column = jsValueToInt(context, getNamedProperty(context, object, "column"));
            // Missing numbers read as 0, so the line is left out when nothing about the place is
            // known.
            if (line || column || !url.empty())
                text.appendFormat("%s:%d:%d\n", url.c_str(), line, column);
        }
        // A missing stack is read as the text undefined, the same line that thrown values other
        // than objects get below.
        appendStackLines(jsValueToStdString(context, getNamedProperty(context, object, "stack")), text);
    } else {
        appendStackLines("undefined", text);
    }
    // Cleared only by the call that set it; the early return above leaves the outer call's mark in
    // place.
    formattingException = false;
}

std::string exceptionText(JSContextRef context, JSValueRef exception)
{
    TextBuffer text;
    formatExceptionText(context, exception, text);
    return std::string(text.view());
}

void printException(JSContextRef context, JSValueRef exception)
{
    if (!exception)
        return;
    TextBuffer text;
    formatExceptionText(context, exception, text);
    fputs(text.c_str(), stdout);
}

void reportJsException(JSContextRef context, JSValueRef exception)
{
    if (exception)
        printException(context, exception);
}

// Gets the current script stack by making an error object without throwing it. The first skip
// lines are dropped, so a caller can hide its own frames; with skip 1, a@x and b@y leave only "
// at b (y)".
std::string captureStackText(JSContextRef context, int skip)
{
    JSValueRef exception = nullptr;
    JSObjectRef error = JSObjectMakeError(context, 0, nullptr, &exception);
    // If making the error throws, the thrown object has a stack as well and is used instead.
    if (exception) {
        error = jsValueIsObject(context, exception) ? JSValueToObject(context, exception, nullptr) : nullptr;
    }
    if (!error)
        return {};
    std::string stack = jsValueToStdString(context, getNamedProperty(context, error, "stack"));
    std::string_view rest = stack;
    for (int i = 0; i < skip; ++i) {
        size_t end = rest.find('\n');
        // There are no more lines than were to be skipped, so the result is empty.
        if (end == std::string_view::npos) {
            rest = {};
            break;
        }
        rest.remove_prefix(end + 1);
    }
    if (rest.empty())
        return {};
    TextBuffer text;
    appendStackLines(rest, text);
    return std::string(text.view());
}

JsArgs::JsArgs(size_t count) : count_(count)
{
    // Longer lists go to zeroed heap memory, so slots not yet filled are null.
    if (count > InlineCount)
        values_ = static_cast<JSValueRef*>(calloc(count, sizeof(JSValueRef)));
    // Without heap memory the list falls back to the inline slots with a count of 0, so code that
    // goes by the count writes nothing past them.
    if (!values_) {
        values_ = inline_;
        count_ = 0;
    }
}

JsArgs::~JsArgs()
{
    // The inline slots are part of this object and must not reach free.
    if (values_ != inline_)
        free(values_);
}

} // namespace tolvan
