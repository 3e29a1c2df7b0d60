#include "platform/ClosingGestureGuard.h"

namespace tolvan {

ClosingGestureGuard& ClosingGestureGuard::shared()
{
    static ClosingGestureGuard guard;
    return guard;
}

void ClosingGestureGuard::layerClosedByPress(uint32_t time)
{
    if (time != 0)
        closedAt_ = time;
}

bool ClosingGestureGuard::belongsToClosingGesture(uint32_t time, uint32_t doubleClickMs) const
{
    if (!closedAt_ || time == 0)
        return false;
    // Unsigned difference: right across the clock's wrap, and a press older than the closing
    // one (which cannot belong to its gesture) comes out as a huge span. The same bound as
    // the toolkit's own double click: a second press strictly within the time.
    const uint32_t since = time - *closedAt_;
    return since < doubleClickMs;
}

void ClosingGestureGuard::reset()
{
    closedAt_.reset();
}

} // namespace tolvan
