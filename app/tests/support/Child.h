#pragma once
// A child process of a test, in a process group of its own, whose standard error is read
// line by line.

#include <optional>
#include <regex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tolvan::test {

class Child {
public:
    explicit Child(const std::vector<std::string>& command);
    // Kills the child's whole group.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads until a line matches `pattern` or `seconds` pass; the matching line, or empty.
    // The pattern "(?!)" matches no line: it reads for the whole time (or to the end).
    std::string waitForLine(const std::regex& pattern, double seconds);
    // Sends SIGTERM and answers the exit status, or -1.
    int terminate();
    // The exit status once the child has ended by itself within `seconds`; -1 when a signal
    // ended it; none when it is still running.
    std::optional<int> waitForExit(double seconds);

    const std::string& output() const { return all_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
    std::string all_;
};

} // namespace tolvan::test
