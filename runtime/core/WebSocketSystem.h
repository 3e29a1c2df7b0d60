#pragma once
// The WebSocket system of a context: it has no behaviour of its own; the sockets live in
// the network layer and end with it.

#include "runtime/core/RuntimeSystem.h"

namespace tolvan {

class WebSocketSystem : public RuntimeSystem {
public:
    explicit WebSocketSystem(NativeContext* context) : RuntimeSystem(context) {}

    bool init() override { return true; }
    void update(float) override {}
    void resume() override {}
    void pause() override {}
};

} // namespace tolvan
