#pragma once
// The command line of a program that a test starts and keeps running beside it (a stand-in
// server, the app): run so that it ends with the test.

#include <string>
#include <vector>

namespace tolvan::test {

// `command` run so that the kernel kills it when the thread that starts it ends: a test the
// sanitizer halts runs no destructor, and a child left running would keep the test's output
// open, so that ctest waits on it until its time-out. The command replaces the wrapper in the
// same process: its id and exit status are the command's own.
std::vector<std::string> endingWithTheTest(std::vector<std::string> command);

} // namespace tolvan::test
