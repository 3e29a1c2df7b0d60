#include "platform/GLPlatform.h"

namespace tolvan {
namespace {

std::unique_ptr<GLPlatform>& installed()
{
    static std::unique_ptr<GLPlatform> platform;
    return platform;
}

} // namespace

void GLPlatform::install(std::unique_ptr<GLPlatform> platform) { installed() = std::move(platform); }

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
