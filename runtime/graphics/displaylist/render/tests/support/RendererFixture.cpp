/*
 * Sets up a headless GL screen with a renderer that loads its images from the test's table, and
 * reads pixels back from the top-left.
 */
#include "runtime/graphics/displaylist/render/tests/support/RendererFixture.h"

#include "runtime/graphics/displaylist/BitmapDataRecord.h"

namespace tolvan::test {

void RendererFixture::SetUp()
{
    HeadlessGLTest::SetUp();
    screen = std::make_unique<GLContext>();
    ASSERT_TRUE(screen->valid());
    screen->layoutFramebuffer(size_, size_);
    // The loader outlives this method, so it captures the table itself, which must live as long as
    // the renderer.
    const ImageTable& images = images_;
    renderer = std::make_unique<OpenGLRenderer>(
        *screen, *list, [&images](int32_t id, int32_t& w, int32_t& h, std::vector<uint8_t>& rgba) {
            auto found = images.find(id);
            if (found == images.end())
                return false;
            w = h = found->second.first;
            rgba = found->second.second;
            return true;
        });
    renderer->resize(float(size_), float(size_));
    for (int32_t image = 1; image <= bitmapData_; ++image)
        list->createBitmapData(nullptr)->setSource(BitmapDataRecord::Image, image);
}

void RendererFixture::TearDown()
{
    // The renderer was built on references to the screen and the list, so it goes before both.
    renderer.reset();
    list.reset(); // its textures go while the context is current
    screen.reset();
    HeadlessGLTest::TearDown();
}

// GL counts rows from the bottom: y = 0 reads row size_ - 1.
Rgba RendererFixture::at(int x, int y) { return readPixel(x, size_ - 1 - y); }

std::vector<Rgba> RendererFixture::pixels()
{
    std::vector<Rgba> out;
    for (int y = 0; y < size_; ++y)
        for (int x = 0; x < size_; ++x)
            out.push_back(at(x, y));
    return out;
}

} // namespace tolvan::test
