/*
 * Hands render-buffer ids to passes and weighs their pixels against the budget. take goes through
 * reuse first and asks the display list for a new buffer only when no free one serves; giveBack
 * frees a buffer for another pass but leaves it marked as used, and frameReplayed releases those
 * that went a whole frame untouched. Only ids and sizes are tracked here, and no resize command is
 * written.
 */
#include "runtime/graphics/displaylist/render/PassPool.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/RenderBufferRecord.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvan {

namespace {

// The side the GL renderer gives a render buffer asked for `value` pixels.
int32_t bufferSide(float value) { return value >= 1 ? int32_t(value) : 3; }

} // namespace

PassPool::PassPool(DisplayList& list) : list_(list) {}

PassPool::~PassPool()
{
    for (const Buffer& buffer : buffers_)
        list_.releaseRenderBuffer(int32_t(buffer.id));
}

PassPool::Buffer* PassPool::reuse(int32_t width, int32_t height)
{
    // An exact match wins at once; the largest free buffer is only a fallback, used below when the
    // budget is short.
    Buffer* largestFree = nullptr;
    for (Buffer& buffer : buffers_) {
        if (buffer.held)
            continue;
        if (buffer.width == width && buffer.height == height)
            return &buffer;
        if (!largestFree || buffer.pixels() > largestFree->pixels())
            largestFree = &buffer;
    }
    const double wanted = double(width) * double(height);
    // Null here means there is room for a new buffer, while the null at the end means there is
    // none; take tells them apart by checking the budget again.
    if (heldPixels() + wanted <= budgetPixels())
        return nullptr;
    // Over the budget a new buffer is not made: the largest free one takes the new size, which
    // frees the most room (its old pixels are gone once its resize command has run).
    if (largestFree && heldPixels() - largestFree->pixels() + wanted <= budgetPixels()) {
        // The new size is recorded now, so heldPixels counts it before the buffer itself has
        // changed.
        largestFree->width = width;
        largestFree->height = height;
        return largestFree;
    }
    return nullptr;
}

uint32_t PassPool::take(float width, float height)
{
    const int32_t w = bufferSide(width), h = bufferSide(height);
    Buffer* buffer = reuse(w, h);
    if (!buffer) {
        if (heldPixels() + double(w) * double(h) > budgetPixels()) {
            if (!std::exchange(warned_, true))
                runtimeLog(LogLevel::Warning,
                           "display list: the offscreen passes of a frame would hold more than %.0f MiB; "
                           "passes past that are left out",
                           budgetPixels() * 4 / (1024 * 1024));
            return 0;
        }
        RenderBufferRecord* record = list_.createRenderBuffer(nullptr);
        if (!record)
            return 0;
        // push_back may move the buffers, so the pointer is taken afterwards.
        buffers_.push_back({record->id, w, h});
        buffer = &buffers_.back();
    }
    buffer->held = true;
    buffer->usedThisFrame = true;
    return buffer->id;
}

void PassPool::giveBack(uint32_t id)
{
    for (Buffer& buffer : buffers_)
        if (buffer.id == id)
            buffer.held = false;
}

void PassPool::frameReplayed()
{
    // The ids are released before the entries are erased under the same condition; erasing first
    // would lose them.
    for (const Buffer& buffer : buffers_)
        if (!buffer.held && !buffer.usedThisFrame)
            list_.releaseRenderBuffer(int32_t(buffer.id));
    std::erase_if(buffers_, [](const Buffer& buffer) { return !buffer.held && !buffer.usedThisFrame; });
    for (Buffer& buffer : buffers_)
        buffer.usedThisFrame = false;
}

double PassPool::heldPixels() const
{
    double total = 0;
    for (const Buffer& buffer : buffers_)
        total += buffer.pixels();
    return total;
}

void PassPool::setScreen(float width, float height)
{
    const double pixels = double(width) * double(height);
    // An overflowing or NaN product becomes 0, which leaves budgetFor at kBudgetPixels.
    screenPixels_ = std::isfinite(pixels) && pixels > 0 ? pixels : 0;
}

double PassPool::budgetFor(double screenPixels)
{
    // A 3840x2160 screen gives 4 x 8,294,400 = 33,177,600, still under the 33,554,432 floor;
    // 5120x2880 gives 58,982,400, which is taken as it is.
    return std::max(kBudgetPixels, std::min(kBudgetScreens * screenPixels, kCeilingPixels));
}

} // namespace tolvan
