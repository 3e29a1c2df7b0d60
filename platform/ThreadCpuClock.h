#pragma once
// The CPU time of the calling thread: what it spent running, not the time that passed while it
// waited, slept or stood descheduled behind other processes. A steady clock of its own, so that
// its readings never mix with the wall clock's. Any thread; each reads its own.

#include <chrono>

namespace tolvan {

class ThreadCpuClock {
public:
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

} // namespace tolvan
