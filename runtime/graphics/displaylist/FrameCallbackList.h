#pragma once
// The per-frame callbacks that `nrUpdateCallbackList` drives (running particle emitters).
// A callback may add or remove others, or release the node behind them, while the list runs:
// the run walks a snapshot and calls only entries that are still registered.

#include <cstdint>
#include <functional>
#include <vector>

namespace tolvan {

class FrameCallbackList {
public:
    using Callback = std::function<void(float elapsedMs)>;

    // Answers a token for `remove`; tokens are never reused.
    uint64_t add(Callback callback);
    void remove(uint64_t token);
    bool contains(uint64_t token) const;
    size_t size() const { return entries_.size(); }
    void run(float elapsedMs);

private:
    struct Entry {
        uint64_t token;
        Callback callback;
    };
    std::vector<Entry> entries_;
    uint64_t nextToken_ = 1;
};

} // namespace tolvan
