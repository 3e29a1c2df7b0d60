#pragma once
// The input system's record of the touches that are down. It hands touches to the scripts
// through the hooks "touchDown", "touchMove", "touchUp", "touchCancel" and "click" on
// tolvan_native, turns a short touch into a click, and keeps move handlers within a time
// budget per frame: moves beyond it are coalesced (the latest position per touch) and
// delivered in one batch when the next frame starts. Main thread only.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvan {

class NativeContext;

class TouchTracker {
public:
    // Calls the script hook `name` with the count and the arrays of ids, xs and ys.
    using Dispatch = std::function<void(const char* name, int count, const int64_t* ids, const float* xs,
                                        const float* ys)>;
    // Milliseconds of a monotonic clock: the move budget must not jump with the wall clock.
    using Clock = std::function<double()>;

    static constexpr double kMoveBudgetMs = 10.0;
    static constexpr double kClickSeconds = 0.5;

    // Dispatches through the context's script engine.
    explicit TouchTracker(NativeContext* context);
    // Dispatches through `dispatch` and times the budget with `clock` (tests).
    TouchTracker(Dispatch dispatch, Clock clock);
    TouchTracker(const TouchTracker&) = delete;
    TouchTracker& operator=(const TouchTracker&) = delete;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }

    // `time` is the event's time in seconds of a monotonic clock. The coordinate arrays are
    // transformed in place.
    void touchDown(int count, const int64_t* ids, float* xs, float* ys, double time);
    void touchMove(int count, const int64_t* ids, float* xs, float* ys, bool force);
    void touchUp(int count, const int64_t* ids, float* xs, float* ys, double time);
    // Unlike an end, a cancel never clicks and drops the queued moves of its touches.
    void touchCancel(int count, const int64_t* ids, float* xs, float* ys, double time);
    // Cancels every touch that is down, at (0, 0).
    void cancelAll();
    // Frame start: the coalesced moves go out in one batch; the budget starts again.
    void flushMoves();

    size_t activeCount() const { return active_.size(); }
    size_t pendingMoveCount() const { return pendingMoves_.size(); }
    double moveBudget() const { return moveBudget_; }

private:
    struct Point {
        float x = 0;
        float y = 0;
    };

    void dispatch(const char* name, int count, const int64_t* ids, float* xs, float* ys);
    void endTouch(int64_t id, float x, float y, double time, bool clicks);
    void dropPendingMove(int64_t id);

    Dispatch dispatch_;
    Clock clock_;
    bool enabled_ = false;
    std::unordered_map<uint64_t, double> active_;
    // Few touches at a time: a vector keeps the batch in the order the touches first moved.
    std::vector<std::pair<int64_t, Point>> pendingMoves_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float offsetX_ = 0;
    float offsetY_ = 0;
    double moveBudget_ = kMoveBudgetMs;
};

} // namespace tolvan
