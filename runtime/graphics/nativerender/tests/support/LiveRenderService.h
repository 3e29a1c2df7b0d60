#pragma once
// A live native render service on headless GL, for tests whose scripts reach the display list:
// start installs the EGL surfaceless back end, a screen context and the service; the
// destructor takes down what remains, the service first. Header only.

#include "platform/GLPlatform.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/nativerender/NativeRenderService.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvan::test {

class LiveRenderService {
public:
    LiveRenderService() = default;
    LiveRenderService(const LiveRenderService&) = delete;
    LiveRenderService& operator=(const LiveRenderService&) = delete;
    ~LiveRenderService()
    {
        service.reset();
        screen.reset();
        if (installed_) {
            releaseSharedOffscreenContext();
            GLPlatform::uninstall();
        }
    }

    // Call with ASSERT_NO_FATAL_FAILURE: fails when there is no EGL surfaceless platform.
    void start()
    {
        auto platform = GLPlatform::createHeadless();
        ASSERT_NE(platform, nullptr) << "no EGL surfaceless platform";
        GLPlatform::install(std::move(platform));
        installed_ = true;
        screen = std::make_unique<GLContext>();
        ASSERT_TRUE(screen->valid());
        service = std::make_unique<NativeRenderService>(*screen);
    }

    std::unique_ptr<GLContext> screen;
    std::unique_ptr<NativeRenderService> service;

private:
    bool installed_ = false;
};

} // namespace tolvan::test
