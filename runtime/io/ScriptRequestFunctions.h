#pragma once
// The request functions of `tolvan_native`: loadResource, loadResourceSync, httpRequest and
// abortNetworkTask. They build a RequestInfo from the script's arguments (URL, method,
// headers JSON, body, response-as-bytes flag, callback object, time-out in ms) and hand it
// with an HttpRequestListener to the running context's Network. Rows for the function set:
//
//     ScriptFunctions::function<"loadResource", &loadResource>(),
//
// Main thread only.

#include "runtime/core/ScriptBinding.h"

namespace tolvan {

class Network;

// The Network that script requests go to; the runtime context sets it when it builds its
// systems and clears it when it stops. Without one, requests answer -1 and do nothing.
void setScriptNetwork(Network* network);
Network* scriptNetwork();

// (URL, callback) makes a resource load and answers nothing; the seven arguments answer
// the request id, or -1 when the answer came from a local file or no request was made.
JSValueRef loadResource(const ScriptArgs& args);
// The seven arguments; the callback has been called when it returns.
JSValueRef loadResourceSync(const ScriptArgs& args);
// The seven arguments; "get" is a plain request held in memory.
JSValueRef httpRequest(const ScriptArgs& args);
void abortNetworkTask(int32_t id);

} // namespace tolvan
