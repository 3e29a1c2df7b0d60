#pragma once
// The 85 native functions of the global `tolvan_native` object, in their fixed order (the
// order is also the enumeration order of the object's properties). Each row is one
// declaration; the argument rules are those of its native function's parameter types.

#include "runtime/core/ScriptBinding.h"

namespace tolvan {

const ScriptFunctionSet& tolvanNativeFunctionSet();

} // namespace tolvan
