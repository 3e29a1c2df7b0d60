/*
 * Runs a command as a child process and splits its standard error into lines. The constructor ties
 * that stream to a pipe, and waitForLine is the one place that reads it. The waits for an exit go
 * through it too, so lines that arrive meanwhile still land in all_. A pid_ above zero stands for
 * a child not yet reaped; waitForExit resets it, which keeps the destructor from signalling a
 * number that may have been reused.
 */
#include "app/tests/support/Child.h"

#include "tools/testing/ChildCommand.h"
#include "tools/testing/Uninterrupted.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvan::test {

Child::Child(const std::vector<std::string>& command)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // A group of its own, so that whatever the child starts goes with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // argv only points into these strings, so they must live until posix_spawnp returns.
    const std::vector<std::string> started = endingWithTheTest(command);
    std::vector<char*> argv;
    for (const auto& arg : started)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end itself, read would never report the end of the stream.
    close(fds[1]);
    fd_ = fds[0];
}

Child::~Child()
{
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        uninterrupted([&] { return waitpid(pid_, nullptr, 0); });
    }
    if (fd_ >= 0)
        close(fd_);
}

std::string Child::waitForLine(const std::regex& pattern, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        size_t newline;
        // Lines left over from an earlier read come first. With "one", a newline and "tw"
        // buffered, "one" is tested and "tw" waits for the rest of its line.
        while ((newline = buffer_.find('\n')) != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            all_ += line + "\n";
            if (std::regex_search(line, pattern))
                return line;
        }
        // A poll a signal cut short comes round again, up to the deadline.
        pollfd poller{fd_, POLLIN, 0};
        if (poll(&poller, 1, 100) > 0) {
            char chunk[4096];
            const ssize_t count = uninterrupted([&] { return read(fd_, chunk, sizeof chunk); });
            if (count <= 0)
                return {};
            buffer_.append(chunk, size_t(count));
        }
    }
    return {};
}

int Child::terminate()
{
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    return waitForExit(60).value_or(-1);
}

std::optional<int> Child::waitForExit(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        // Reading while waiting keeps the pipe from filling, which would block a child that writes
        // a lot and so stop it from ending.
        waitForLine(std::regex("(?!)"), 0.05);
    }
    pid_ = -1;
    // The last lines may still be in the pipe; the limit covers a process the child started that
    // keeps the write end open.
    waitForLine(std::regex("(?!)"), 0.5);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace tolvan::test
