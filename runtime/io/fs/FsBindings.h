#pragma once
// The `fs` object of tolvan_native: the file system's 22 functions, in their fixed order.

#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptRegistry.h"

#include <span>

namespace tolvan {

const ScriptFunctionSet& fsFunctionSet();
// The file system's row of the runtime's bindings: `fs` on tolvan_native in both modes (a
// browser game has no roots, so its `fs` refuses every path).
std::span<const ScriptRegistration> fsScriptRegistrations();

} // namespace tolvan
