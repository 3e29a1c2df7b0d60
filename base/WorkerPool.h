#pragma once
// The worker pool and the main-thread queue. Blocking work runs on a few worker threads;
// every result another thread produces reaches the main thread through one list of
// callbacks that the frame loop drains at the start of each frame. One pool per process
// while a runtime context lives.
//
// The main-thread list, its lock and its "alive" flag are process-wide and never freed, so a
// thread that posts while the pool is being destroyed finds a dead list and drops its
// callback instead of touching freed memory.

#include <functional>

namespace tolvan {

class NativeContext;

using WorkerWork = std::function<void()>;
using WorkerCompletion = std::function<void(void*)>;
using MainThreadCallback = std::function<void()>;

// Destroys an existing pool first, then makes an empty one. Answers true.
bool createWorkerPool();
// Starts one more worker. False without a context or a pool, and when the thread could not
// be started (logged).
bool addWorkerThread(NativeContext* context);
// Runs `work` on the least-loaded worker (the first on a tie), then `completion(userData)`
// on the main thread unless the pool stopped meanwhile. Dropped without a pool or workers.
void postWorkerTask(WorkerCompletion completion, void* userData, WorkerWork work);
// Any thread. Empty callbacks, and callbacks posted while no pool lives, are dropped.
void postMainThreadTask(MainThreadCallback callback);
// Main thread: runs posted callbacks batch by batch until the list is empty or the frame
// budget is spent.
void runMainThreadTasks();
// Stops and joins every worker (a running task finishes, queued ones never run), drops the
// callbacks not yet run and frees the pool.
void destroyWorkerPool();

// Introspection for tests.
bool hasWorkerPool();
int workerCount();
// Queued, not yet started tasks of worker `index` (creation order); -1 without such worker.
int queuedTaskCount(int index);
// The budget after which no further batch starts, in microseconds.
constexpr long long kMainThreadDrainBudgetMicros = 16000;

// Lets tests make the `nth` thread start from now (1 = the next) fail as the system would;
// 0 makes none fail.
void failWorkerThreadStartForTesting(int nth);

} // namespace tolvan
