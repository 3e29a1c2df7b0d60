#pragma once
// Questions about the platform that the runtime core asks. Callable from any thread.

#include <cstdint>
#include <string>

namespace tolvan {

// major << 24 | minor << 16 | patch of the OS version, computed once.
uint32_t systemVersionCode();
// Parses a version text such as "15.2.1" (parts separated by any single character).
uint32_t parseVersionCode(const std::string& text);
// The processor architecture the runtime runs on.
std::string cpuArchName();
// True for development builds: the build type says so, and TOLVAN_DEVELOPMENT_BUILD
// ("0" or "1") overrides it.
bool isDevelopmentBuild();

} // namespace tolvan
