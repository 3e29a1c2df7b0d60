#pragma once
// System memory warnings: GIO's memory monitor's low-memory warnings become the
// application's memory-warning notification (posted on the main thread).

namespace tolvan {

class MemoryMonitor {
public:
    MemoryMonitor();
    ~MemoryMonitor();
    MemoryMonitor(const MemoryMonitor&) = delete;
    MemoryMonitor& operator=(const MemoryMonitor&) = delete;

    // Posts the memory-warning notification as a system warning would.
    static void postMemoryWarning();

private:
    void* monitor_ = nullptr;
    unsigned long handler_ = 0;
};

} // namespace tolvan
