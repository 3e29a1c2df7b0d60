#include "tools/testing/ShellCommand.h"

#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace tolvan::test {

ShellCommand ShellCommand::run(const std::string& command)
{
    ShellCommand result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, count);
    const int status = pclose(pipe);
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
