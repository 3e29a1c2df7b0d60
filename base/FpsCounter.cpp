/*
 * Averages the frame rate over windows of at least a second: tickAt adds up the intervals between
 * calls, and once they reach a second it divides the frames by the time gathered and starts a new
 * window.
 */
#include "base/FpsCounter.h"

namespace tolvan {
namespace {

timeval subtract(timeval a, timeval b)
{
    timeval result {a.tv_sec - b.tv_sec, a.tv_usec - b.tv_usec};
    // Borrows a second: 2.1 s less 1.9 s is first {1, -800000}, then {0, 200000}.
    if (result.tv_usec < 0) {
        result.tv_usec += 1000000;
        --result.tv_sec;
    }
    return result;
}

timeval add(timeval a, timeval b)
{
    timeval result {a.tv_sec + b.tv_sec, a.tv_usec + b.tv_usec};
    if (result.tv_usec >= 1000000) {
        result.tv_usec -= 1000000;
        ++result.tv_sec;
    }
    return result;
}

} // namespace

void FpsCounter::reset()
{
    // The rate and the last interval are kept, so fps() goes on answering the last measurement.
    frames_ = 0;
    lastTick_ = {-1, 0};
    accumulated_ = {0, 0};
}

bool FpsCounter::tick()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    return tickAt(now);
}

bool FpsCounter::tickAt(timeval now)
{
    // The first call after a reset only marks the start: one time alone gives no interval.
    if (lastTick_.tv_sec == -1) {
        lastTick_ = now;
        return false;
    }
    ++frames_;
    lastInterval_ = subtract(now, lastTick_);
    accumulated_ = add(accumulated_, lastInterval_);
    lastTick_ = now;
    if (accumulated_.tv_sec == 0)
        return false;
    const int previous = roundedFps();
    // 30 frames gathered over 1.2 s give 25.
    rate_ = float(frames_) / (float(accumulated_.tv_sec) + float(accumulated_.tv_usec) * 1e-6f);
    frames_ = 0;
    accumulated_ = {0, 0};
    return roundedFps() != previous;
}

} // namespace tolvan
