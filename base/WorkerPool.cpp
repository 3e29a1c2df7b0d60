#include "base/WorkerPool.h"

#include "base/FrameTasks.h"
#include "base/RuntimeLog.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tolvan {
namespace {

struct PendingCompletion {
    WorkerCompletion completion;
    void* userData = nullptr;
};

class Worker {
public:
    std::thread thread;
    std::mutex lock;
    std::condition_variable wakeup;
    std::deque<WorkerWork> taskQueue;
    std::deque<PendingCompletion> completionQueue;
    bool stopping = false;
    // Queued, not yet started tasks, readable without the lock for dispatch.
    std::atomic<int> queuedCount{0};

    void run(int number);
};

struct Pool {
    std::vector<std::unique_ptr<Worker>> workers;
};

// Guards the pool pointer and its worker list. Never freed: outlives every pool.
std::mutex& poolLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
Pool* pool = nullptr;

std::atomic<int> startsUntilFailure{0};
std::atomic<int> workerNumbers{0};

void Worker::run(int number)
{
    char name[16];
    snprintf(name, sizeof name, "tolvan-work-%d", number);
    pthread_setname_np(pthread_self(), name);
    currentThreadNumber();

    for (;;) {
        WorkerWork work;
        PendingCompletion done;
        {
            std::unique_lock guard(lock);
            wakeup.wait(guard, [this] { return stopping || !taskQueue.empty(); });
            if (taskQueue.empty())
                return;
            work = std::move(taskQueue.front());
            taskQueue.pop_front();
            done = std::move(completionQueue.front());
            completionQueue.pop_front();
            queuedCount.store(int(taskQueue.size()), std::memory_order_relaxed);
        }
        // A task must not take the worker down with it: an escaping exception would end the
        // process from a thread nobody watches.
        try {
            work();
        } catch (const std::exception& error) {
            runtimeLog(LogLevel::Error, "worker task failed: %s", error.what());
        } catch (...) {
            runtimeLog(LogLevel::Error, "worker task failed");
        }
        work = nullptr;

        bool stopped;
        {
            std::lock_guard guard(lock);
            stopped = stopping;
        }
        if (!stopped && done.completion) {
            postFrameTask([completion = std::move(done.completion), userData = done.userData] {
                completion(userData);
            });
        }
    }
}

void stopWorker(Worker& worker)
{
    {
        std::lock_guard guard(worker.lock);
        worker.stopping = true;
        worker.taskQueue.clear();
        worker.completionQueue.clear();
        worker.queuedCount.store(0, std::memory_order_relaxed);
    }
    worker.wakeup.notify_all();
    if (worker.thread.joinable())
        worker.thread.join();
}

} // namespace

bool createWorkerPool()
{
    destroyWorkerPool();
    std::lock_guard guard(poolLock());
    pool = new Pool;
    openFrameTasks();
    return true;
}

bool addWorkerThread(NativeContext* context)
{
    if (!context)
        return false;
    std::lock_guard guard(poolLock());
    if (!pool)
        return false;
    auto worker = std::make_unique<Worker>();
    const int number = ++workerNumbers;
    try {
        if (startsUntilFailure.load() > 0 && --startsUntilFailure == 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread constructor failed");
        Worker* self = worker.get();
        worker->thread = std::thread([self, number] { self->run(number); });
    } catch (const std::system_error& error) {
        runtimeLog(LogLevel::Error, "worker thread %d: thread constructor failed (error %d: %s)", number,
                   error.code().value(), error.what());
        return false;
    }
    pool->workers.push_back(std::move(worker));
    return true;
}

void postWorkerTask(WorkerCompletion completion, void* userData, WorkerWork work)
{
    if (!work)
        return;
    // The pool lock is held until the task is queued, so the chosen worker cannot be taken
    // away by a destroy meanwhile (a worker's lock never waits for the pool lock).
    std::lock_guard guard(poolLock());
    if (!pool || pool->workers.empty())
        return;
    Worker* chosen = pool->workers.front().get();
    int least = chosen->queuedCount.load(std::memory_order_relaxed);
    for (size_t i = 1; i < pool->workers.size(); ++i) {
        const int count = pool->workers[i]->queuedCount.load(std::memory_order_relaxed);
        if (count < least) {
            least = count;
            chosen = pool->workers[i].get();
        }
    }
    {
        std::lock_guard workerGuard(chosen->lock);
        if (chosen->stopping)
            return;
        chosen->taskQueue.push_back(std::move(work));
        chosen->completionQueue.push_back({std::move(completion), userData});
        chosen->queuedCount.store(int(chosen->taskQueue.size()), std::memory_order_relaxed);
    }
    chosen->wakeup.notify_one();
}

void destroyWorkerPool()
{
    std::unique_ptr<Pool> old;
    {
        std::lock_guard guard(poolLock());
        old.reset(pool);
        pool = nullptr;
    }
    if (!old)
        return;
    for (auto& worker : old->workers)
        stopWorker(*worker);
    closeFrameTasks();
}

bool hasWorkerPool()
{
    std::lock_guard guard(poolLock());
    return pool != nullptr;
}

int workerCount()
{
    std::lock_guard guard(poolLock());
    return pool ? int(pool->workers.size()) : 0;
}

int queuedTaskCount(int index)
{
    std::lock_guard guard(poolLock());
    if (!pool || index < 0 || size_t(index) >= pool->workers.size())
        return -1;
    return pool->workers[size_t(index)]->queuedCount.load();
}

void failWorkerThreadStartForTesting(int nth) { startsUntilFailure.store(nth); }

} // namespace tolvan
