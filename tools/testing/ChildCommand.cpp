#include "tools/testing/ChildCommand.h"

namespace tolvan::test {

std::vector<std::string> endingWithTheTest(std::vector<std::string> command)
{
    // A spawned child runs none of our code before its exec, so the parent-death signal is set
    // by util-linux's setpriv, which then executes the command.
    command.insert(command.begin(), {"setpriv", "--pdeathsig", "KILL", "--"});
    return command;
}

} // namespace tolvan::test
