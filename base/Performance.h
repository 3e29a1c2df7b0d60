#pragma once
// The monotonic millisecond clock behind performance.now.

#include <cstdint>

namespace tolvan {

class Performance {
public:
    void clear() { started_ = false; }
    void start();
    // Milliseconds since `start`; 0 before it.
    double now() const;

private:
    int64_t originNs_ = 0;
    bool started_ = false;
};

} // namespace tolvan
