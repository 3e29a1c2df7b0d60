#include "runtime/io/websocket/WebSocketBinding.h"

#include "runtime/core/NamedError.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/io/websocket/NativeWebSocket.h"

namespace tolvan {
namespace {

// A missing code sends a close frame without status; a reason only when it is a string. A
// reason the close frame cannot carry throws SyntaxError, as in browsers, and the connection
// stays as it was.
void socketClose(NativeWebSocket* self, const ScriptArgs& args, int32_t code, JSValueRef reason)
{
    std::string text = JSValueIsString(args.context, reason) ? jsValueToStdString(args.context, reason) : std::string();
    if (text.size() > NativeWebSocket::kMaxCloseReasonBytes) {
        *args.exception = makeNamedError(args.context, "SyntaxError",
                                         "Failed to execute 'close' on 'WebSocket': The close reason must not be greater than "
                                             + std::to_string(NativeWebSocket::kMaxCloseReasonBytes) + " UTF-8 bytes.");
        return;
    }
    self->close(code, text);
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

// The page's WebSocket throws at its construction for a URL no socket can be opened to, as
// browsers do; the native object itself fails only when opened.
const NativeFunctionEntry socketStatics[] = {
    ScriptFunctions::function<"urlRefusal", &NativeWebSocket::urlRefusal>(),
};

const ScriptClass socketClass = {
    .name = "WebSocket",
    .methods = socketMethods,
    .properties = socketProperties,
    .constructor = B::constructor<&NativeWebSocket::create>(),
    .staticFunctions = socketStatics,
};

} // namespace

const ScriptClass& webSocketScriptClass() { return socketClass; }

std::span<const ScriptRegistration> webSocketScriptRegistrations()
{
    static const ScriptRegistration rows[] = {{ScriptTarget::Native, ScriptMode::Always, &webSocketScriptClass()}};
    return rows;
}

} // namespace tolvan
