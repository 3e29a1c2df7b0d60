#include "runtime/io/websocket/WebSocketClientSystem.h"

#include "runtime/io/websocket/NativeWebSocket.h"

#include <libsoup/soup.h>

namespace tolvan {
namespace {

WebSocketClientSystem* liveSystem = nullptr;

} // namespace

WebSocketClientSystem::WebSocketClientSystem(NativeContext* context) : RuntimeSystem(context), session_(soup_session_new())
{
    liveSystem = this;
}

WebSocketClientSystem::~WebSocketClientSystem()
{
    NativeWebSocket::disconnectAll();
    if (liveSystem == this)
        liveSystem = nullptr;
    g_clear_object(&session_);
}

WebSocketClientSystem* WebSocketClientSystem::current() { return liveSystem; }

} // namespace tolvan
