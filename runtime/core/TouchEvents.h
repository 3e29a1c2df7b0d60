#pragma once
// The game view's touch bridge: it turns the view's touch events into calls on the live
// context's touch tracker, one call per touch for beginnings, ends and cancels, one batch of
// at most 10 touches per move event. Main thread only.

#include "runtime/core/TouchBridge.h"

#include <functional>

namespace tolvan {

class TouchTracker;

class TouchEvents final : public TouchBridge {
public:
    static constexpr size_t kMaxMoveBatch = 10;

    // The tracker of the live runtime context, if any.
    TouchEvents();
    // `tracker` answers the tracker to use (or null); `clock` the event time in seconds of a
    // monotonic clock. Either may be empty for the default.
    TouchEvents(std::function<TouchTracker*()> tracker, std::function<double()> clock);

    void touchesBegan(const std::vector<ViewTouch>& touches) override;
    void touchesMoved(const std::vector<ViewTouch>& touches) override;
    void touchesEnded(const std::vector<ViewTouch>& touches) override;
    void touchesCancelled(const std::vector<ViewTouch>& touches) override;
    void update() override;

private:
    std::function<TouchTracker*()> tracker_;
    std::function<double()> clock_;
};

} // namespace tolvan
