#pragma once
// A call that waits on a pipe, a child or a socket (poll, read, waitpid, connect), made again
// when a signal cut it short. The script engine stops a test's threads with signals, and a
// handler installed without SA_RESTART makes even a read of a pipe fail with EINTR: a helper
// that took that for the end of its wait would give up on a server or a child that is fine.

#include <cerrno>
#include <chrono>

namespace tolvan::test {

// `call()` until it answers anything but -1 with errno EINTR. A call that waits for a time
// works its time out of a deadline, so that signals do not stretch it.
template <typename Call>
auto uninterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

// The milliseconds from now to `deadline` (0 once it passed), as poll takes them.
inline int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? int(left) : 0;
}

} // namespace tolvan::test
