#pragma once
// The input system: the owner of the touch tracker for the life of a context. The tracker
// (the game view's TouchBridge) is handed in by whoever makes it; the system only keeps it.

#include "runtime/core/RuntimeSystem.h"

namespace tolvan {

class InputSystem : public RuntimeSystem {
public:
    explicit InputSystem(NativeContext* context) : RuntimeSystem(context) {}

    bool init() override { return true; }
    void update(float) override {}
    void resume() override {}
    void pause() override {}
};

} // namespace tolvan
