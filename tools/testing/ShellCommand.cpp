/*
 * Runs a command through a pipe, collecting its output before its exit status, and searches such
 * output by line.
 */
#include "tools/testing/ShellCommand.h"

#include "tools/testing/Uninterrupted.h"

#include <cstdio>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvan::test {

ShellCommand ShellCommand::run(const std::string& command)
{
    ShellCommand result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    for (;;) {
        // Reads the descriptor directly, past stdio's buffer, so an interrupted read can simply be
        // repeated. Reading to the end before pclose keeps a talkative command from blocking on a
        // full pipe.
        const ssize_t count = uninterrupted([&] { return read(fileno(pipe), buffer, sizeof buffer); });
        if (count <= 0)
            break;
        result.out.append(buffer, size_t(count));
    }
    // The C library's pclose waits for the shell again when a signal cuts its wait short.
    const int status = pclose(pipe);
    // "exit 3" gives 3, while a shell ended by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool hasLine(const std::string& text, const std::string& line)
{
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);) {
        if (each == line)
            return true;
    }
    return false;
}

} // namespace tolvan::test
