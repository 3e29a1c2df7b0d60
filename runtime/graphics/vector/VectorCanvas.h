#pragma once
// What a 2D canvas draws its vector work through: one vector context with its GL back end
// for the canvas's render target, fed in canvas terms (packed 0xRRGGBBAA colours, the
// canvas's gradient records, float line widths and boxes). Main (GL) thread only.

#include "runtime/graphics/vector/VectorContext.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tolvan {

class VectorCanvas {
public:
    // Null when the GL back end cannot be made.
    static std::unique_ptr<VectorCanvas> create(bool screen, uint32_t targetFramebuffer, uint32_t targetStencil);

    static VectorColor unpackColor(uint32_t packed);

    // Styles set in earlier frames carry over; the transform starts from identity.
    void beginFrame(int32_t width, int32_t height);
    void endFrame(bool flipY);
    // What is recorded so far drawn now, unflipped, onto the target as bound; the frame goes on.
    bool partDue() const { return context_->partDue(); }
    void flushPart() { context_->flushPart(false); }
    void save();
    void restore();
    void setGlobalAlpha(float alpha);
    void setFillColor(uint32_t packed);
    void setStrokeColor(uint32_t packed);
    // A gradient record: little-endian 32-bit words, x0, y0, x1, y1 (linear) or x0, y0, r0,
    // x1, y1, r1 (radial) as floats, then {offset float, packed colour} per stop. False,
    // logged and ignored when the record is shorter than its header.
    bool setFillGradient(bool radial, size_t byteLength, const uint8_t* record);
    void setLineWidth(float width);
    float lineWidth() const;
    // 1 round, 2 square; anything else butt.
    void setLineCap(int32_t cap);
    void beginPath();
    void closePath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void quadraticCurveTo(float cx, float cy, float x, float y);
    void bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void arc(bool anticlockwise, float x, float y, float radius, float startAngle, float endAngle);
    void rect(float x, float y, float width, float height);
    void fill();
    void stroke();
    void clip();
    void fillRect(float x, float y, float width, float height);
    void clearRect(float x, float y, float width, float height);
    void drawTextCommand(std::unique_ptr<TextCommand> command);
    void drawImageCommand(std::unique_ptr<ImageQuad> command);
    void scale(float x, float y);
    void translate(float x, float y);
    void rotate(float angle);
    void transform(float a, float b, float c, float d, float e, float f);
    void setTransform(float a, float b, float c, float d, float e, float f);

    VectorContext& context() { return *context_; }
    // The bytes of the colour converted last: red, green, blue, alpha.
    const std::array<uint8_t, 4>& lastColor() const { return lastColor_; }

private:
    explicit VectorCanvas(std::unique_ptr<VectorContext> context);
    VectorColor convert(uint32_t packed);

    std::unique_ptr<VectorContext> context_;
    std::array<uint8_t, 4> lastColor_{};
};

} // namespace tolvan
