#pragma once
// The script class "WebSocket" on tolvan_native: `new WebSocket(url)`, open(), send(data),
// close(code, reason) and readyState. The browser and mini-game layers build their sockets
// on it.

#include <span>

namespace tolvan {

struct ScriptClass;
struct ScriptRegistration;

const ScriptClass& webSocketScriptClass();
// The row that puts the class on tolvan_native (tolvan_native.WebSocket).
std::span<const ScriptRegistration> webSocketScriptRegistrations();

} // namespace tolvan
