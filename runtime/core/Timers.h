#pragma once
// The context's script timers, behind tolvan_native.addTimer and removeTimer (the
// bootstraps build setTimeout and setInterval on them). No system timer is involved: the
// frame loop advances the list once per frame by the frame's time step and fires what is
// due, so timing is whole milliseconds quantised to frames. Callbacks may add and remove
// timers while a pass runs: removal only marks, and marked records are freed at the end of
// the pass. Main thread only.

#include "runtime/core/RuntimeSystem.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvan {

class CoreFunction;

class Timers : public RuntimeSystem {
public:
    explicit Timers(NativeContext* context = nullptr) : RuntimeSystem(context) {}
    ~Timers() override;

    bool init() override { return true; }
    // One pass with the frame's time step in seconds.
    void update(float timeStep) override;
    void resume() override {}
    void pause() override {}

    // The new timer's id (from 1); 0 without a callback, and then nothing is added.
    uint32_t add(CoreFunction* callback, int32_t interval, bool repeat);
    // True when a record with the id was found (also when it was already removed).
    bool remove(uint32_t id);

    // Records not yet freed (pending ones included), for tests.
    size_t recordCount() const { return active_.size() + pending_.size(); }

private:
    struct TimerRecord {
        uint32_t id = 0;
        int32_t interval = 0;
        CoreFunction* callback = nullptr; // one protected reference while live
        bool repeat = false;
        bool removed = false;
        // 64-bit, so that a huge step or interval can never wrap a due timer into the future.
        int64_t remaining = 0;
    };

    static void retire(TimerRecord& record);

    uint32_t lastId_ = 0;
    std::vector<std::unique_ptr<TimerRecord>> active_;
    std::vector<std::unique_ptr<TimerRecord>> pending_;
};

} // namespace tolvan
