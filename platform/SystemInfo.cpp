/*
 * Answers questions about the machine and the running process from os-release, uname, gethostname
 * and /proc. Each call reads its source afresh and caches nothing; where a source fails, the
 * caller gets a fixed fallback such as "Linux", "unknown", "localhost" or -1 instead of an error.
 */
#include "platform/SystemInfo.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace tolvan {
namespace {

std::string osReleaseField(const std::string& field)
{
    // A file named by this variable is tried ahead of the system's own. The first file that opens
    // decides: if it lacks the field, the answer is empty and later files are not consulted.
    const char* override = std::getenv("TOLVAN_OS_RELEASE");
    for (const char* path : {override ? override : "", "/etc/os-release", "/usr/lib/os-release"}) {
        if (!*path)
            continue;
        std::ifstream in(path);
        if (!in)
            continue;
        std::string line;
        while (std::getline(in, line)) {
            // Comparing from the start of the line and including the "=" keeps NAME from matching
            // PRETTY_NAME.
            if (line.compare(0, field.size() + 1, field + "=") != 0)
                continue;
            std::string value = line.substr(field.size() + 1);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
        return "";
    }
    return "";
}

} // namespace

std::string SystemInfo::osVersion() { return osReleaseField("VERSION_ID"); }

std::string SystemInfo::osName()
{
    std::string name = osReleaseField("NAME");
    return name.empty() ? "Linux" : name;
}

std::string SystemInfo::machineArch()
{
    utsname info {};
    if (uname(&info) != 0)
        return "unknown";
    return info.machine;
}

std::string SystemInfo::hostName()
{
    // One byte is held back below, so the zeroed array stays terminated even when the name is cut
    // short.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

double SystemInfo::processAgeMs()
{
    std::ifstream file("/proc/self/stat");
    std::string stat;
    std::getline(file, stat);
    // The command name may hold spaces and parentheses: fields are counted after its last ')'.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    // Field 22, the start time in clock ticks after boot; the first after the name is field 3.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!fields || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    // With 100 ticks per second, a start field of 5000 means 50000 ms after boot; at 50250 ms the
    // age is 250.
    const double startMs = std::strtod(field.c_str(), nullptr) * 1000.0 / double(ticksPerSecond);
    const double nowMs = double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    return nowMs >= startMs ? nowMs - startMs : -1;
}

} // namespace tolvan
