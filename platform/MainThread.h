#pragma once
// The main thread's queue, over the GLib main context: any thread posts a callable, the
// main thread runs it from its main loop. Headless runs and tests drive the loop with
// runPending/runUntil.

#include <chrono>
#include <functional>

namespace tolvan {

class MainThread {
public:
    using Task = std::function<void()>;

    // True on the thread that started the process.
    static bool isCurrent();

    // Runs `task` on the main thread at its next loop iteration (never inside the caller).
    static void post(Task task);

    // Runs `task` on the main thread after `delay`. The answer cancels it until it ran.
    class Delayed {
    public:
        Delayed() = default;
        Delayed(Delayed&& other) noexcept : id_(other.id_) { other.id_ = 0; }
        Delayed& operator=(Delayed&& other) noexcept;
        ~Delayed() = default; // dropping the handle does not cancel
        void cancel();

    private:
        friend class MainThread;
        explicit Delayed(unsigned id) : id_(id) {}
        unsigned id_ = 0;
    };
    static Delayed postDelayed(std::chrono::milliseconds delay, Task task);
    // Runs `task` on the main thread when its loop has nothing else ready: after input, timers,
    // drawing and posted tasks.
    static void postIdle(Task task);

    // Runs what is ready now without waiting. Main thread only.
    static void runPending();
    // Iterates the main loop until `done` answers true or `timeout` passes; answers `done()`.
    static bool runUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
};

} // namespace tolvan
