#pragma once
// Helpers that every script binding shares: value conversions (numbers, bools and the type
// test are read straight from the engine's value encoding when that is known, so a binding
// call needs no engine call for them), strings, properties, calls, arrays, typed arrays and
// the text of a script exception. None of them throws into native code: a failure prints a
// fixed text and the exception, and answers an empty result. Main thread only.

#include "base/GrowingBytes.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvan {

class TextBuffer;

// Reads the engine's value encoding from the context (at every global context creation).
// When the encoding is not the one the fast paths understand they stay off and every
// conversion goes through the engine's public interface.
void prepareValueEncoding(JSContextRef context);
// Tests compare both paths; production leaves them as prepareValueEncoding found them.
void setValueEncodingFastPaths(bool enabled);
bool valueEncodingFastPaths();

JSType jsValueGetType(JSContextRef context, JSValueRef value);
bool jsValueIsObject(JSContextRef context, JSValueRef value);
bool jsValueIsArray(JSContextRef context, JSValueRef value);
bool jsValueToBool(JSContextRef context, JSValueRef value);
// Undefined and null give 0; what the engine converts to NaN stays NaN.
double jsValueToNumber(JSContextRef context, JSValueRef value);
// NaN gives 0; other numbers are truncated toward zero (int: the low 32 bits of that).
int32_t jsValueToInt(JSContextRef context, JSValueRef value);
int64_t jsValueToLong(JSContextRef context, JSValueRef value);
// Integral values that are not negative zero go back in the integer encoding.
JSValueRef jsMakeNumber(JSContextRef context, double value);
JSValueRef jsMakeBool(JSContextRef context, bool value);
JSValueRef jsMakeUndefined(JSContextRef context);

// Owned by the caller (JSStringRelease). An exception goes to `exception` when given, else is
// printed, and the answer is the empty string.
JSStringRef jsValueToJsString(JSContextRef context, JSValueRef value, JSValueRef* exception = nullptr);
std::string jsValueToStdString(JSContextRef context, JSValueRef value, JSValueRef* exception = nullptr);
// Decoded with the runtime's own UTF-8 codec; owned by the caller.
JSStringRef jsStringFromUtf8(const char* bytes, size_t length);
std::string jsStringToStdString(JSStringRef string);
// A string value made by the engine's UTF-8 constructor; null text gives null.
JSValueRef jsStringFromCString(JSContextRef context, const char* text);
JSValueRef jsMakeString(JSContextRef context, std::string_view text);
std::string jsValueToJson(JSContextRef context, JSValueRef value, JSValueRef* exception = nullptr);

// Property access; a failure prints "Failed to get property" / "Failed to set property".
JSValueRef getProperty(JSContextRef context, JSObjectRef object, JSStringRef name);
JSValueRef getNamedProperty(JSContextRef context, JSObjectRef object, const char* name);
void setProperty(JSContextRef context, JSObjectRef object, JSStringRef name, JSValueRef value);
void setNamedProperty(JSContextRef context, JSObjectRef object, const char* name, JSValueRef value);
JSValueRef getPropertyAtIndex(JSContextRef context, JSObjectRef object, unsigned index);
void setPropertyAtIndex(JSContextRef context, JSObjectRef object, unsigned index, JSValueRef value);

JSValueRef callFunction(JSContextRef context, JSObjectRef function, JSObjectRef thisObject,
                        size_t count, const JSValueRef* args, JSValueRef* exception = nullptr);
// Calls the property only when it is a function; otherwise answers null (no value).
JSValueRef callNamedMethod(JSContextRef context, JSObjectRef object, const char* name,
                           size_t count, const JSValueRef* args);
JSObjectRef callAsConstructor(JSContextRef context, JSObjectRef constructor, size_t count,
                              const JSValueRef* args, JSValueRef* exception = nullptr);
JSObjectRef makeJsArray(JSContextRef context, size_t count, const JSValueRef* values);
JSObjectRef makePlainObject(JSContextRef context);
JSObjectRef makeJsFunction(JSContextRef context, const char* name, JSObjectCallAsFunctionCallback callback);

// The typed-array kind of a value; kJSTypedArrayTypeNone for null and non-objects.
JSTypedArrayType typedArrayKindOf(JSContextRef context, JSValueRef value);
// The bytes of an ArrayBuffer or of a typed array (byte offset applied); false otherwise.
bool typedArrayBytes(JSContextRef context, JSObjectRef object, uint8_t** bytes, size_t* byteLength);
// A typed array or ArrayBuffer of `kind` over a copy of the bytes, freed when the engine
// collects it. Zero length uses an empty array. Null when creation failed (printed).
JSObjectRef makeJsTypedArray(JSContextRef context, JSTypedArrayType kind, const void* bytes, size_t byteLength);
// The same, taking over `bytes` from the C allocator (malloc): the engine frees them.
JSObjectRef adoptJsTypedArray(JSContextRef context, JSTypedArrayType kind, void* bytes, size_t byteLength);
// An ArrayBuffer over the bytes' own storage, without a copy: the storage is handed to the
// engine and given back when the engine lets the buffer go (at the latest with its context
// group). Its length is the bytes' size, whatever their capacity. Empty gives an empty
// ArrayBuffer; null when creation failed (printed; the bytes are let go).
JSObjectRef adoptJsArrayBuffer(JSContextRef context, GrowingBytes&& bytes);

// Exception text: its string, a "url:line:column" line for a syntax error and the stack.
void formatExceptionText(JSContextRef context, JSValueRef exception, TextBuffer& text);
std::string exceptionText(JSContextRef context, JSValueRef exception);
void printException(JSContextRef context, JSValueRef exception);
// Prints the exception when there is one.
void reportJsException(JSContextRef context, JSValueRef exception);
// The current script stack as "    at ..." lines, without its first `skip` lines.
std::string captureStackText(JSContextRef context, int skip);

// Call arguments: up to 8 inline, more on the heap.
class JsArgs {
public:
    static constexpr size_t InlineCount = 8;
    explicit JsArgs(size_t count);
    ~JsArgs();
    JsArgs(const JsArgs&) = delete;
    JsArgs& operator=(const JsArgs&) = delete;

    JSValueRef* data() { return values_; }
    JSValueRef& operator[](size_t index) { return values_[index]; }
    size_t size() const { return count_; }
    bool onHeap() const { return values_ != inline_; }

private:
    JSValueRef inline_[InlineCount] = {};
    JSValueRef* values_ = inline_;
    size_t count_ = 0;
};

} // namespace tolvan
