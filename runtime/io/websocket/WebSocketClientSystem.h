#pragma once
// The runtime system of the sockets: while it lives, sockets connect (each client makes its
// own connection, its TLS checks on, so a wss peer must show a certificate the system
// trusts), and when the runtime context stops it closes every connection. It holds what the
// page's sockets share (their bounds and reading turns, and the turns in which their events
// are delivered), so a page loaded again starts afresh. Main thread only.

#include "runtime/core/RuntimeSystem.h"

#include <memory>

namespace tolvan {

class FrameTurns;
class WebSocketPage;

class WebSocketClientSystem : public RuntimeSystem {
public:
    explicit WebSocketClientSystem(NativeContext* context);
    ~WebSocketClientSystem() override;

    // The live system, or null: sockets opened without one do nothing.
    static WebSocketClientSystem* current();
    const std::shared_ptr<WebSocketPage>& page() const { return page_; }
    const std::shared_ptr<FrameTurns>& delivery() const { return delivery_; }

    bool init() override { return true; }
    void update(float) override {}
    void resume() override {}
    void pause() override {}

private:
    std::shared_ptr<WebSocketPage> page_;
    std::shared_ptr<FrameTurns> delivery_;
};

} // namespace tolvan
