#pragma once
// The script face of the databases: the class "indexedDB" whose objects are open databases,
// and on its refusing constructor (tolvan_native.indexedDB) the functions open,
// deleteDatabase and cmp. Requests run at once; their answers reach the script's callback
// object ("onSuccess", "onError", "onUpgradeNeeded") from the main-thread queue, never
// inside the call that asked.

namespace tolvan {

struct ScriptClass;

const ScriptClass& indexedDbScriptClass();

} // namespace tolvan
