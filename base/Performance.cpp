/*
 * Reports the time between two readings of the steady clock, which setting the wall clock does not
 * move.
 */
#include "base/Performance.h"

#include <chrono>

namespace tolvan {
namespace {
int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

void Performance::start()
{
    originNs_ = steadyNs();
    started_ = true;
}

double Performance::now() const
{
    if (!started_)
        return 0;
    // Subtracting as integers first keeps the nanoseconds.
    return double(steadyNs() - originNs_) / 1000000.0;
}

} // namespace tolvan
