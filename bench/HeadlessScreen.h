#pragma once
// The benchmarks' screen: the headless GL back end installed and a screen context of the
// given size in pixels at device pixel ratio 1, current. `valid()` is false without headless GL.

#include "platform/GLPlatform.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLContext.h"

#include <cstdint>
#include <memory>

namespace tolvan::bench {

class HeadlessScreen {
public:
    HeadlessScreen(int32_t width, int32_t height)
    {
        GLPlatform::install(GLPlatform::createHeadless());
        if (!GLPlatform::current())
            return;
        screenMetrics().setWindowSize(width, height);
        screenMetrics().setDevicePixelRatio(1.0f);
        screenMetrics().setCanvasWidth(width);
        screenMetrics().setCanvasHeight(height);
        context_ = std::make_unique<GLContext>();
        context_->makeContextCurrent();
        context_->layoutFramebuffer(width, height);
    }
    ~HeadlessScreen()
    {
        context_.reset();
        GLPlatform::uninstall();
    }
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;

    bool valid() const { return context_ != nullptr; }
    GLContext* context() const { return context_.get(); }

private:
    std::unique_ptr<GLContext> context_;
};

} // namespace tolvan::bench
