#pragma once
// A member that owns one protected reference to a script handle (the runtime object, the
// script tick function).

#include "runtime/core/ObjectRef.h"
#include "runtime/core/ScriptHandle.h"

namespace tolvan {

template <typename T>
class ScriptRef : public ObjectRef<T> {
    static_assert(std::is_base_of_v<ScriptHandle, T>);

public:
    using ObjectRef<T>::ObjectRef;
};

} // namespace tolvan
