#pragma once
// The audio engine's task list: work and notices deferred to the next engine update, run on
// the main thread. Tasks are moved out under the lock and run without it, so a task may post
// further tasks; those wait for the next run.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace tolvan::audio {

class AudioScheduler {
public:
    using Task = std::function<void()>;

    void post(Task task);
    void runAll();
    // Drops every queued task without running it (the engine's end).
    void discardAll();

private:
    std::mutex lock_;
    std::vector<Task> tasks_;
    std::atomic<bool> hasTasks_{false};
};

} // namespace tolvan::audio
