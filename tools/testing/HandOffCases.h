#pragma once
// Thread hand-off checks under ThreadSanitizer: each case runs in a child of the test binary, so
// that a report is read from its output and one case's report cannot hide another's.

#include <cstddef>
#include <string>

namespace tolvan::test {

struct HandOffCase {
    const char* name;
    void (*run)();
    bool racy;
};

struct HandOffRun {
    std::string out;
    int status = -1;
    bool reported = false;
};

// Runs this test binary again, filtered by `gtestFilter`, for the case `name`, with
// ThreadSanitizer going on after a report and exiting with 66 if it made one.
HandOffRun runHandOffCase(const std::string& name, const std::string& gtestFilter);

// In the child: runs the case that TOLVAN_HAND_OFF_CASE names and answers true; in the test
// itself (no such variable) answers false.
bool runAskedHandOffCase(const HandOffCase* cases, std::size_t count);

} // namespace tolvan::test
