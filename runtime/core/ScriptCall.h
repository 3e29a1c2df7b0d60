#pragma once
// Calls from native code into scripts by method name: the runtime object's hooks
// ("launch", "onPause", ...) and callback objects ("onSuccess", "onError"). Arguments are
// borrowed values; an exception goes to the engine's one report path and the call answers
// undefined in the requested type.

#include "runtime/core/JsStringTable.h"
#include "runtime/core/ScriptValue.h"

namespace tolvan {

// Calls `function` with `self` as this (null for none).
ScriptValue callJsFunction(JSContextRef context, JSObjectRef function, JSObjectRef self, ResultType resultType,
                           size_t argCount, const ScriptValue* args);

// Undefined when the object has no wrapper or its property `name` is not a function.
ScriptValue callJsMethod(NativeObject* object, ResultType resultType, const char* name,
                         size_t argCount, const ScriptValue* args);
// The same with a name from jsStringTable.
ScriptValue callJsMethodByIndex(NativeObject* object, ResultType resultType, JsStringIndex index,
                                size_t argCount, const ScriptValue* args);

} // namespace tolvan
