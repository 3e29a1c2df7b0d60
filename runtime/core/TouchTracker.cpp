/*
 * Takes touches as they arrive, passes them to a script hook and keeps a map from touch id to
 * start time, so that a touch's end can tell a short press from a long one. Downs, ups and cancels
 * go out at once through dispatch(), which also rescales the coordinates. Moves go out at once
 * only while the frame's budget lasts, then wait in pendingMoves_ until flushMoves() sends them.
 * Hooks run synchronously and may call back in, so state is copied or erased before a hook that
 * could change it.
 */
#include "runtime/core/TouchTracker.h"

#include "base/RuntimeLog.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/core/ScriptEngine.h"

#include <algorithm>
#include <chrono>

namespace tolvan {
namespace {

double monotonicMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Scripts and the log see a touch id as the low 32 bits taken as a signed number.
int32_t logId(int64_t id) { return int32_t(uint32_t(uint64_t(id))); }

} // namespace

// The engine is looked up at each dispatch, so touches that arrive while there is none are
// dropped. The context is captured as a plain pointer and has to outlive the tracker's use.
TouchTracker::TouchTracker(NativeContext* context)
    : TouchTracker(
          [context](const char* name, int count, const int64_t* ids, const float* xs, const float* ys) {
              if (context && context->scriptEngine())
                  context->scriptEngine()->dispatchTouches(name, count, ids, xs, ys);
          },
          monotonicMilliseconds)
{
}

TouchTracker::TouchTracker(Dispatch dispatch, Clock clock)
    : dispatch_(std::move(dispatch))
    , clock_(clock ? std::move(clock) : Clock(monotonicMilliseconds))
{
}

void TouchTracker::dispatch(const char* name, int count, const int64_t* ids, float* xs, float* ys)
{
    ScreenMetrics& metrics = screenMetrics();
    // The scale is recomputed only after a metrics change. A window 411.4 points wide at ratio
    // 2.625 is 1079.925 pixels; with a stored width of 1079 the scale becomes about 1.00086. A
    // zero pixel size keeps the previous scale and avoids a division by zero.
    if (metrics.changed()) {
        // Only corrects the truncation of the pixel size: coordinates stay in view points.
        if (metrics.screenPixelWidth() > 0)
            scaleX_ = float(metrics.windowWidth() * metrics.devicePixelRatio() / metrics.screenPixelWidth());
        if (metrics.screenPixelHeight() > 0)
            scaleY_ = float(metrics.windowHeight() * metrics.devicePixelRatio() / metrics.screenPixelHeight());
        metrics.clearChanged();
    }
    if (!enabled_ || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        xs[i] = xs[i] * scaleX_ - offsetX_;
        ys[i] = ys[i] * scaleY_ - offsetY_;
    }
    if (dispatch_)
        dispatch_(name, count, ids, xs, ys);
}

void TouchTracker::touchDown(int count, const int64_t* ids, float* xs, float* ys, double time)
{
    if (!enabled_)
        return;
    dispatch("touchDown", count, ids, xs, ys);
    for (int i = 0; i < count; ++i) {
        // A repeated id keeps its first start time, so a duplicate beginning cannot turn a long
        // press into a click.
        auto [entry, added] = active_.try_emplace(uint64_t(ids[i]), time);
        if (!added)
            runtimeLog(LogLevel::Error, "Touch begins: touch %d already exists.", logId(ids[i]));
    }
}

void TouchTracker::touchMove(int count, const int64_t* ids, float* xs, float* ys, bool force)
{
    if (!enabled_ || count <= 0)
        return;
    // The budget may go below zero: with 3 ms left, a 5 ms handler leaves -2, and later moves are
    // queued until the next flush.
    if (moveBudget_ > 0 || force) {
        const double start = clock_();
        dispatch("touchMove", count, ids, xs, ys);
        moveBudget_ -= clock_() - start;
        return;
    }
    // Queued positions stay untransformed, since dispatch() scales them when the batch goes out;
    // scaling here as well would apply it twice.
    for (int i = 0; i < count; ++i) {
        auto found = std::find_if(pendingMoves_.begin(), pendingMoves_.end(),
                                  [id = ids[i]](const auto& entry) { return entry.first == id; });
        if (found != pendingMoves_.end())
            found->second = {xs[i], ys[i]};
        else
            pendingMoves_.emplace_back(ids[i], Point {xs[i], ys[i]});
    }
}

void TouchTracker::endTouch(int64_t id, float x, float y, double time, bool clicks)
{
    auto found = active_.find(uint64_t(id));
    if (found == active_.end()) {
        runtimeLog(LogLevel::Error, "Touch ends: touch %d does not exist.", logId(id));
    } else {
        const double start = found->second;
        // Erased before the click hook runs, so a cancelAll() from that hook does not cancel a
        // touch that has already ended. The limit is strict: 0.3 s clicks, exactly 0.5 s does not.
        active_.erase(found);
        if (clicks && time - start < kClickSeconds && enabled_ && dispatch_) {
            // The end event's coordinates were transformed by its own dispatch already.
            dispatch_("click", 1, &id, &x, &y);
        }
    }
    // Applies to ends and cancels alike, even for an unknown id: a move left in the queue would
    // reach scripts after its touch was over.
    dropPendingMove(id);
}

void TouchTracker::dropPendingMove(int64_t id)
{
    std::erase_if(pendingMoves_, [id](const auto& entry) { return entry.first == id; });
}

void TouchTracker::touchUp(int count, const int64_t* ids, float* xs, float* ys, double time)
{
    if (!enabled_)
        return;
    dispatch("touchUp", count, ids, xs, ys);
    for (int i = 0; i < count; ++i)
        endTouch(ids[i], xs[i], ys[i], time, true);
}

void TouchTracker::touchCancel(int count, const int64_t* ids, float* xs, float* ys, double time)
{
    if (!enabled_)
        return;
    dispatch("touchCancel", count, ids, xs, ys);
    for (int i = 0; i < count; ++i)
        endTouch(ids[i], xs[i], ys[i], time, false);
}

void TouchTracker::cancelAll()
{
    if (!enabled_)
        return;
    std::vector<int64_t> ids;
    ids.reserve(active_.size());
    for (const auto& entry : active_)
        ids.push_back(int64_t(entry.first));
    // Walks the copied ids because a hook may add or remove touches, which would invalidate an
    // iterator into active_.
    for (int64_t id : ids) {
        float x = 0, y = 0;
        dispatch("touchCancel", 1, &id, &x, &y);
        dropPendingMove(id);
    }
    active_.clear();
}

void TouchTracker::flushMoves()
{
    if (!enabled_)
        return;
    if (pendingMoves_.empty()) {
        moveBudget_ = kMoveBudgetMs;
        return;
    }
    const double start = clock_();
    std::vector<int64_t> ids;
    std::vector<float> xs, ys;
    for (const auto& [id, point] : pendingMoves_) {
        ids.push_back(id);
        xs.push_back(point.x);
        ys.push_back(point.y);
    }
    // Emptied before the hook runs, so that moves queued by a handler wait for the next flush and
    // are not wiped.
    pendingMoves_.clear();
    touchMove(int(ids.size()), ids.data(), xs.data(), ys.data(), true);
    // Replaces what touchMove() subtracted. The batch is charged to the new frame: 4 ms spent here
    // leaves 6 ms for direct moves.
    moveBudget_ = kMoveBudgetMs - (clock_() - start);
}

} // namespace tolvan
