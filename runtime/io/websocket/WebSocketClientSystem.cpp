#include "runtime/io/websocket/WebSocketClientSystem.h"

#include "runtime/io/websocket/NativeWebSocket.h"

namespace tolvan {
namespace {

WebSocketClientSystem* liveSystem = nullptr;

} // namespace

WebSocketClientSystem::WebSocketClientSystem(NativeContext* context) : RuntimeSystem(context) { liveSystem = this; }

WebSocketClientSystem::~WebSocketClientSystem()
{
    NativeWebSocket::disconnectAll();
    if (liveSystem == this)
        liveSystem = nullptr;
}

WebSocketClientSystem* WebSocketClientSystem::current() { return liveSystem; }

} // namespace tolvan
