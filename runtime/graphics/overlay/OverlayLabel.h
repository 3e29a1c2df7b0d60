#pragma once
// A text label drawn over the game: lines of coloured text on a translucent background in a
// frame given in points of the game view. Its pixels are made again only when its text,
// colours or frame change. Main thread only.

#include "runtime/graphics/overlay/OverlayQuad.h"
#include "runtime/graphics/text/TextRenderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvan {

class GLContextBase;

struct LabelLine {
    std::string text;
    uint32_t rgb = 0xFFFFFF;
    bool operator==(const LabelLine&) const = default;
};

struct LabelFrame {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LabelFrame&) const = default;
};

class OverlayLabel {
public:
    // `background` is 0xRRGGBB with its own alpha; `textSize` and `lineHeight` in points.
    OverlayLabel(uint32_t background, float backgroundAlpha, float textSize, float lineHeight);
    ~OverlayLabel();
    OverlayLabel(const OverlayLabel&) = delete;
    OverlayLabel& operator=(const OverlayLabel&) = delete;

    void setLines(std::vector<LabelLine> lines);
    void setFrame(LabelFrame frame);
    void setBackground(uint32_t background, float alpha);
    const std::vector<LabelLine>& lines() const { return lines_; }
    const LabelFrame& frame() const { return frame_; }

    // The width of a line in points.
    float measure(const std::string& text) const;
    float lineHeight() const { return lineHeight_; }

    // Draws over the screen context's default framebuffer, `scale` pixels per point.
    void draw(GLContextBase& screen, float scale, OverlayQuad& quad);
    // Deletes the texture (with the screen context current).
    void release();

private:
    void render(float scale);

    uint32_t background_;
    float backgroundAlpha_;
    float textSize_;
    float lineHeight_;
    TextRenderer text_;
    std::vector<LabelLine> lines_;
    LabelFrame frame_;
    bool dirty_ = true;
    float renderedScale_ = 0;
    uint32_t texture_ = 0;
    int32_t pixelWidth_ = 0;
    int32_t pixelHeight_ = 0;
};

} // namespace tolvan
