#pragma once
// The runtime system of the sockets: while it lives, sockets connect (each client makes its
// own connection, its TLS checks on, so a wss peer must show a certificate the system
// trusts), and when the runtime context stops it closes every connection. Main thread only.

#include "runtime/core/RuntimeSystem.h"

namespace tolvan {

class WebSocketClientSystem : public RuntimeSystem {
public:
    explicit WebSocketClientSystem(NativeContext* context);
    ~WebSocketClientSystem() override;

    // The live system, or null: sockets opened without one do nothing.
    static WebSocketClientSystem* current();

    bool init() override { return true; }
    void update(float) override {}
    void resume() override {}
    void pause() override {}
};

} // namespace tolvan
