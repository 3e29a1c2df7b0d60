/*
 * Reads a PNG into a tightly packed RGBA buffer through libpng's simplified API, then answers for
 * one pixel or counts how many pixels of two such buffers differ. Pixel (x, y) starts at byte (y *
 * width + x) * 4.
 */
#include "tools/headless/tests/support/RgbaImage.h"

#include <png.h>

#include <cstdlib>

namespace tolvan::test {

std::array<uint8_t, 4> RgbaImage::at(int x, int y) const
{
    std::array<uint8_t, 4> pixel {};
    if (x < 0 || y < 0 || x >= width || y >= height)
        return pixel;
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    for (size_t c = 0; c < 4; ++c)
        pixel[c] = pixels[i + c];
    return pixel;
}

bool readPng(const std::string& path, RgbaImage& out)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    // A decode that fails midway leaves no half-filled rows behind: width, height and pixels go
    // back to empty.
    if (!ok)
        out = {};
    return ok;
}

int differentPixels(const RgbaImage& a, const RgbaImage& b, int tolerance, int channels)
{
    int different = 0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4) {
        for (size_t c = 0; c < size_t(channels); ++c) {
            if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > tolerance) {
                ++different;
                // One channel beyond the tolerance settles the pixel, so it counts once.
                break;
            }
        }
    }
    return different;
}

} // namespace tolvan::test
