#pragma once
// The handle of a callable script object (the script tick, timer and listener callbacks).

#include "runtime/core/ScriptHandle.h"
#include "runtime/core/ScriptValue.h"

namespace tolvan {

class CoreFunction final : public ScriptHandle {
public:
    CoreFunction(JSContextRef context, JSObjectRef value) : ScriptHandle(context, value) {}

    // Calls with `thisObject`'s wrapper as this (null: the global object). An exception goes
    // to the engine's report and the result is undefined in the requested type.
    ScriptValue call(ResultType resultType, NativeObject* thisObject, size_t argCount, const ScriptValue* args);
};

} // namespace tolvan
