#pragma once
// The context's script timers. The frame loop runs them once per frame after the script
// tick; the timer list itself (tolvan_native.addTimer/removeTimer) joins here.

namespace tolvan {

class Timers {
public:
    bool init() { return true; }
    // Runs the timers that are due, with the frame's time step in seconds.
    void update(float timeStep) {}
};

} // namespace tolvan
