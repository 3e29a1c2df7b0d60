#include "runtime/graphics/gl/tests/support/HeadlessGL.h"

#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLContextBase.h"

#include <epoxy/gl.h>

namespace tolvan::test {

void HeadlessGLTest::SetUp()
{
    auto platform = GLPlatform::createHeadless();
    ASSERT_NE(platform, nullptr) << "no EGL surfaceless platform";
    GLPlatform::install(std::move(platform));
    screenMetrics().reset();
    resetDrawCallCounts();
}

void HeadlessGLTest::TearDown()
{
    releaseSharedOffscreenContext();
    EXPECT_EQ(currentGLContext(), nullptr) << "a test left a GL context alive";
    GLPlatform::uninstall();
}

Rgba readPixel(int x, int y)
{
    Rgba pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

} // namespace tolvan::test
