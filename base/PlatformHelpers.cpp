/*
 * Answers platform questions from SystemInfo, the environment and the build type, and packs
 * versions into one comparable number.
 */
#include "base/PlatformHelpers.h"

#include "platform/SystemInfo.h"

#include <atomic>
#include <cctype>
#include <cstdlib>

namespace tolvan {

uint32_t parseVersionCode(const std::string& text)
{
    uint32_t parts[3] = {0, 0, 0};
    size_t position = 0;
    for (int part = 0; part < 3 && position < text.size(); ++part) {
        uint32_t value = 0;
        while (position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])))
            value = value * 10 + uint32_t(text[position++] - '0');
        parts[part] = value;
        ++position; // any single separator
    }
    // "15.2.1" gives 0x0F020001. The masks stop a large part from spilling into its neighbour.
    return (parts[0] & 0xFF) << 24 | (parts[1] & 0xFF) << 16 | (parts[2] & 0xFFFF);
}

uint32_t systemVersionCode()
{
    static std::atomic<uint32_t> code {0};
    uint32_t value = code.load();
    // Zero means not yet computed. Threads that race here parse the same text and store the same
    // value, so no lock is needed.
    if (!value) {
        value = parseVersionCode(SystemInfo::osVersion());
        code = value;
    }
    return value;
}

std::string cpuArchName() { return SystemInfo::machineArch(); }

bool isDevelopmentBuild()
{
    // An empty variable counts as unset.
    if (const char* forced = std::getenv("TOLVAN_DEVELOPMENT_BUILD"); forced && *forced)
        return forced[0] == '1';
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

} // namespace tolvan
