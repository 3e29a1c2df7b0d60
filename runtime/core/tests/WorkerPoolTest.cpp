#include "base/FrameTasks.h"
#include "base/WorkerPool.h"
#include "runtime/core/AsyncTaskSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace tolvan;
using namespace std::chrono_literals;

namespace {

// The pool only checks that it was given a context; it never uses it.
NativeContext* someContext()
{
    static int placeholder;
    return reinterpret_cast<NativeContext*>(&placeholder);
}

// Holds worker tasks until opened.
class Gate {
public:
    void open()
    {
        std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Drains like the frame loop until `done` or the timeout.
template <typename Done>
bool drainUntil(Done done, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        runFrameTasks();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class WorkerPoolTest : public testing::Test {
protected:
    void startPool(int workers)
    {
        ASSERT_TRUE(createWorkerPool());
        for (int i = 0; i < workers; ++i)
            ASSERT_TRUE(addWorkerThread(someContext()));
    }
    void TearDown() override { destroyWorkerPool(); }
};

} // namespace

TEST_F(WorkerPoolTest, DispatchFollowsQueueLengthsFirstOnATie)
{
    startPool(4);
    Gate gate;
    std::thread::id ran[4];
    std::atomic<int> started{0};
    auto task = [&](int index) {
        return [&, index] {
            ran[index] = std::this_thread::get_id();
            ++started;
            gate.wait();
        };
    };

    postWorkerTask(nullptr, nullptr, task(0));
    ASSERT_TRUE(waitFor([&] { return started == 1; }));
    // Worker 0 is busy but its queue is empty: the tie keeps it.
    postWorkerTask(nullptr, nullptr, task(1));
    EXPECT_EQ(queuedTaskCount(0), 1);
    EXPECT_EQ(queuedTaskCount(1), 0);

    postWorkerTask(nullptr, nullptr, task(2));
    ASSERT_TRUE(waitFor([&] { return started == 2; }));
    postWorkerTask(nullptr, nullptr, task(3));
    EXPECT_EQ(queuedTaskCount(0), 1);
    EXPECT_EQ(queuedTaskCount(1), 1);
    EXPECT_EQ(queuedTaskCount(2), 0);

    gate.open();
    ASSERT_TRUE(waitFor([&] { return started == 4; }));
    EXPECT_EQ(ran[0], ran[1]);
    EXPECT_EQ(ran[2], ran[3]);
    EXPECT_NE(ran[0], ran[2]);
    EXPECT_NE(ran[0], std::this_thread::get_id());
}

TEST_F(WorkerPoolTest, CompletionsRunOnTheMainThreadAndMayPostMore)
{
    startPool(4);
    const auto mainId = std::this_thread::get_id();
    std::vector<int> order;
    int second = 0;
    std::atomic<bool> workOffMain{true};

    postWorkerTask(
        [&](void* userData) {
            EXPECT_EQ(std::this_thread::get_id(), mainId);
            order.push_back(*static_cast<int*>(userData));
            // A completion that queues the next task, whose completion ends the chain.
            postWorkerTask([&](void* next) { order.push_back(*static_cast<int*>(next)); }, &second,
                           [&] {
                               second = 2;
                               if (std::this_thread::get_id() == mainId)
                                   workOffMain = false;
                           });
        },
        new int(1), [&] {
            if (std::this_thread::get_id() == mainId)
                workOffMain = false;
        });

    ASSERT_TRUE(drainUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(workOffMain);
}

TEST_F(WorkerPoolTest, DrainRunsWholeBatchesWithinTheBudget)
{
    startPool(1);
    std::vector<std::string> ran;

    // Quick callbacks that post callbacks all run in the same drain.
    postFrameTask([&] {
        ran.push_back("a");
        postFrameTask([&] {
            ran.push_back("b");
            postFrameTask([&] { ran.push_back("c"); });
        });
    });
    runFrameTasks();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));

    // A slow batch is never cut short, but after it no further batch starts in this drain.
    ran.clear();
    postFrameTask([&] {
        ran.push_back("slow1");
        std::this_thread::sleep_for(10ms);
        postFrameTask([&] { ran.push_back("late"); });
    });
    postFrameTask([&] {
        ran.push_back("slow2");
        std::this_thread::sleep_for(10ms);
    });
    runFrameTasks();
    EXPECT_EQ(ran, (std::vector<std::string>{"slow1", "slow2"}));
    runFrameTasks();
    EXPECT_EQ(ran, (std::vector<std::string>{"slow1", "slow2", "late"}));

    // Empty callbacks are ignored; an empty drain does nothing.
    postFrameTask(nullptr);
    runFrameTasks();
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(WorkerPoolTest, DestroyWaitsForTheRunningTaskAndDropsTheRest)
{
    startPool(1);
    std::atomic<bool> longStarted{false};
    std::atomic<bool> longFinished{false};
    std::atomic<bool> queuedRan{false};
    bool completionRan = false;
    bool mainCallbackRan = false;

    postWorkerTask([&](void*) { completionRan = true; }, nullptr, [&] {
        longStarted = true;
        std::this_thread::sleep_for(50ms);
        longFinished = true;
    });
    postWorkerTask([&](void*) { completionRan = true; }, nullptr, [&] { queuedRan = true; });
    postFrameTask([&] { mainCallbackRan = true; });
    ASSERT_TRUE(waitFor([&] { return longStarted.load(); }));

    destroyWorkerPool();
    EXPECT_TRUE(longFinished);
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(hasWorkerPool());

    // Nothing is left to run, and posts to the missing pool are dropped.
    postFrameTask([&] { mainCallbackRan = true; });
    postWorkerTask([&](void*) { completionRan = true; }, nullptr, [&] { queuedRan = true; });
    ASSERT_TRUE(createWorkerPool());
    runFrameTasks();
    EXPECT_FALSE(completionRan);
    EXPECT_FALSE(mainCallbackRan);
    EXPECT_FALSE(queuedRan);
}

TEST_F(WorkerPoolTest, PostsFromForeignThreadsRaceDestroySafely)
{
    std::atomic<bool> stop{false};
    auto ranCount = std::make_shared<std::atomic<int>>(0);
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i) {
        posters.emplace_back([&stop, ranCount] {
            while (!stop) {
                // Each callback owns a share of the counter, so running or dropping it after
                // the pool is gone must be safe either way.
                postFrameTask([ranCount] { ++*ranCount; });
                std::this_thread::yield();
            }
        });
    }
    for (int round = 0; round < 50; ++round) {
        startPool(2);
        postWorkerTask([](void*) {}, nullptr, [] { std::this_thread::sleep_for(100us); });
        runFrameTasks();
        destroyWorkerPool();
    }
    stop = true;
    for (auto& poster : posters)
        poster.join();
    EXPECT_GT(ranCount->load(), 0);
    EXPECT_EQ(ranCount.use_count(), 1); // every dropped callback was freed
}

TEST_F(WorkerPoolTest, AddingWorkersNeedsAContextAndAPool)
{
    EXPECT_FALSE(addWorkerThread(someContext()));
    ASSERT_TRUE(createWorkerPool());
    EXPECT_FALSE(addWorkerThread(nullptr));
    EXPECT_EQ(workerCount(), 0);
    // A pool without workers drops tasks: neither work nor completion runs.
    bool ran = false;
    postWorkerTask([&](void*) { ran = true; }, nullptr, [&] { ran = true; });
    runFrameTasks();
    EXPECT_FALSE(ran);
}

TEST_F(WorkerPoolTest, AsyncTaskSystemStartsFourWorkersAndReportsAFailedStart)
{
    {
        AsyncTaskSystem system(someContext());
        ASSERT_TRUE(system.init());
        EXPECT_EQ(workerCount(), AsyncTaskSystem::kWorkerCount);
        bool done = false;
        postWorkerTask([&](void*) { done = true; }, nullptr, [] {});
        EXPECT_TRUE(drainUntil([&] {
            system.update(0.016f);
            return done;
        }));
    }
    EXPECT_FALSE(hasWorkerPool());

    // The third thread cannot start: start-up answers false, and tearing the system down
    // joins the two that did start.
    failWorkerThreadStartForTesting(3);
    {
        AsyncTaskSystem system(someContext());
        EXPECT_FALSE(system.init());
        EXPECT_EQ(workerCount(), 2);
    }
    EXPECT_FALSE(hasWorkerPool());
    failWorkerThreadStartForTesting(0);
}
