/*
 * Reads the process's virtual size from procfs and caps RLIMIT_AS at that figure plus a margin.
 */
#include "tools/testing/AddressSpace.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace tolvan::test {

long addressSpaceBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // atol skips the blanks and stops at the unit, so "VmSize: 2048 kB" gives 2097152.
        if (line.rfind("VmSize:", 0) == 0)
            return std::atol(line.c_str() + 7) * 1024;
    }
    return 0;
}

void holdAddressSpace(long marginBytes)
{
    rlimit held {};
    held.rlim_cur = held.rlim_max = rlim_t(addressSpaceBytes() + marginBytes);
    setrlimit(RLIMIT_AS, &held);
}

} // namespace tolvan::test
