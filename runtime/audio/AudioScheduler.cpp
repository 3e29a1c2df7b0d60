/*
 * Swaps the task list out under a mutex, behind an atomic flag that spares idle updates the lock.
 */
#include "runtime/audio/AudioScheduler.h"

namespace tolvan::audio {

void AudioScheduler::post(Task task)
{
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back(std::move(task));
    hasTasks_ = true;
}

void AudioScheduler::runAll()
{
    if (!hasTasks_)
        return;
    std::vector<Task> running;
    {
        std::lock_guard<std::mutex> guard(lock_);
        running.swap(tasks_);
        hasTasks_ = false;
    }
    for (Task& task : running)
        task();
}

void AudioScheduler::discardAll()
{
    // Declared outside the lock's scope, so whatever the tasks captured is destroyed after the
    // mutex is released.
    std::vector<Task> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        dropped.swap(tasks_);
        hasTasks_ = false;
    }
}

} // namespace tolvan::audio
