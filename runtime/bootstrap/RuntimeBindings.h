#pragma once
// The script world of the assembled runtime: tolvan_native's functions and every subsystem's
// script classes, as the rows the engine registers at each start.

namespace tolvan {

struct ScriptBindingTable;

const ScriptBindingTable& runtimeScriptBindings();

} // namespace tolvan
