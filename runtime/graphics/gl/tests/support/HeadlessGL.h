#pragma once
// Headless GL for graphics tests: installs the EGL surfaceless back end for one test and reads
// pixels back from whatever framebuffer is bound.

#include "platform/GLPlatform.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace tolvan::test {

using Rgba = std::array<uint8_t, 4>;

class HeadlessGLTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The pixel at (x, y) of the bound framebuffer, in the current context.
Rgba readPixel(int x, int y);

} // namespace tolvan::test
