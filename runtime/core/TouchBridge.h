#pragma once
// What the game view hands its touches to. The touch tracker behind it queues them and passes
// them to the scripts at the next frame's update.

#include <cstdint>
#include <vector>

namespace tolvan {

struct ViewTouch {
    uintptr_t id = 0; // the same for one touch from its beginning to its end
    float x = 0;      // points, from the view's top-left corner
    float y = 0;
    // Seconds of the event's own clock, the same for a touch's beginning and end; 0 when the
    // event has no time: the touch is then timed as it is handled.
    double time = 0;
};

class TouchBridge {
public:
    virtual ~TouchBridge() = default;
    virtual void touchesBegan(const std::vector<ViewTouch>& touches) = 0;
    virtual void touchesMoved(const std::vector<ViewTouch>& touches) = 0;
    virtual void touchesEnded(const std::vector<ViewTouch>& touches) = 0;
    virtual void touchesCancelled(const std::vector<ViewTouch>& touches) = 0;
    // Once per frame: queued touches go to the scripts.
    virtual void update() = 0;
};

} // namespace tolvan
