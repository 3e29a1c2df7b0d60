#include "runtime/core/TouchEvents.h"

#include "runtime/core/InputSystem.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/TouchTracker.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace tolvan {
namespace {

TouchTracker* liveTracker()
{
    NativeContext* context = NativeContext::current();
    InputSystem* input = context ? context->inputSystem() : nullptr;
    return input ? input->touchTracker() : nullptr;
}

// Touches without a time of their own are timed as they are handled.
double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

using SingleTouchCall = void (TouchTracker::*)(int, const int64_t*, float*, float*, double);

// Beginnings, ends and cancels reach the tracker one touch per call, each with its own time: the
// event's where it has one, so that a frame that keeps the main loop busy between a tap's press
// and its release does not make the tap a long press.
void eachTouch(const std::vector<ViewTouch>& touches, const std::function<TouchTracker*()>& trackerOf,
               const std::function<double()>& clock, SingleTouchCall call)
{
    for (const ViewTouch& touch : touches) {
        // The tracker is looked up per touch: a script handler may have reloaded the runtime.
        TouchTracker* tracker = trackerOf();
        if (!tracker)
            return;
        int64_t id = int64_t(touch.id);
        float x = touch.x, y = touch.y;
        (tracker->*call)(1, &id, &x, &y, touch.time > 0 ? touch.time : clock());
    }
}

} // namespace

TouchEvents::TouchEvents() : TouchEvents(nullptr, nullptr) {}

TouchEvents::TouchEvents(std::function<TouchTracker*()> tracker, std::function<double()> clock)
    : tracker_(tracker ? std::move(tracker) : std::function<TouchTracker*()>(liveTracker))
    , clock_(clock ? std::move(clock) : std::function<double()>(monotonicSeconds))
{
}

void TouchEvents::touchesBegan(const std::vector<ViewTouch>& touches)
{
    eachTouch(touches, tracker_, clock_, &TouchTracker::touchDown);
}

void TouchEvents::touchesMoved(const std::vector<ViewTouch>& touches)
{
    TouchTracker* tracker = tracker_();
    if (!tracker || touches.empty())
        return;
    std::array<int64_t, kMaxMoveBatch> ids {};
    std::array<float, kMaxMoveBatch> xs {}, ys {};
    const size_t count = std::min(touches.size(), kMaxMoveBatch);
    for (size_t i = 0; i < count; ++i) {
        ids[i] = int64_t(touches[i].id);
        xs[i] = touches[i].x;
        ys[i] = touches[i].y;
    }
    tracker->touchMove(int(count), ids.data(), xs.data(), ys.data(), false);
}

void TouchEvents::touchesEnded(const std::vector<ViewTouch>& touches)
{
    eachTouch(touches, tracker_, clock_, &TouchTracker::touchUp);
}

void TouchEvents::touchesCancelled(const std::vector<ViewTouch>& touches)
{
    eachTouch(touches, tracker_, clock_, &TouchTracker::touchCancel);
}

void TouchEvents::update()
{
    if (TouchTracker* tracker = tracker_())
        tracker->flushMoves();
}

} // namespace tolvan
