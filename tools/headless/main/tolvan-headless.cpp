// The headless runner: the player and its runtime context on the headless GL back end.

#include "tools/headless/HeadlessRunner.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Headless: no display, no sound device; GL comes from EGL's surfaceless platform.
    setenv("ALSOFT_DRIVERS", "null", 0);
    tolvan::HeadlessOptions options;
    std::string error;
    if (!tolvan::parseHeadlessArguments(argc, argv, options, error)) {
        fprintf(stderr, "tolvan-headless: %s\n%s", error.c_str(), tolvan::headlessUsage());
        return tolvan::HeadlessUsage;
    }
    return tolvan::runHeadless(options);
}
