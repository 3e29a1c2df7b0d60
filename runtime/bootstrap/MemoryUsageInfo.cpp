#include "runtime/bootstrap/MemoryUsageInfo.h"

#include "base/RuntimeLog.h"
#include "platform/ApplicationState.h"

#include <cstdio>
#include <unistd.h>

namespace tolvan {

MemoryUsageInfo::MemoryUsageInfo() : totalMemory_(getTotalMemorySize())
{
    observer_ = NotificationCenter::defaultCenter().addObserver(kApplicationDidReceiveMemoryWarningNotification,
                                                                [this](const Notification&) { handleMemoryWarning(); });
}

double MemoryUsageInfo::getTotalMemorySize()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return double(pages) * double(pageSize) / double(1 << 20);
}

double MemoryUsageInfo::usedMemory()
{
    FILE* file = fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    unsigned long size = 0, resident = 0;
    const int read = fscanf(file, "%lu %lu", &size, &resident);
    fclose(file);
    if (read != 2)
        return 0;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / double(1 << 20);
}

bool MemoryUsageInfo::lowMemory()
{
    if (!lowMemory_ && didReceiveMemoryWarning_) {
        lowMemory_ = true;
        systemLogLine(currentThreadNumber(), "INFO", "_lowMemory = true;");
    } else if (lowMemory_ && usedMemoryReader_() < 0.4 * totalMemory_) {
        lowMemory_ = false;
        systemLogLine(currentThreadNumber(), "INFO", "_lowMemory = false;");
    }
    // A warning is used up by the check that saw it, whatever the state: one left pending
    // while low would hold the low state for good, and evicted textures would never return.
    didReceiveMemoryWarning_ = false;
    return lowMemory_;
}

} // namespace tolvan
