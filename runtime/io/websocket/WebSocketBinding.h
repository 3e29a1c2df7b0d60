#pragma once
// The script class "WebSocket" on tolvan_native: `new WebSocket(url)`, open(), send(data),
// close(code, reason) and readyState. The browser and mini-game layers build their sockets
// on it.

namespace tolvan {

struct ScriptClass;

const ScriptClass& webSocketScriptClass();

} // namespace tolvan
