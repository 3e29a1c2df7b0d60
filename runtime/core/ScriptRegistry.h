#pragma once
// The rows of script classes and function sets that every global context gets, in the order
// they are registered. The assembled runtime owns the table and hands it to the engine through
// ScriptEngineHost::scriptBindings; a subsystem adds its class or set with one row there (its
// own table is written with ScriptBinding.h):
//
//     {ScriptTarget::Native, ScriptMode::Always, &imageScriptClass},
//     {ScriptTarget::Native, ScriptMode::Always, nullptr, &fsFunctionSet},
//     {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlElementScriptClass},
//
// The functions of `tolvan_native` itself are the table's `runtimeFunctions`.

#include "runtime/core/ScriptBinding.h"

#include <span>

namespace tolvan {

enum class ScriptTarget {
    Global,    // a global constructor (the DOM element classes)
    Native,    // a property of tolvan_native
    ClassOnly, // only the class, for wrappers of natively made objects
};

enum class ScriptMode {
    Always,
    BrowserOnly, // left out in mini-game mode
};

struct ScriptRegistration {
    ScriptTarget target;
    ScriptMode mode;
    const ScriptClass* scriptClass = nullptr;
    const ScriptFunctionSet* functionSet = nullptr;
};

struct ScriptBindingTable {
    // The functions of the global `tolvan_native` object, in their fixed order.
    const ScriptFunctionSet* runtimeFunctions = nullptr;
    std::span<const ScriptRegistration> registrations;
};

} // namespace tolvan
