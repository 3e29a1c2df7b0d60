#include "runtime/core/Timers.h"

#include "runtime/core/CoreFunction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvan {

Timers::~Timers()
{
    for (auto* list : {&active_, &pending_}) {
        for (auto& record : *list)
            retire(*record);
    }
}

void Timers::retire(TimerRecord& record)
{
    record.removed = true;
    CoreFunction* callback = record.callback;
    record.callback = nullptr;
    NativeObject::release(callback);
}

uint32_t Timers::add(CoreFunction* callback, int32_t interval, bool repeat)
{
    if (!callback)
        return 0;
    auto record = std::make_unique<TimerRecord>();
    record->id = ++lastId_;
    record->interval = interval;
    record->callback = callback;
    NativeObject::retain(callback);
    record->repeat = repeat;
    record->remaining = interval;
    pending_.push_back(std::move(record));
    return lastId_;
}

bool Timers::remove(uint32_t id)
{
    // Pending ids are all above active ones, so one list can hold the id.
    auto& list = !active_.empty() && active_.back()->id >= id ? active_ : pending_;
    for (auto& record : list) {
        if (record->id != id)
            continue;
        if (!record->removed)
            retire(*record);
        return true;
    }
    return false;
}

void Timers::update(float timeStep)
{
    for (auto& record : pending_)
        active_.push_back(std::move(record));
    pending_.clear();
    if (active_.empty())
        return;

    // Whole milliseconds, truncated; a step no int32 can hold (or NaN) is clamped.
    const double stepMs = double(timeStep) * 1000.0;
    const int64_t step = std::isnan(stepMs) ? 0
        : std::clamp(stepMs, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));

    // Only the records present now take part; callbacks that add timers append to pending.
    const size_t count = active_.size();
    bool anyRemoved = false;
    for (size_t i = 0; i < count; ++i) {
        TimerRecord* record = active_[i].get();
        if (record->removed) {
            anyRemoved = true;
            continue;
        }
        record->remaining -= step;
        if (record->remaining > 0)
            continue;
        if (CoreFunction* callback = record->callback) {
            // The callback may remove its own timer and so drop the record's reference.
            NativeObject::retain(callback);
            callback->call(ResultType::Ignore, nullptr, 0, nullptr);
            NativeObject::release(callback);
        }
        if (record->removed) {
            anyRemoved = true;
        } else if (record->repeat) {
            // The overshoot is dropped: a late frame never makes a timer fire twice.
            record->remaining = record->interval;
        } else {
            retire(*record);
            anyRemoved = true;
        }
    }
    if (anyRemoved)
        std::erase_if(active_, [](const std::unique_ptr<TimerRecord>& record) { return record->removed; });
}

} // namespace tolvan
