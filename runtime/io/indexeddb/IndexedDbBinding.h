#pragma once
// The script face of the databases: the class "indexedDB" whose objects are open databases,
// and on its refusing constructor (tolvan_native.indexedDB) the functions open,
// deleteDatabase and cmp. Requests run at once; their answers reach the script's callback
// object ("onSuccess", "onError", "onUpgradeNeeded") from the main-thread queue, never
// inside the call that asked.

#include <span>

namespace tolvan {

struct ScriptClass;
struct ScriptRegistration;

const ScriptClass& indexedDbScriptClass();
// The row that puts the class on tolvan_native (tolvan_native.indexedDB).
std::span<const ScriptRegistration> indexedDbScriptRegistrations();

} // namespace tolvan
