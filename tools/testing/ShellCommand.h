#pragma once
// A program that a test runs to its end through the shell (a runner, a codec script): what it
// printed on standard output and how it exited. Standard error goes where the command line
// sends it.

#include <string>

namespace tolvan::test {

struct ShellCommand {
    // Runs `command` with /bin/sh and waits for it to end.
    static ShellCommand run(const std::string& command);

    // The exit status, or -1 when the command could not be started or did not exit by itself.
    int status = -1;
    std::string out;
};

// Whether `text` holds `line` as one whole line.
bool hasLine(const std::string& text, const std::string& line);

} // namespace tolvan::test
