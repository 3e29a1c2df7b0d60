// The scene of the WebGL test page, drawn by the runtime's WebGL on headless GL, against the
// PNG headless Chromium made of the same page (data/webgl-page/make-reference.sh).

#include "base/FileHelpers.h"
#include "runtime/graphics/webgl/tests/support/WebGLTesting.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace tolvan;

namespace {

class WebGLPageTest : public tolvan::test::WebGLTest {};

TEST_F(WebGLPageTest, MatchesTheChromiumReference)
{
    const std::string folder = std::string(TOLVAN_TEST_DATA_DIR) + "/webgl-page/";
    ByteBuffer scene = readFileBytes(folder + "scene.js");
    ASSERT_FALSE(scene.empty());
    run(std::string(scene.view()));
    run("var gl = tolvan_native.WebGLRenderingContext.create(true); drawScene(gl);");
    ASSERT_EQ(runNumber("gl.getError()"), 0);

    int width = 0, height = 0, channels = 0;
    uint8_t* reference = stbi_load((folder + "reference.png").c_str(), &width, &height, &channels, 4);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);

    screen->makeContextCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, screen->getDefaultFramebuffer());
    std::vector<uint8_t> drawn(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());

    // GL rows run bottom up, the PNG's top down. Rasterisers may differ by a step along edges
    // and in gradients: a pixel counts as different past 12 levels in any channel.
    int different = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* ours = drawn.data() + (size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4;
            const uint8_t* theirs = reference + (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(ours[c]) - int(theirs[c])) > 12) {
                    ++different;
                    break;
                }
            }
        }
    }
    stbi_image_free(reference);
    EXPECT_LE(different, kWidth * kHeight / 100) << different << " of " << kWidth * kHeight << " pixels differ";
}

} // namespace
