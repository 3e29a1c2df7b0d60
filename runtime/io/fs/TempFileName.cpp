#include "runtime/io/fs/TempFileName.h"

#include "runtime/io/fs/FileSystemRoots.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <sys/time.h>

namespace tolvan {
namespace {

// Two names made in the same microsecond still differ by it.
std::atomic<uint32_t> temporaryNameCounter {0};

} // namespace

void makeTempFilePath(std::string* diskPath, std::string* virtualPath, const std::string& suffix)
{
    timeval now {};
    gettimeofday(&now, nullptr);
    const uint32_t counter = ++temporaryNameCounter;
    char name[96];
    snprintf(name, sizeof name, "tmp_%u%ld%ld", counter, long(now.tv_sec), long(now.tv_usec));
    if (diskPath) {
        const auto roots = FileSystemRoots::current();
        *diskPath = roots ? roots->tmp + name + suffix : std::string();
    }
    if (virtualPath)
        *virtualPath = std::string("user://tmp/") + name + suffix;
}

} // namespace tolvan
