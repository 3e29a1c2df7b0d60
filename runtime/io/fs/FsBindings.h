#pragma once
// The `fs` object of tolvan_native: the file system's 22 functions, in their fixed order.

#include "runtime/core/ScriptBinding.h"

namespace tolvan {

const ScriptFunctionSet& fsFunctionSet();

} // namespace tolvan
