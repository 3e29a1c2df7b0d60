#pragma once
// The runtime system that owns the worker pool for the life of a runtime context: it makes
// the pool and its four workers at start-up and drains the frame queue every frame.

#include "runtime/core/RuntimeSystem.h"

namespace tolvan {

class AsyncTaskSystem : public RuntimeSystem {
public:
    static constexpr int kWorkerCount = 4;

    explicit AsyncTaskSystem(NativeContext* context) : RuntimeSystem(context) {}
    ~AsyncTaskSystem() override;

    // False when the pool or one of its workers cannot be made; the context's start-up
    // then ends, and destroying this system joins the workers that did start.
    bool init() override;
    void update(float timeStep) override;
    void resume() override {}
    void pause() override {}
};

} // namespace tolvan
