#pragma once
// The message channel between the game's scripts and native handlers of the host: one
// function name and one string value each way. Native handlers live in one process-wide
// map and are never called inside the caller: each call is queued on the frame queue
// and runs at its next drain, outside the runtime's GL context scope. The runtime reports
// its own events ("@onState", "@onError", ...) through the same map. Main thread only.

#include <functional>
#include <string>

namespace tolvan {

class NativeContext;

using ExternalInterfaceHandler = std::function<void(const std::string& value)>;

// Stores `handler` under `name`, replacing (and releasing) an earlier one.
void setRuntimeInterface(const std::string& name, ExternalInterfaceHandler handler);
bool hasRuntimeInterface(const std::string& name);
// Releases every handler (the player's destroy).
void clearRuntimeInterfaces();

// How queued handler calls leave and re-enter the runtime's GL context scope; the player
// sets both while it lives.
void setExternalInterfaceScope(std::function<void()> exitScope, std::function<void()> enterScope);

// Queues a call of the named handler; an unknown name logs "%s is not found." and queues nothing.
void callNativeInterface(const std::string& name, const std::string& value);
// Hands {"functionName":name,"value":value} to tolvan_native.invokeCallback of `context`.
void callJsInterface(const std::string& name, const std::string& value, NativeContext* context);

void sendStateEvent(const char* state);
void sendErrorEvent(const char* error);
void sendJsErrorEvent(const std::string& text);
// {"error":"load","url":<the given url value>,"code":"<code>"} to "@onError", from a JSON
// text with "url" and "code"; an empty text sends nothing.
void sendLoadErrorEvent(const std::string& json);

// The script-to-native entry (tolvan_native.sendInfoToPlugin): a JSON message with
// "functionName" and "value". A message without a usable name logs
// "ExternalInterface: length of functionName is 0." and runs nothing.
void ExternalInterface(const std::string& message);

// {"functionName":name,"value":value}, compact, standard JSON escaping, UTF-8 unchanged.
std::string externalInterfaceMessage(const std::string& name, const std::string& value);
std::string jsonQuote(const std::string& text);

} // namespace tolvan
