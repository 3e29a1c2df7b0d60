#pragma once
// A headless screen of size x size pixels with a display list and its GL renderer, whose
// images come from a table the test fills.

#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/render/OpenGLRenderer.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"

#include <map>
#include <memory>
#include <vector>

namespace tolvan::test {

// Square images by id: side length and premultiplied RGBA.
using ImageTable = std::map<int32_t, std::pair<int32_t, std::vector<uint8_t>>>;

class RendererFixture : public HeadlessGLTest {
protected:
    // One image bitmap data per image id 1..`bitmapData`, so that the two numbers agree.
    RendererFixture(int size, const ImageTable& images, int32_t bitmapData)
        : size_(size), images_(images), bitmapData_(bitmapData)
    {
    }
    void SetUp() override;
    void TearDown() override;
    // The pixel at (x, y) counted from the top-left, as the scene places it.
    Rgba at(int x, int y);
    // Every pixel, row by row from the top.
    std::vector<Rgba> pixels();

    std::unique_ptr<GLContext> screen;
    std::unique_ptr<DisplayList> list = std::make_unique<DisplayList>();
    std::unique_ptr<OpenGLRenderer> renderer;

protected:
    int size_;
    const ImageTable& images_;
    int32_t bitmapData_;
};

} // namespace tolvan::test
