#pragma once
// The handle of a script object that is not callable; the runtime object `tolvan_native`
// is held as one.

#include "runtime/core/ScriptHandle.h"

namespace tolvan {

class CoreObject final : public ScriptHandle {
public:
    CoreObject(JSContextRef context, JSObjectRef value) : ScriptHandle(context, value) {}
};

} // namespace tolvan
