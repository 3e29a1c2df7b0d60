/*
 * Calls the held script function through callJsFunction, with the handle holding a reference to
 * itself until the answer is there.
 */
#include "runtime/core/CoreFunction.h"

#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/ScriptCall.h"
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
    // When the wrapper is no object, self stays null, just as for a null thisObject.
    if (thisObject) {
        JSValueRef wrapper = toJsObject(context, thisObject);
        if (jsValueIsObject(context, wrapper))
            self = JSValueToObject(context, wrapper, nullptr);
    }
    ScriptValue answer = callJsFunction(context, function, self, resultType, argCount, args);
    // This may destroy the handle, so only locals are read afterwards.
    NativeObject::unref(this);
    return answer;
}

} // namespace tolvan
