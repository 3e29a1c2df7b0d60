#pragma once
// The input system: the owner of the touch tracker for the life of a context. Its init makes
// a fresh tracker (dropping a previous one) and enables it; the game view's touch bridge
// (TouchEvents) reaches the tracker through the live context.

#include "runtime/core/RuntimeSystem.h"
#include "runtime/core/TouchTracker.h"

#include <memory>

namespace tolvan {

class InputSystem : public RuntimeSystem {
public:
    explicit InputSystem(NativeContext* context) : RuntimeSystem(context) {}

    bool init() override
    {
        touchTracker_ = std::make_unique<TouchTracker>(context_);
        touchTracker_->setEnabled(true);
        return true;
    }
    void update(float) override {}
    void resume() override {}
    void pause() override {}

    TouchTracker* touchTracker() const { return touchTracker_.get(); }

private:
    std::unique_ptr<TouchTracker> touchTracker_;
};

} // namespace tolvan
