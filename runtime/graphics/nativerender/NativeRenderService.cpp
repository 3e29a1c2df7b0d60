#include "runtime/graphics/nativerender/NativeRenderService.h"

#include "base/RuntimeLog.h"
#include "runtime/core/ImageSystem.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/displaylist/CheckedNumbers.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/DisplayNode.h"
#include "runtime/graphics/displaylist/NodeCommandReader.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"
#include "runtime/graphics/displaylist/render/DisplayListTraversal.h"
#include "runtime/graphics/displaylist/render/NodeRasterizer.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageCodec.h"
#include "runtime/graphics/overlay/FpsBoard.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tolvan {

namespace {

NativeRenderService* liveService = nullptr;

// Premultiplied RGBA of an image of the live context's registry, decoded anew.
bool registryImagePixels(int32_t imageId, int32_t& width, int32_t& height, std::vector<uint8_t>& rgba)
{
    NativeContext* context = NativeContext::current();
    ImageSystem* images = context ? context->imageSystem() : nullptr;
    Image* image = images && imageId > 0 ? images->findImage(uint32_t(imageId)) : nullptr;
    if (!image || !image->complete)
        return false;
    PixelBuffer pixels;
    if (image->sourceKind == Image::SourcePath)
        pixels = decodeImageFile(image->sourcePath, &width, &height, GL_UNSIGNED_BYTE, 4, true, false);
    else if (image->sourceKind == Image::SourceMemory)
        pixels = decodeImageMemory(image->encoded.data(), image->encoded.size(), &width, &height, GL_UNSIGNED_BYTE, 4, true, false);
    if (!pixels || !imageSizeAllowed(width, height))
        return false;
    rgba.assign(pixels.get(), pixels.get() + size_t(width) * size_t(height) * 4);
    return true;
}

float finiteOrZero(float value) { return std::isfinite(value) ? value : 0; }

} // namespace

NativeRenderService::NativeRenderService(GLContext& screen, ImagePixelsLoader images)
    : screen_(screen)
    , images_(images ? std::move(images) : ImagePixelsLoader(registryImagePixels))
    , list_(std::make_unique<DisplayList>())
{
    rasterizer_ = std::make_unique<NodeRasterizer>(list_->customFonts());
    list_->textMeasure.measureWidth = [this](const std::string& text, const std::string& family, bool bold, bool italic,
                                             float size) { return rasterizer_->measure(text, family, bold, italic, size); };
    list_->textMeasure.cutWithWidth = [this](const std::string& text, const std::string& family, bool bold, bool italic,
                                             float width, float size) {
        return rasterizer_->cut(text, family, bold, italic, width, size);
    };
    list_->textMeasure.prefixWidthsOf = [this](std::string_view text, const std::string& family, bool bold, bool italic,
                                               float size, std::vector<float>& out) {
        rasterizer_->prefixWidths(text, family, bold, italic, size, out);
    };
    liveService = this;
    setNativeRendererApi(this);
}

NativeRenderService::~NativeRenderService()
{
    if (nativeRendererApi() == this)
        setNativeRendererApi(nullptr);
    if (liveService == this)
        liveService = nullptr;
    if (screen_.valid())
        screen_.makeContextCurrent();
    traversal_.reset();
    list_->textMeasure = {};
    list_.reset();
    renderer_.reset();
    rasterizer_.reset();
}

NativeRenderService* NativeRenderService::current() { return liveService; }

DisplayNode* NativeRenderService::nodeOf(int64_t id) const
{
    return id > 0 && id <= INT32_MAX ? list_->node(int32_t(id)) : nullptr;
}

void NativeRenderService::nrInit()
{
    FpsBoard::onNativeRenderInitialized();
    if (renderer_) {
        runtimeLog(LogLevel::Warning, "nrInit: the native renderer is already initialised");
        return;
    }
    if (!screen_.valid()) {
        runtimeLog(LogLevel::Error, "nrInit: no screen GL context");
        return;
    }
    screen_.makeContextCurrent();
    renderer_ = std::make_unique<OpenGLRenderer>(screen_, *list_, images_);
    traversal_ = std::make_unique<DisplayListTraversal>(*renderer_, *list_);
    traversal_->setRasterizer(rasterizer_.get());
    // Until the game sizes its stage the whole screen is the target.
    const ScreenMetrics& metrics = screenMetrics();
    if (resizePending_)
        renderer_->resize(pendingWidth_, pendingHeight_);
    else if (metrics.screenPixelWidth() > 0 && metrics.screenPixelHeight() > 0)
        renderer_->resize(float(metrics.screenPixelWidth()), float(metrics.screenPixelHeight()));
    else
        renderer_->resize(float(screen_.width()), float(screen_.height()));
    resizePending_ = false;
}

void NativeRenderService::nrResize(float width, float height)
{
    const ScreenMetrics& metrics = screenMetrics();
    const float w = finiteOrZero(width) * metrics.canvasScaleX(), h = finiteOrZero(height) * metrics.canvasScaleY();
    screenMetrics().setCanvasWidth(clampedInt(w, INT32_MIN, INT32_MAX, 0));
    screenMetrics().setCanvasHeight(clampedInt(h, INT32_MIN, INT32_MAX, 0));
    if (!renderer_) {
        resizePending_ = true;
        pendingWidth_ = w;
        pendingHeight_ = h;
        return;
    }
    screen_.makeContextCurrent();
    renderer_->resize(w, h);
}

void NativeRenderService::nrUpdate(const uint8_t* buffer, size_t byteLength)
{
    // Releases in the buffer may free GL objects of the screen context.
    if (screen_.valid())
        screen_.makeContextCurrent();
    NodeCommandReader::apply(*list_, buffer, byteLength);
}

void NativeRenderService::nrUpdateCallbackList(float time) { list_->frameCallbacks().run(finiteOrZero(time)); }

void NativeRenderService::render(DisplayNode& node, const DisplayMatrix& matrix)
{
    if (!renderer_)
        return;
    screen_.makeContextCurrent();
    const ScreenMetrics& metrics = screenMetrics();
    rasterizer_->setScale(metrics.canvasScaleX(), metrics.canvasScaleY());
    rasterizer_->beginFrame();
    renderer_->setSurface(screen_.drawableWidth(), screen_.drawableHeight());
    renderer_->beginFrame();
    renderer_->clear();
    traversal_->renderDisplayList(node, matrix);
    rasterizer_->endFrame();
    renderer_->endFrame();
    // Only now has every command that draws a pass's buffer run.
    traversal_->frameReplayed();
    screen_.drawn = true;
}

void NativeRenderService::nrRender()
{
    DisplayNode* root = list_->root();
    if (!root) {
        runtimeLog(LogLevel::Error, "%s render root is nullptr", "customRender");
        return;
    }
    const ScreenMetrics& metrics = screenMetrics();
    render(*root, {metrics.canvasScaleX(), 0, 0, metrics.canvasScaleY(), 0, 0});
}

void NativeRenderService::nrRenderDisplayObject(int64_t id, float scale, bool useOffset, float offsetX, float offsetY, float,
                                                float)
{
    DisplayNode* node = nodeOf(id);
    if (!node)
        return;
    float ox = 0, oy = 0;
    if (useOffset) {
        ox = -offsetX;
        oy = -offsetY;
    } else {
        node->getBounds(false);
    }
    render(*node, {scale, 0, 0, scale, ox * scale, oy * scale});
}

void NativeRenderService::nrRenderDisplayObject2(int64_t id, float x, float y, bool)
{
    if (DisplayNode* node = nodeOf(id))
        render(*node, DisplayMatrix::translation(x, y));
}

std::string NativeRenderService::mapPoint(int64_t id, float x, float y, const DisplayMatrix& (DisplayNode::*matrix)())
{
    DisplayNode* node = nodeOf(id);
    if (!node)
        return "0,0";
    float mx = 0, my = 0;
    (node->*matrix)().apply(x, y, mx, my);
    char text[96];
    std::snprintf(text, sizeof text, "%f,%f", double(mx), double(my));
    return text;
}

std::string NativeRenderService::nrLocalToGlobal(int64_t id, float x, float y)
{
    return mapPoint(id, x, y, &DisplayNode::getConcatenatedMatrix);
}

std::string NativeRenderService::nrGlobalToLocal(int64_t id, float x, float y)
{
    return mapPoint(id, x, y, &DisplayNode::getInvertedConcatenatedMatrix);
}

void NativeRenderService::nrGetPixels(int64_t x, int64_t y, int64_t width, int64_t height, uint8_t* target, size_t byteLength)
{
    if (!renderer_ || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX || width > INT32_MAX
        || height > INT32_MAX)
        return;
    screen_.makeContextCurrent();
    renderer_->getPixels(int32_t(x), int32_t(y), int32_t(width), int32_t(height), target, byteLength);
}

void NativeRenderService::nrActiveBuffer(int64_t id, int64_t width, int64_t height)
{
    if (!renderer_)
        return;
    screen_.makeContextCurrent();
    renderer_->activeBuffer(id >= 1 && id <= INT32_MAX ? int32_t(id) : 0, float(width), float(height));
}

double NativeRenderService::nrAddCustomImageData(const uint8_t* data, size_t byteLength, int64_t width,
                                                 int64_t height, int64_t mipmaps, int64_t format)
{
    if (!renderer_)
        return -1;
    // Values outside 32 bits are no image; the renderer checks the rest.
    auto fits = [](int64_t value) { return value >= 0 && value <= INT32_MAX; };
    if (!fits(width) || !fits(height) || !fits(mipmaps) || !fits(format))
        return -1;
    return renderer_->addCustomImage(data, byteLength, int32_t(width), int32_t(height), int32_t(mipmaps),
                                     uint32_t(format));
}

void NativeRenderService::nrSetCustomFont(const std::string& name, const std::string& path) { list_->setCustomFont(name, path); }

double NativeRenderService::nrGetTextFieldWidth(int64_t id)
{
    DisplayNode* node = nodeOf(id);
    return node ? node->getWidth() : -1;
}

double NativeRenderService::nrGetTextFieldHeight(int64_t id)
{
    DisplayNode* node = nodeOf(id);
    return node ? node->getHeight() : -1;
}

double NativeRenderService::nrGetTextWidth(int64_t id)
{
    DisplayNode* node = nodeOf(id);
    if (!node || node->kind != NodeKind::Text)
        return -1;
    return static_cast<TextFieldNode*>(node)->textWidth();
}

double NativeRenderService::nrGetTextHeight(int64_t id)
{
    DisplayNode* node = nodeOf(id);
    return node && node->kind == NodeKind::Text ? static_cast<TextFieldNode*>(node)->textHeight() : -1;
}

} // namespace tolvan
