#pragma once
// The runtime system of the sockets: it owns the HTTP session their connections share (its
// TLS checks on, so a wss peer must show a certificate the system trusts) for the life of a
// runtime context, and closes every connection when the context stops. Main thread only.

#include "runtime/core/RuntimeSystem.h"

typedef struct _SoupSession SoupSession;

namespace tolvan {

class WebSocketClientSystem : public RuntimeSystem {
public:
    explicit WebSocketClientSystem(NativeContext* context);
    ~WebSocketClientSystem() override;

    // The live system, or null: sockets opened without one do nothing.
    static WebSocketClientSystem* current();

    SoupSession* session() const { return session_; }

    bool init() override { return true; }
    void update(float) override {}
    void resume() override {}
    void pause() override {}

private:
    SoupSession* session_ = nullptr;
};

} // namespace tolvan
