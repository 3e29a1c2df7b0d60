#include "platform/SystemInfo.h"

#include <cstdlib>
#include <fstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace tolvan {
namespace {

std::string osReleaseField(const std::string& field)
{
    const char* override = std::getenv("TOLVAN_OS_RELEASE");
    for (const char* path : {override ? override : "", "/etc/os-release", "/usr/lib/os-release"}) {
        if (!*path)
            continue;
        std::ifstream in(path);
        if (!in)
            continue;
        std::string line;
        while (std::getline(in, line)) {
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
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

} // namespace tolvan
