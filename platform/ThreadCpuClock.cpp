#include "platform/ThreadCpuClock.h"

#include <ctime>

namespace tolvan {

ThreadCpuClock::time_point ThreadCpuClock::now() noexcept
{
    timespec spent {};
    // Fails only for a clock the kernel lacks; every kernel since 2.6.12 has this one.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return time_point(std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec));
}

} // namespace tolvan
