#pragma once
// The worker pool. Blocking work runs on a few worker threads; every completion comes back
// to the main thread through the frame queue (base/FrameTasks), which is open while the pool
// lives. One pool per process while a runtime context lives.

#include <functional>

namespace tolvan {

class NativeContext;

using WorkerWork = std::function<void()>;
using WorkerCompletion = std::function<void(void*)>;

// Destroys an existing pool first, then makes an empty one. Answers true.
bool createWorkerPool();
// Starts one more worker. False without a context or a pool, and when the thread could not
// be started (logged).
bool addWorkerThread(NativeContext* context);
// Runs `work` on the least-loaded worker (the first on a tie), then `completion(userData)`
// on the main thread unless the pool stopped meanwhile. Dropped without a pool or workers.
void postWorkerTask(WorkerCompletion completion, void* userData, WorkerWork work);
// Stops and joins every worker (a running task finishes, queued ones never run), drops the
// frame tasks not yet run and frees the pool.
void destroyWorkerPool();

// Introspection for tests.
bool hasWorkerPool();
int workerCount();
// Queued, not yet started tasks of worker `index` (creation order); -1 without such worker.
int queuedTaskCount(int index);

// Lets tests make the `nth` thread start from now (1 = the next) fail as the system would;
// 0 makes none fail.
void failWorkerThreadStartForTesting(int nth);

} // namespace tolvan
