#include "runtime/core/CoreFunction.h"

#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/ScriptEngine.h"

namespace tolvan {

ScriptValue CoreFunction::call(ResultType resultType, NativeObject* thisObject, size_t argCount, const ScriptValue* args)
{
    if (!jsObject)
        return undefinedAs(resultType);
    // The call may drop the last script or native reference to this handle.
    NativeObject::addRef(this);
    JSContextRef context = jsContext;
    JSObjectRef function = jsObject;
    JSObjectRef self = nullptr;
    if (thisObject) {
        JSValueRef wrapper = toJsObject(context, thisObject);
        if (jsValueIsObject(context, wrapper))
            self = JSValueToObject(context, wrapper, nullptr);
    }
    JsArgs values(argCount);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = toJsValue(context, args[i]);
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectCallAsFunction(context, function, self, values.size(), values.data(), &exception);
    ScriptValue answer;
    if (exception) {
        reportScriptException(context, exception);
        answer = undefinedAs(resultType);
    } else {
        answer = fromJsValueAs(resultType, context, result);
    }
    NativeObject::unref(this);
    return answer;
}

} // namespace tolvan
