#pragma once
// The function sets TextInputOp (the browser layer's text input boxes) and GameTextInputOp
// (the mini-game keyboard, which here only keeps its callback object) on tolvan_native.

#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptRegistry.h"

#include <span>

namespace tolvan {

const ScriptFunctionSet& textInputFunctionSet();
const ScriptFunctionSet& gameTextInputFunctionSet();
std::span<const ScriptRegistration> textInputScriptRegistrations();
// Drops the mini-game keyboard's callback object (its context is going).
void clearGameTextInputCallback();

} // namespace tolvan
