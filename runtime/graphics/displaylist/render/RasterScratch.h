#pragma once
// The memory the pictures of texts and vector drawings are drawn in before their upload, kept
// from one picture to the next. Freshly mapped pages fault on their first write, and the
// faults can cost far more than the drawing (the 7 MiB of a 2560x720 picture about 70 ms on a
// busy virtual machine, against 0.2 ms for pages already touched): a drawing that scrolls or
// changes draws into the same pages each time. Memory is kept only while pictures keep coming:
// what one frame alone needed (a still scene's first frame) goes as that frame's walk ends, and
// what no picture has needed for a while goes too. Main (GL) thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tolvan {

class RasterScratch {
public:
    // How long memory is kept for the next picture: ten seconds at 60 Hz.
    static constexpr int32_t kIdleFrames = 600;

    // `bytes` bytes, all zero, until the next take; null when they cannot be had.
    uint8_t* take(size_t bytes);
    // Once a frame, after its walk. A frame whose pictures needed at least half of the memory
    // keeps it when an earlier one within kIdleFrames did too; the memory goes when this frame
    // was the only one, or when none has been for kIdleFrames frames.
    void frameEnded();
    size_t held() const { return size_; }

private:
    void release();

    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
    bool neededThisFrame_ = false;
    int32_t framesSinceNeeded_ = kIdleFrames + 1; // none yet
};

} // namespace tolvan
