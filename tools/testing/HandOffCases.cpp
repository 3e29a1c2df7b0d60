/*
 * Parent and child are the same binary: the parent passes a case name in the environment, and the
 * child looks it up in its table and runs it.
 */
#include "HandOffCases.h"

#include "LocalServer.h"
#include "ShellCommand.h"

#include <cstdlib>
#include <filesystem>

namespace tolvan::test {

bool runAskedHandOffCase(const HandOffCase* cases, std::size_t count)
{
    const char* name = std::getenv("TOLVAN_HAND_OFF_CASE");
    if (!name)
        return false;
    // A name that matches no entry runs nothing, yet the answer is still true.
    for (std::size_t i = 0; i < count; ++i)
        if (std::string(name) == cases[i].name)
            cases[i].run();
    return true;
}

HandOffRun runHandOffCase(const std::string& name, const std::string& gtestFilter)
{
    // Resolved here because inside the shell /proc/self would be the shell itself.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string suppressions = LocalServer::sourcePath("scripts/tsan.supp");
    const ShellCommand run = ShellCommand::run(
        "TOLVAN_HAND_OFF_CASE=" + name + " TSAN_OPTIONS='halt_on_error=0 exitcode=66 suppressions=" + suppressions
        + "' '" + self + "' --gtest_filter=" + gtestFilter + " 2>&1");
    return {run.out, run.status, run.out.find("WARNING: ThreadSanitizer: data race") != std::string::npos};
}

} // namespace tolvan::test
