#include "runtime/graphics/vector/VectorCanvas.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/vector/GLVectorBackend.h"
#include "runtime/graphics/vector/ImageQuad.h"
#include "runtime/graphics/vector/TextCommand.h"

#include <bit>
#include <vector>

namespace tolvan {
namespace {

uint32_t readWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

float readFloat(const uint8_t* bytes) { return std::bit_cast<float>(readWord(bytes)); }

} // namespace

std::unique_ptr<VectorCanvas> VectorCanvas::create(bool screen, uint32_t targetFramebuffer, uint32_t targetStencil)
{
    const int32_t flags = GLVectorBackend::FlagAntiAlias | GLVectorBackend::FlagStencilStrokes |
                          GLVectorBackend::FlagDebug;
    auto context = VectorContext::create(GLVectorBackend::create(flags, screen, targetFramebuffer, targetStencil));
    if (!context)
        return nullptr;
    return std::unique_ptr<VectorCanvas>(new VectorCanvas(std::move(context)));
}

VectorCanvas::VectorCanvas(std::unique_ptr<VectorContext> context) : context_(std::move(context)) {}

VectorColor VectorCanvas::unpackColor(uint32_t packed)
{
    return {float((packed >> 24) & 0xff) / 255.0f, float((packed >> 16) & 0xff) / 255.0f,
            float((packed >> 8) & 0xff) / 255.0f, float(packed & 0xff) / 255.0f};
}

VectorColor VectorCanvas::convert(uint32_t packed)
{
    lastColor_ = {uint8_t(packed >> 24), uint8_t(packed >> 16), uint8_t(packed >> 8), uint8_t(packed)};
    return unpackColor(packed);
}

void VectorCanvas::beginFrame(int32_t width, int32_t height)
{
    context_->beginFrame(float(width), float(height), 1.0f, true);
}
void VectorCanvas::endFrame(bool flipY) { context_->endFrame(flipY); }
void VectorCanvas::save() { context_->save(); }
void VectorCanvas::restore() { context_->restore(); }
void VectorCanvas::setGlobalAlpha(float alpha) { context_->setGlobalAlpha(alpha); }
void VectorCanvas::setFillColor(uint32_t packed) { context_->setFillColor(convert(packed)); }
void VectorCanvas::setStrokeColor(uint32_t packed) { context_->setStrokeColor(convert(packed)); }

bool VectorCanvas::setFillGradient(bool radial, size_t byteLength, const uint8_t* record)
{
    const size_t headerWords = radial ? 6 : 4;
    if (!record || byteLength < headerWords * 4) {
        runtimeLog(LogLevel::Error, "setFillGradient: a gradient record of %zu bytes is shorter than its header",
                   byteLength);
        return false;
    }
    float header[6] = {};
    for (size_t i = 0; i < headerWords; ++i)
        header[i] = readFloat(record + i * 4);
    // Whole stops only: a partial stop at the end is not read.
    const size_t stopCount = (byteLength / 4 - headerWords) / 2;
    std::vector<GradientStop> stops(stopCount);
    for (size_t i = 0; i < stopCount; ++i) {
        const uint8_t* stop = record + (headerWords + i * 2) * 4;
        stops[i].offset = readFloat(stop);
        stops[i].color = convert(readWord(stop + 4));
    }
    const int count = int(stops.size());
    const VectorPaint paint =
        radial ? context_->radialGradient(stops.data(), count, header[0], header[1], header[2], header[3], header[4],
                                          header[5])
               : context_->linearGradient(stops.data(), count, header[0], header[1], header[2], header[3]);
    context_->setFillPaint(paint);
    return true;
}

void VectorCanvas::setLineWidth(float width) { context_->setStrokeWidth(width); }
float VectorCanvas::lineWidth() const { return context_->strokeWidth(); }

void VectorCanvas::setLineCap(int32_t cap)
{
    context_->setLineCap(cap == LineRound || cap == LineSquare ? cap : LineButt);
}

void VectorCanvas::beginPath() { context_->beginPath(); }
void VectorCanvas::closePath() { context_->closePath(); }
void VectorCanvas::moveTo(float x, float y) { context_->moveTo(x, y); }
void VectorCanvas::lineTo(float x, float y) { context_->lineTo(x, y); }
void VectorCanvas::quadraticCurveTo(float cx, float cy, float x, float y) { context_->quadTo(cx, cy, x, y); }

void VectorCanvas::bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    context_->bezierTo(c1x, c1y, c2x, c2y, x, y);
}

void VectorCanvas::arc(bool anticlockwise, float x, float y, float radius, float startAngle, float endAngle)
{
    context_->arc(x, y, radius, startAngle, endAngle, anticlockwise ? WindingCCW : WindingCW);
}

void VectorCanvas::rect(float x, float y, float width, float height) { context_->rect(x, y, width, height); }
void VectorCanvas::fill() { context_->fill(); }
void VectorCanvas::stroke() { context_->stroke(); }
void VectorCanvas::clip() { context_->clip(); }
void VectorCanvas::fillRect(float x, float y, float width, float height) { context_->fillRect(x, y, width, height); }
void VectorCanvas::clearRect(float x, float y, float width, float height) { context_->clearRect(x, y, width, height); }

void VectorCanvas::drawTextCommand(std::unique_ptr<TextCommand> command)
{
    context_->drawTextCommand(std::move(command));
}

void VectorCanvas::drawImageCommand(std::unique_ptr<ImageQuad> command)
{
    context_->drawImageCommand(std::move(command));
}

void VectorCanvas::scale(float x, float y) { context_->scale(x, y); }
void VectorCanvas::translate(float x, float y) { context_->translate(x, y); }
void VectorCanvas::rotate(float angle) { context_->rotate(angle); }
void VectorCanvas::transform(float a, float b, float c, float d, float e, float f) { context_->transform(a, b, c, d, e, f); }

void VectorCanvas::setTransform(float a, float b, float c, float d, float e, float f)
{
    context_->resetTransform();
    context_->transform(a, b, c, d, e, f);
}

} // namespace tolvan
