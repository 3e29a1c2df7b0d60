#include "runtime/graphics/overlay/OverlayLabel.h"

#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/text/TextRasterizer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace tolvan {
namespace {

// The system's sans-serif face, as labels are drawn with the system font.
constexpr const char* kLabelFont = "sans-serif";
// Text starts this many points from the label's left edge.
constexpr float kInset = 1;

} // namespace

OverlayLabel::OverlayLabel(uint32_t background, float backgroundAlpha, float textSize, float lineHeight)
    : background_(background), backgroundAlpha_(backgroundAlpha), textSize_(textSize), lineHeight_(lineHeight)
{
    text_.setFontPath(kLabelFont);
}

OverlayLabel::~OverlayLabel() = default;

void OverlayLabel::setLines(std::vector<LabelLine> lines)
{
    if (lines == lines_)
        return;
    lines_ = std::move(lines);
    dirty_ = true;
}

void OverlayLabel::setFrame(LabelFrame frame)
{
    if (frame == frame_)
        return;
    frame_ = frame;
    dirty_ = true;
}

void OverlayLabel::setBackground(uint32_t background, float alpha)
{
    background_ = background;
    backgroundAlpha_ = alpha;
    dirty_ = true;
}

float OverlayLabel::measure(const std::string& text) const
{
    return text.empty() ? 0 : text_.measureText(text, false, false, textSize_) + 2 * kInset;
}

void OverlayLabel::render(float scale)
{
    pixelWidth_ = int32_t(std::lround(frame_.width * scale));
    pixelHeight_ = int32_t(std::lround(frame_.height * scale));
    if (pixelWidth_ < 1 || pixelHeight_ < 1)
        return;
    std::vector<uint8_t> pixels(size_t(pixelWidth_) * size_t(pixelHeight_) * 4);
    const float alpha = backgroundAlpha_;
    const uint8_t fill[4] = {uint8_t(std::lround(float((background_ >> 16) & 0xFF) * alpha)),
                             uint8_t(std::lround(float((background_ >> 8) & 0xFF) * alpha)),
                             uint8_t(std::lround(float(background_ & 0xFF) * alpha)), uint8_t(std::lround(255 * alpha))};
    for (size_t i = 0; i < pixels.size(); i += 4)
        std::copy(fill, fill + 4, &pixels[i]);

    const auto face = text_.face(textSize_ * scale, 0, false, false);
    const int32_t linePixels = int32_t(std::lround(lineHeight_ * scale));
    for (size_t line = 0; line < lines_.size(); ++line) {
        const TextBitmap bitmap = TextRasterizer::rasterize(face, lines_[line].text, lines_[line].rgb, false, 4096);
        if (bitmap.empty())
            continue;
        // Centred in its line box, clipped to the label.
        const int32_t top = int32_t(line) * linePixels + (linePixels - bitmap.height) / 2;
        const int32_t left = int32_t(std::lround(kInset * scale));
        for (int32_t y = 0; y < bitmap.height; ++y) {
            const int32_t row = top + y;
            if (row < 0 || row >= pixelHeight_)
                continue;
            for (int32_t x = 0; x < bitmap.width && left + x < pixelWidth_; ++x) {
                const uint8_t* source = &bitmap.rgba[(size_t(y) * size_t(bitmap.width) + size_t(x)) * 4];
                uint8_t* target = &pixels[(size_t(row) * size_t(pixelWidth_) + size_t(left + x)) * 4];
                const int inverse = 255 - source[3];
                for (int c = 0; c < 4; ++c)
                    target[c] = uint8_t(source[c] + (target[c] * inverse + 127) / 255);
            }
        }
    }
    if (!texture_)
        texture_ = makeOverlayTexture(pixels.data(), pixelWidth_, pixelHeight_);
    else
        updateOverlayTexture(texture_, pixels.data(), pixelWidth_, pixelHeight_);
}

void OverlayLabel::draw(GLContextBase& screen, float scale, OverlayQuad& quad)
{
    if (dirty_ || scale != renderedScale_) {
        render(scale);
        dirty_ = false;
        renderedScale_ = scale;
    }
    const float width = float(screenMetrics().screenPixelWidth());
    const float height = float(screenMetrics().screenPixelHeight());
    if (!texture_ || pixelWidth_ < 1 || pixelHeight_ < 1 || width <= 0 || height <= 0)
        return;
    // Points from the top-left corner to normalized device coordinates.
    const float x = frame_.x * scale / width * 2 - 1;
    const float y = 1 - (frame_.y * scale + float(pixelHeight_)) / height * 2;
    quad.draw(screen, texture_, x, y, float(pixelWidth_) / width * 2, float(pixelHeight_) / height * 2, 1, false);
}

void OverlayLabel::release()
{
    if (texture_)
        glDeleteTextures(1, &texture_);
    texture_ = 0;
    dirty_ = true;
}

} // namespace tolvan
