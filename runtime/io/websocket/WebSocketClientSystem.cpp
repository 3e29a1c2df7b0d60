/*
 * Publishes the most recently built system through one static pointer, and has the sockets
 * disconnected before its shared page and delivery turns are released.
 */
#include "runtime/io/websocket/WebSocketClientSystem.h"

#include "runtime/io/websocket/NativeWebSocket.h"
#include "runtime/io/websocket/WebSocketClient.h"
#include "runtime/io/websocket/WebSocketPage.h"

namespace tolvan {
namespace {

WebSocketClientSystem* liveSystem = nullptr;

} // namespace

WebSocketClientSystem::WebSocketClientSystem(NativeContext* context)
    : RuntimeSystem(context), page_(std::make_shared<WebSocketPage>(WebSocketClient::kDefaultMaxMessageBytes)),
      delivery_(NativeWebSocket::newDelivery())
{
    liveSystem = this;
}

WebSocketClientSystem::~WebSocketClientSystem()
{
    NativeWebSocket::disconnectAll();
    // A system built later has already taken the pointer; clearing it regardless would make
    // current() answer null while that one lives.
    if (liveSystem == this)
        liveSystem = nullptr;
}

WebSocketClientSystem* WebSocketClientSystem::current() { return liveSystem; }

} // namespace tolvan
