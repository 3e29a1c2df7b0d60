// The frame queue and the worker pool under load: callbacks posted from four threads
// and drained like the frame loop does, and worker tasks whose completions come back.

#include "base/FrameTasks.h"
#include "base/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tolvan {
namespace {

// The address of a static int cast to a context pointer: it is non-null and stays valid, but no
// NativeContext lives there, so nothing may read through it.
NativeContext* someContext()
{
    static int placeholder;
    return reinterpret_cast<NativeContext*>(&placeholder);
}

void BM_PostFromFourThreadsAndDrain(benchmark::State& state)
{
    const int perThread = int(state.range(0));
    createWorkerPool();
    for (auto _ : state) {
        std::atomic<int> ran{0};
        std::vector<std::thread> posters;
        for (int t = 0; t < 4; ++t) {
            posters.emplace_back([&] {
                for (int i = 0; i < perThread; ++i)
                    postFrameTask([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
            });
        }
        // All posting is over before the first drain. The loop below then runs until all 4 *
        // perThread callbacks have run, which also keeps any of them from outliving the ran they
        // refer to.
        for (auto& poster : posters)
            poster.join();
        while (ran.load() < 4 * perThread)
            runFrameTasks();
    }
    destroyWorkerPool();
    // With Arg(1000) one iteration counts as 4000 items.
    state.SetItemsProcessed(state.iterations() * 4 * perThread);
}
BENCHMARK(BM_PostFromFourThreadsAndDrain)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_WorkerTaskRoundTrip(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    createWorkerPool();
    for (int i = 0; i < 4; ++i)
        addWorkerThread(someContext());
    for (auto _ : state) {
        int completed = 0;
        for (int i = 0; i < tasks; ++i)
            postWorkerTask([&completed](void*) { ++completed; }, nullptr, [] {});
        // completed is a plain int, so the callback that raises it has to run on this thread,
        // inside runFrameTasks, and not on a worker.
        while (completed < tasks)
            runFrameTasks();
    }
    destroyWorkerPool();
    state.SetItemsProcessed(state.iterations() * tasks);
}
BENCHMARK(BM_WorkerTaskRoundTrip)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tolvan

BENCHMARK_MAIN();
