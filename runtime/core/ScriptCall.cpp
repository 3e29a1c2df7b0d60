/*
 * Calls script functions from native code and converts arguments and results between the two
 * sides. Lookups by C string or table index meet in one helper, which checks the property and
 * hands it to `callJsFunction`. A missing wrapper, a non-function property or a thrown exception
 * ends as undefined in the requested type, so callers get no separate error signal.
 */
#include "runtime/core/ScriptCall.h"

#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/NativeObject.h"
#include "runtime/core/ScriptEngine.h"

namespace tolvan {
namespace {

// Looks the property up on every call, so a script may replace a hook at any time. The wrapper
// itself becomes `this`.
ScriptValue callMember(NativeObject* object, ResultType resultType, JSStringRef name,
                       size_t argCount, const ScriptValue* args)
{
    if (!object || !object->jsObject || !name)
        return undefinedAs(resultType);
    JSContextRef context = object->jsContext;
    JSObjectRef self = object->jsObject;
    JSValueRef member = getProperty(context, self, name);
    if (!jsValueIsObject(context, member))
        return undefinedAs(resultType);
    JSObjectRef function = JSValueToObject(context, member, nullptr);
    if (!function || !JSObjectIsFunction(context, function))
        return undefinedAs(resultType);
    // The object may lose its last reference inside the call.
    NativeObject::addRef(object);
    ScriptValue answer = callJsFunction(context, function, self, resultType, argCount, args);
    NativeObject::unref(object);
    return answer;
}

} // namespace

ScriptValue callJsFunction(JSContextRef context, JSObjectRef function, JSObjectRef self, ResultType resultType,
                           size_t argCount, const ScriptValue* args)
{
    JsArgs values(argCount);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = toJsValue(context, args[i]);
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectCallAsFunction(context, function, self, values.size(), values.data(), &exception);
    // The result is unusable once an exception is set, so it is reported and never converted.
    if (exception) {
        reportScriptException(context, exception);
        return undefinedAs(resultType);
    }
    return fromJsValueAs(resultType, context, result);
}

ScriptValue callJsMethod(NativeObject* object, ResultType resultType, const char* name,
                         size_t argCount, const ScriptValue* args)
{
    if (!object || !object->jsObject || !name)
        return undefinedAs(resultType);
    // This string is owned here, so it is released once the call has returned and the lookup is
    // done with it.
    JSStringRef string = JSStringCreateWithUTF8CString(name);
    ScriptValue answer = callMember(object, resultType, string, argCount, args);
    JSStringRelease(string);
    return answer;
}

ScriptValue callJsMethodByIndex(NativeObject* object, ResultType resultType, JsStringIndex index,
                                size_t argCount, const ScriptValue* args)
{
    // The name belongs to the string table, hence no release here, unlike in `callJsMethod`.
    return callMember(object, resultType, jsStringAt(index), argCount, args);
}

} // namespace tolvan
