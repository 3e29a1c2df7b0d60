#pragma once
// Turns system memory warnings into the low-memory state that every frame reads: a warning
// makes the state low; it ends once the process uses less than 0.4 of the machine's memory.

#include "platform/NotificationCenter.h"

namespace tolvan {

class MemoryUsageInfo {
public:
    MemoryUsageInfo();

    void handleMemoryWarning() { didReceiveMemoryWarning_ = true; }
    // Physical memory in MiB.
    static double getTotalMemorySize();
    // Resident size of the process in MiB; 0 when it cannot be read.
    static double usedMemory();
    // Once per frame.
    bool lowMemory();

    // Tests replace the resident-size reading.
    void setUsedMemoryReaderForTesting(double (*reader)()) { usedMemoryReader_ = reader; }

private:
    bool didReceiveMemoryWarning_ = false;
    bool lowMemory_ = false;
    double totalMemory_ = 0;
    double (*usedMemoryReader_)() = &MemoryUsageInfo::usedMemory;
    NotificationCenter::Observer observer_;
};

} // namespace tolvan
