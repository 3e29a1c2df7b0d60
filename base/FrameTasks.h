#pragma once
// The runtime's frame queue: any thread posts a task, and the frame loop runs what was posted
// at the start of its next frame. This is not platform/MainThread (a hop onto the GLib main
// loop): a frame task runs only when the runtime steps a frame. Worker completions come back
// through it too.
//
// The queue is open while a worker pool lives: tasks posted while it is closed are dropped.
// Its list, its lock and its open flag are process-wide and never freed, so a thread that
// posts while the pool is being destroyed finds a closed queue and drops its task instead of
// touching freed memory.

#include <functional>

namespace tolvan {

using FrameTask = std::function<void()>;

// Any thread. Empty tasks, and tasks posted while the queue is closed, are dropped.
void postFrameTask(FrameTask task);
// Main thread: runs posted tasks batch by batch until the queue is empty or the frame
// budget is spent.
void runFrameTasks();
// The budget after which no further batch starts, in microseconds.
constexpr long long kFrameTaskBudgetMicros = 16000;

// The worker pool opens the queue when it is made and closes it when it is destroyed;
// closing drops the tasks not yet run.
void openFrameTasks();
void closeFrameTasks();

} // namespace tolvan
