#pragma once
// The render buffers of the walk's filter and mask passes, kept from frame to frame and shared
// by size. A pass takes a buffer of its pixel size that no live pass holds and gives it back
// as it ends. The commands replay in the order they were written, so a buffer given back
// mid-frame can serve a later pass of the same frame: every draw of its earlier pass runs
// before the later pass clears it. A still scene thus draws into the same buffers every frame.
//
// All buffers together hold at most budgetPixels(). A pass that would need more takes a free
// buffer of another size (resized when its turn comes) or, with none that makes room, is
// refused with one warning, and the walk draws its node without it. Once a frame's commands
// have run, the buffers that frame left unused are released.

#include <cstdint>
#include <vector>

namespace tolvan {

class DisplayList;

class PassPool {
public:
    // 32 Mi pixels: 128 MiB of colour, about 35 passes of a 1280x720 screen, 16 of 1920x1080.
    static constexpr double kBudgetPixels = 32.0 * 1024 * 1024;
    // On a screen so large that the pixels above make few passes of its size, still this many:
    // a mask inside a blended group takes three at once.
    static constexpr double kBudgetScreens = 4;
    // However large a surface the host makes: four screens of 8K UHD, about 506 MiB.
    static constexpr double kCeilingPixels = kBudgetScreens * 7680 * 4320;

    explicit PassPool(DisplayList& list);
    PassPool(const PassPool&) = delete;
    PassPool& operator=(const PassPool&) = delete;
    // Releases every buffer at once: no frame is under way while the walk goes.
    ~PassPool();

    // The id of a render buffer for `width` x `height` pixels that no pass holds; 0 when the
    // budget or the render-buffer table has no room.
    uint32_t take(float width, float height);
    void giveBack(uint32_t id);
    // The frame's commands have run: the buffers it did not use are released.
    void frameReplayed();
    // Pixels of all buffers, given back or not, at the sizes their passes asked for.
    double heldPixels() const;
    // What the frames show of the stage (never more than the surface they land on): a pass
    // may be as large, and the budget is four of it, up to the ceiling.
    void setScreen(float width, float height);
    double budgetPixels() const { return budgetFor(screenPixels_); }
    // The budget for a screen of `screenPixels`: kBudgetPixels, or more for a screen so large
    // that they make fewer than kBudgetScreens of it, up to the ceiling.
    static double budgetFor(double screenPixels);

private:
    struct Buffer {
        uint32_t id = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool held = false;
        bool usedThisFrame = false;
        double pixels() const { return double(width) * double(height); }
    };
    Buffer* reuse(int32_t width, int32_t height);

    DisplayList& list_;
    std::vector<Buffer> buffers_;
    double screenPixels_ = 0;
    bool warned_ = false;
};

} // namespace tolvan
