#pragma once
// Frame intervals and the frame rate of the frame loop, from the time of day.

#include <sys/time.h>

namespace tolvan {

class FpsCounter {
public:
    virtual ~FpsCounter() = default;

    void reset();
    // Counts a frame; true when a full second has been gathered and the rounded rate changed.
    bool tick();
    // As `tick`, at a given time (tests).
    bool tickAt(timeval now);

    int roundedFps() const { return int(rate_ + 0.5f); }
    float fps() const { return rate_; }
    double lastInterval() const { return double(lastInterval_.tv_sec) + double(lastInterval_.tv_usec) * 1e-6; }

private:
    timeval lastTick_ {-1, 0};
    timeval accumulated_ {0, 0};
    int frames_ = 0;
    float rate_ = 0;
    timeval lastInterval_ {0, 0};
};

} // namespace tolvan
