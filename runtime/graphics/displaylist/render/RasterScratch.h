#pragma once
// The memory the pictures of texts and vector drawings are drawn in before their upload, kept
// from one picture to the next. Freshly mapped pages fault on their first write, and the
// faults can cost far more than the drawing (the 7 MiB of a 2560x720 picture about 70 ms on a
// busy virtual machine, against 0.2 ms for pages already touched): a drawing that scrolls or
// changes draws into the same pages each time. Memory that no picture has needed for a while
// is given back. Main (GL) thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tolvan {

class RasterScratch {
public:
    // Frames after which memory that no picture needed at least half of is given back: ten
    // seconds at 60 Hz.
    static constexpr int32_t kIdleFrames = 600;

    // `bytes` bytes, all zero, until the next take; null when they cannot be had.
    uint8_t* take(size_t bytes);
    // Once a frame.
    void frameBegan();
    size_t held() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
    int32_t idleFrames_ = 0;
};

} // namespace tolvan
