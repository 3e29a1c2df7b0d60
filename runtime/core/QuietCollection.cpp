/*
 * Tracks handed storage from frame to frame and says when a quiet spell merits collecting.
 */
#include "runtime/core/QuietCollection.h"

#include <algorithm>

namespace tolvan {

bool QuietCollection::due(double now, uint64_t handed)
{
    if (handed > seen_)
        grewAt_ = now;
    seen_ = handed;
    left_ = std::min(left_, handed);
    if (handed < kWorthBytes || now - grewAt_ < kQuietSeconds)
        return false;
    // With 100 MiB left by the last collection, 50 MiB more must have come; with 40 MiB left, the
    // 32 MiB minimum applies.
    const bool cameSince = handed - left_ >= std::max(kWorthBytes, left_ / 2);
    return cameSince || (collectedOnce_ && now - collectedAt_ >= retry_);
}

void QuietCollection::collected(double now, uint64_t handed)
{
    const uint64_t before = seen_;
    retry_ = before > handed && before - handed >= kWorthBytes ? kRetrySeconds : std::min(retry_ * 2, kLongestRetrySeconds);
    seen_ = left_ = handed;
    collectedOnce_ = true;
    collectedAt_ = now;
}

} // namespace tolvan
