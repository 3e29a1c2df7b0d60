#pragma once
// A screenshot of the headless runner read back as RGBA rows, top row first.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvan::test {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    // The pixel at (x, y); all zero outside the image (or when nothing was read).
    std::array<uint8_t, 4> at(int x, int y) const;
};

bool readPng(const std::string& path, RgbaImage& out);

// Pixels of two images of one size that differ by more than `tolerance` levels in any of
// their first `channels` channels.
int differentPixels(const RgbaImage& a, const RgbaImage& b, int tolerance, int channels);

} // namespace tolvan::test
