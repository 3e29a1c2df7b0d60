#pragma once
// When the script engine collects for storage it was handed (binary messages, GrowingBytes): the
// engine collects only as the script allocates, so a page that drops what it kept and then goes
// quiet would hold the storage until it allocates again, which an idle page may never do. Once
// no storage has been handed over for kQuietSeconds, a collection is due if storage came since
// the last one (at least kWorthBytes, and half of what that one left), or, for storage kept
// through the last one and maybe dropped since, kRetrySeconds after it: that wait doubles each
// time a collection gives back less than kWorthBytes, to kLongestRetrySeconds, and is back to
// kRetrySeconds when one gives back more. While storage keeps coming the engine's own
// collections (it counts the storage as allocated) are left to it. Policy only: the caller
// reads the clock and the storage held, and collects.

#include <cstdint>

namespace tolvan {

class QuietCollection {
public:
    static constexpr double kQuietSeconds = 1.0;
    static constexpr uint64_t kWorthBytes = 32 << 20;
    static constexpr double kRetrySeconds = 10.0;
    static constexpr double kLongestRetrySeconds = 320.0;

    // A frame at `now` (seconds, any monotonic origin) with `handed` bytes of handed storage not
    // given back yet: whether to collect now.
    bool due(double now, uint64_t handed);
    // A collection ran at `now` and left `handed` bytes.
    void collected(double now, uint64_t handed);

private:
    uint64_t seen_ = 0;       // the storage of the last frame
    double grewAt_ = 0;       // when it last grew
    uint64_t left_ = 0;       // what the last collection left (or less, as the engine collected)
    bool collectedOnce_ = false;
    double collectedAt_ = 0;
    double retry_ = kRetrySeconds;
};

} // namespace tolvan
