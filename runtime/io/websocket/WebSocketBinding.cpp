#include "runtime/io/websocket/WebSocketBinding.h"

#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/io/websocket/NativeWebSocket.h"

namespace tolvan {
namespace {

// A missing code sends a close frame without status; a reason only when it is a string.
void socketClose(NativeWebSocket* self, JSContextRef context, int32_t code, JSValueRef reason)
{
    self->close(code, JSValueIsString(context, reason) ? jsValueToStdString(context, reason) : std::string());
}

using B = ScriptBinding<NativeWebSocket, "WebSocket">;

const NativeFunctionEntry socketMethods[] = {
    B::method<"open", &NativeWebSocket::open>(),
    B::method<"send", &NativeWebSocket::send>(),
    B::method<"close", &socketClose>(),
};

const NativePropertyEntry socketProperties[] = {
    B::property<"readyState", &NativeWebSocket::readyState>(),
};

const ScriptClass socketClass = {
    .name = "WebSocket",
    .methods = socketMethods,
    .properties = socketProperties,
    .constructor = B::constructor<&NativeWebSocket::create>(),
};

} // namespace

const ScriptClass& webSocketScriptClass() { return socketClass; }

std::span<const ScriptRegistration> webSocketScriptRegistrations()
{
    static const ScriptRegistration rows[] = {{ScriptTarget::Native, ScriptMode::Always, &webSocketScriptClass()}};
    return rows;
}

} // namespace tolvan
