#include "platform/GLPlatform.h"

#include <malloc.h>

namespace tolvan {
namespace {

// The software GL driver allocates the bins and states of a frame anew every frame and frees
// them when it is drawn. With glibc's default trim threshold (which only grows once a large
// block was mapped and freed) the heap then shrinks after a frame and the next frame faults
// its pages in again, in some runs and not in others. Freed heap up to this size is kept.
constexpr int kKeptFreeHeap = 64 << 20;

std::unique_ptr<GLPlatform>& installed()
{
    static std::unique_ptr<GLPlatform> platform;
    return platform;
}

} // namespace

void GLPlatform::install(std::unique_ptr<GLPlatform> platform)
{
    if (platform)
        mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap);
    installed() = std::move(platform);
}

GLPlatform* GLPlatform::current() { return installed().get(); }

void GLPlatform::uninstall() { installed().reset(); }

bool GLPlatform::present(uint32_t texture, int32_t width, int32_t height, void* fence)
{
    presentedTexture_ = texture;
    presentedWidth_ = width;
    presentedHeight_ = height;
    if (target_) {
        target_->presentTexture(texture, width, height, fence);
        return true;
    }
    return isHeadless();
}

} // namespace tolvan
