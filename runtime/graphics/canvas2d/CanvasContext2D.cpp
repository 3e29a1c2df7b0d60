#include "runtime/graphics/canvas2d/CanvasContext2D.h"

#include "base/RuntimeLog.h"
#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/gl/SharedGLContextHolder.h"
#include "runtime/graphics/gl/TextureBindingScope.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageCodec.h"
#include "runtime/graphics/image/TempImageFile.h"
#include "runtime/graphics/text/TextRenderer.h"
#include "runtime/graphics/vector/ImageQuad.h"
#include "runtime/graphics/vector/LinearTexture.h"
#include "runtime/graphics/vector/TextCommand.h"
#include "runtime/graphics/vector/VectorCanvas.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvan {

namespace {

constexpr int32_t kFallbackTextureSize = 2048;

// Bytes of a width x height RGBA rectangle, 0 when either side is not positive.
size_t rgbaBytes(int32_t width, int32_t height)
{
    return width > 0 && height > 0 ? size_t(width) * size_t(height) * 4 : 0;
}

// Canvas pixels are kept premultiplied; scripts and image files get straight alpha.
void unpremultiply(std::vector<uint8_t>& pixels)
{
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const uint32_t alpha = pixels[i + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (size_t c = 0; c < 3; ++c)
            pixels[i + c] = uint8_t(std::min<uint32_t>(255, (pixels[i + c] * 255 + alpha / 2) / alpha));
    }
}

// The script's straight-alpha bytes as the canvas keeps them, premultiplied, rounded so that a
// read-back (unpremultiply) gives the bytes put back within one level.
void premultiply(std::vector<uint8_t>& pixels)
{
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const uint32_t alpha = pixels[i + 3];
        if (alpha == 255)
            continue;
        for (size_t c = 0; c < 3; ++c)
            pixels[i + c] = uint8_t((pixels[i + c] * alpha + 127) / 255);
    }
}

// drawImage's rectangles as browsers take them: negative sizes normalised (never mirrored), the
// source clipped to the image of width x height and the destination shrunk in proportion, so
// that no edge texel is smeared over the part beyond the image. False when nothing is left.
bool fitToImage(float width, float height, float& sx, float& sy, float& sw, float& sh, float& dx, float& dy,
                float& dw, float& dh)
{
    for (float value : {sx, sy, sw, sh, dx, dy, dw, dh}) {
        if (!std::isfinite(value))
            return false;
    }
    auto normalise = [](float& origin, float& size) {
        if (size < 0) {
            origin += size;
            size = -size;
        }
    };
    normalise(sx, sw);
    normalise(sy, sh);
    normalise(dx, dw);
    normalise(dy, dh);
    if (!(sw > 0 && sh > 0 && dw > 0 && dh > 0))
        return false;
    const float left = std::max(sx, 0.0f), top = std::max(sy, 0.0f);
    const float right = std::min(sx + sw, width), bottom = std::min(sy + sh, height);
    if (!(right > left && bottom > top))
        return false;
    const float scaleX = dw / sw, scaleY = dh / sh;
    dx += (left - sx) * scaleX;
    dy += (top - sy) * scaleY;
    dw = (right - left) * scaleX;
    dh = (bottom - top) * scaleY;
    sx = left;
    sy = top;
    sw = right - left;
    sh = bottom - top;
    return true;
}

// A texture of premultiplied RGBA pixels, top row first, that an ImageQuad then owns.
uint32_t uploadPixels(const uint8_t* pixels, int32_t width, int32_t height)
{
    const uint32_t texture = gl::genTextures();
    gl::bindTexture(GL_TEXTURE_2D, texture);
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// Tightly packed RGBA rows into the bound TEXTURE_2D at (x, y), the unpack alignment put back.
void writeTexels(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels)
{
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::texSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// Canvas text is one line: every ASCII whitespace character (tab, line feed, form feed,
// carriage return) is a space before it is shaped, for drawing and measuring alike. Byte for
// byte, so offsets into the text stay where they were.
std::string spacedText(const std::string& text)
{
    std::string spaced = text;
    for (char& c : spaced) {
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r')
            c = ' ';
    }
    return spaced;
}

} // namespace

CanvasContext2D* CanvasContext2D::create(bool isScreen)
{
    auto* context = new CanvasContext2D(isScreen);
    if (isScreen)
        NativeObject::addRef(context); // the screen canvas lives to the end of the process
    return context;
}

CanvasContext2D::CanvasContext2D(bool isScreen) : DrawingContext(false)
{
    if (isScreen) {
        isScreen_ = true;
        attachToGLContext(graphicsEnvironment().screen);
    }
}

CanvasContext2D::~CanvasContext2D()
{
    // Readers' draws keep this canvas alive, so it goes while a reader lets its recording go.
    for (CanvasContext2D* reader : readers_)
        std::erase(reader->sources_, this);
    readers_.clear();
    textRenderer_.reset();
    // A screen shown through a DrawingBuffer must not keep showing this canvas's texture.
    GLContext* screen = graphicsEnvironment().screen;
    if (screen && screen->owner == this && glContext_ != screen) {
        screen->owner = nullptr;
        screen->detachDrawingBuffer();
    }
    detachFromGLContext();
}

void CanvasContext2D::detachFromGLContext()
{
    if (glContext_ && (backingTexture_ || vectorCanvas_))
        glContext_->makeContextCurrent();
    vectorCanvas_.reset();
    if (backingTexture_)
        gl::deleteTextures(backingTexture_);
    backingTexture_ = 0;
    backingWidth_ = backingHeight_ = 0;
    if (glContext_ && glContext_->owner == this)
        glContext_->owner = nullptr;
    glContext_ = nullptr;
    if (sharedHolder_)
        NativeObject::unref(sharedHolder_);
    sharedHolder_ = nullptr;
    frameBegun_ = false;
    hasDrawing_ = false;
    dropSourceLinks();
}

int32_t CanvasContext2D::getMaxTextureSize()
{
    static int32_t size = 0;
    if (size > 0)
        return size;
    if (GLContext* screen = graphicsEnvironment().screen) {
        if (screen->maxTextureSize <= 0) {
            screen->makeContextCurrent();
            gl::getIntegerv(GL_MAX_TEXTURE_SIZE, &screen->maxTextureSize);
        }
        size = screen->maxTextureSize;
    }
    return size > 0 ? size : kFallbackTextureSize;
}

// ---------------------------------------------------------------------------------------------
// GL target

void CanvasContext2D::attachToGLContext(GLContextBase* screen)
{
    GLContextBase* context = screen;
    if (!context) {
        sharedHolder_ = getSharedOffscreenContext(graphicsEnvironment().screen);
        NativeObject::addRef(sharedHolder_);
        context = sharedHolder_->context();
    }
    if (!context || !context->valid())
        return;
    context->owner = this;
    glContext_ = context;
    context->makeContextCurrent();
    gl::bindFramebuffer(GL_FRAMEBUFFER, context->getDefaultFramebuffer());
    context->applyViewportAndScissor(false);
    gl::viewport(0, 0, int32_t(width_), int32_t(height_));
    viewport = {0, 0, int32_t(width_), int32_t(height_)};
    gl::enable(GL_BLEND);
    gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    initRenderer();
}

void CanvasContext2D::initRenderer()
{
    glContext_->makeContextCurrent();
    backingTexture_ = gl::genTextures();
    textRenderer();
    // Only the screen's own framebuffer keeps its top row up; a screen canvas shown through a
    // DrawingBuffer draws like any offscreen one.
    vectorCanvas_ = VectorCanvas::create(glContext_->isScreen(), glContext_->getDefaultFramebuffer(),
                                         glContext_->getStencilRenderbuffer());
    resizeTarget();
}

void CanvasContext2D::makeCanvasCurrent()
{
    if (!glContext_)
        attachToGLContext(nullptr);
    if (glContext_)
        glContext_->makeContextCurrent();
}

void CanvasContext2D::resizeTarget()
{
    glContext_->setViewportSize(int32_t(width_), int32_t(height_));
    if (drawsOnScreenFramebuffer()) {
        glContext_->makeContextCurrent();
        gl::viewport(0, 0, int32_t(width_), int32_t(height_));
        viewport = {0, 0, int32_t(width_), int32_t(height_)};
    }
    frameBegun_ = false;
}

VectorCanvas* CanvasContext2D::draw()
{
    if (frameBegun_ && hasDrawing_ && vectorCanvas_ && vectorCanvas_->partDue())
        flushPart();
    if (!frameBegun_) {
        makeCanvasCurrent();
        if (!vectorCanvas_ && glContext_)
            initRenderer();
        frameBegun_ = true;
        hasPendingMove_ = false;
        pendingMoveX_ = pendingMoveY_ = 0;
        if (vectorCanvas_) {
            vectorCanvas_->beginFrame(int32_t(width_), int32_t(height_));
            const VectorTransform& t = transform_;
            vectorCanvas_->setTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
        }
    }
    hasDrawing_ = true;
    // Null when the GL back end could not be made: the canvas then records nothing.
    return vectorCanvas_.get();
}

void CanvasContext2D::flushFrame(bool flip)
{
    if (!hasDrawing_ || !vectorCanvas_)
        return;
    glContext_->makeContextCurrent();
    vectorCanvas_->endFrame(flip);
    hasDrawing_ = false;
    dropSourceLinks();
}

void CanvasContext2D::flushPart()
{
    // The part goes where the end of the frame puts the rest.
    if (drawsOnScreenFramebuffer()) {
        glContext_->makeContextCurrent();
        prepareScreenTarget();
        screenPartlyFlushed_ = true;
    } else {
        if (!backingTexture_)
            return;
        // As before any change to the backing, canvases that recorded draws from this one put
        // them down first; through a cycle of draws, that may have put down this whole frame.
        if (!readers_.empty()) {
            settleReaders();
            if (!hasDrawing_ || !frameBegun_)
                return;
        }
        glContext_->makeContextCurrent();
        prepareBacking();
        // The frame goes on: its state, path and clips stay as they are.
        frameBegun_ = true;
    }
    vectorCanvas_->flushPart();
    // The rasterizer draws this part while the script records the next one.
    glFlush();
    ++partsFlushed_;
}

void CanvasContext2D::settleReaders()
{
    // Taken out first: a reader settling may come back here through a cycle of draws.
    std::vector<CanvasContext2D*> readers;
    readers.swap(readers_);
    for (CanvasContext2D* reader : readers) {
        std::erase(reader->sources_, this);
        reader->settleRecording();
    }
}

void CanvasContext2D::settleRecording()
{
    if (!hasDrawing_ || !glContext_)
        return;
    glContext_->makeContextCurrent();
    if (drawsOnScreenFramebuffer()) {
        flushOntoScreen();
        screenPartlyFlushed_ = true;
    } else {
        renderIntoBacking();
    }
}

void CanvasContext2D::dropSourceLinks()
{
    for (CanvasContext2D* source : sources_)
        std::erase(source->readers_, this);
    sources_.clear();
}

bool CanvasContext2D::renderIntoBacking()
{
    if (!glContext_ || !backingTexture_ || drawsOnScreenFramebuffer())
        return false;
    if (hasDrawing_ && !readers_.empty()) {
        settleReaders();
        glContext_->makeContextCurrent();
    }
    const bool sized = backingWidth_ == width_ && backingHeight_ == height_;
    if (!hasDrawing_) {
        if (!sized)
            return false;
        gl::bindFramebuffer(GL_FRAMEBUFFER, glContext_->getDefaultFramebuffer());
        gl::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backingTexture_, 0);
        return true;
    }
    prepareBacking();
    flushFrame(false);
    return true;
}

void CanvasContext2D::prepareBacking()
{
    const bool sized = backingWidth_ == width_ && backingHeight_ == height_;
    gl::bindFramebuffer(GL_FRAMEBUFFER, glContext_->getDefaultFramebuffer());
    resizeTarget();
    if (!sized) {
        // A new size starts transparent, as a resized canvas does.
        specifyLinearTexture(backingTexture_, int32_t(width_), int32_t(height_), nullptr);
        backingWidth_ = width_;
        backingHeight_ = height_;
    }
    gl::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backingTexture_, 0);
    gl::enable(GL_BLEND);
    gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::disable(GL_STENCIL_TEST);
    glContext_->resizeStencilBuffer(int32_t(width_), int32_t(height_));
    gl::viewport(0, 0, int32_t(width_), int32_t(height_));
    gl::clearColor(0, 0, 0, 0);
    gl::clear(sized ? GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

bool CanvasContext2D::backingCurrent() const
{
    return glContext_ && backingTexture_ && !hasDrawing_ && !drawsOnScreenFramebuffer() &&
           backingWidth_ == width_ && backingHeight_ == height_;
}

bool CanvasContext2D::drawsOnScreenFramebuffer() const { return glContext_ && glContext_->isScreen(); }

void CanvasContext2D::prepareScreenTarget()
{
    gl::bindFramebuffer(GL_FRAMEBUFFER, glContext_->getDefaultFramebuffer());
    glContext_->applyViewportAndScissor(true);
    gl::enable(GL_BLEND);
    gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::disable(GL_STENCIL_TEST);
    // What a read or a part mid-frame already put there stays: the frame is one picture. Every
    // flush leaves the stencil clear, and clearing it alone is a masked write of the whole
    // depth-stencil buffer on llvmpipe, paid again for each part.
    if (!screenPartlyFlushed_) {
        gl::clearColor(0, 0, 0, 0);
        gl::clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
}

void CanvasContext2D::flushOntoScreen()
{
    glContext_->makeContextCurrent();
    prepareScreenTarget();
    flushFrame(false);
    frameBegun_ = false;
    glContext_->drawn = true;
}

void CanvasContext2D::flushToScreen()
{
    if (!glContext_)
        return;
    if (drawsOnScreenFramebuffer()) {
        if (hasDrawing_)
            flushOntoScreen();
        screenPartlyFlushed_ = false;
        return;
    }
    GLContext* screen = graphicsEnvironment().screen;
    if (!isScreen_ || !hasDrawing_ || !screen)
        return;
    glContext_->makeContextCurrent();
    // The DrawingBuffer shows the backing texture, which keeps what earlier frames drew.
    if (renderIntoBacking())
        screen->drawn = true;
}

void CanvasContext2D::drawToDrawingBuffer()
{
    isScreen_ = true;
    GLContext* screen = graphicsEnvironment().screen;
    if (!screen || !screen->valid())
        return;
    if (!screen->owner) {
        if (glContext_ != screen) {
            detachFromGLContext();
            attachToGLContext(screen);
        } else {
            screen->owner = this;
        }
        return;
    }
    if (screen->owner == static_cast<DrawingContext*>(this))
        return;
    makeCanvasCurrent();
    if (!glContext_)
        return;
    screen->owner = this;
    if (glContext_ == screen)
        screen->detachDrawingBuffer();
    else
        screen->attachDrawingBuffer(backingTexture_, true);
}

// ---------------------------------------------------------------------------------------------
// Transform: kept here, and handed on only while a frame records (a new frame takes the matrix
// whole).

void CanvasContext2D::rotate(float angle)
{
    transform2d::premultiply(transform_, transform2d::rotation(angle));
    if (hasDrawing_ && vectorCanvas_)
        vectorCanvas_->rotate(angle);
}

void CanvasContext2D::scale(float x, float y)
{
    transform2d::premultiply(transform_, transform2d::scaling(x, y));
    if (hasDrawing_ && vectorCanvas_)
        vectorCanvas_->scale(x, y);
}

void CanvasContext2D::translate(float x, float y)
{
    transform2d::premultiply(transform_, transform2d::translation(x, y));
    if (hasDrawing_ && vectorCanvas_)
        vectorCanvas_->translate(x, y);
}

void CanvasContext2D::transform(float a, float b, float c, float d, float e, float f)
{
    transform2d::premultiply(transform_, {a, b, c, d, e, f});
    if (hasDrawing_ && vectorCanvas_)
        vectorCanvas_->transform(a, b, c, d, e, f);
}

void CanvasContext2D::setTransform(float a, float b, float c, float d, float e, float f)
{
    transform_ = {a, b, c, d, e, f};
    if (hasDrawing_ && vectorCanvas_)
        vectorCanvas_->setTransform(a, b, c, d, e, f);
}

void CanvasContext2D::save()
{
    saveStack_.push_back(transform_);
    if (hasDrawing_ && vectorCanvas_)
        vectorCanvas_->save();
}

void CanvasContext2D::restore()
{
    if (!saveStack_.empty()) {
        transform_ = saveStack_.back();
        saveStack_.pop_back();
    }
    if (hasDrawing_ && vectorCanvas_)
        vectorCanvas_->restore();
}

// ---------------------------------------------------------------------------------------------
// Styles, paths and shapes

void CanvasContext2D::setGlobalAlpha(float alpha)
{
    if (VectorCanvas* canvas = draw())
        canvas->setGlobalAlpha(alpha);
}

void CanvasContext2D::setFillStyle(uint32_t colour)
{
    fillColour_ = colour;
    if (VectorCanvas* canvas = draw())
        canvas->setFillColor(colour);
}

void CanvasContext2D::setFillGradient(int32_t type, const uint8_t* data, size_t byteLength)
{
    if (VectorCanvas* canvas = draw(); canvas && data)
        canvas->setFillGradient(type != 0, byteLength, data);
}

void CanvasContext2D::setLineWidth(float width)
{
    if (VectorCanvas* canvas = draw())
        canvas->setLineWidth(width);
}

void CanvasContext2D::setLineCap(int32_t cap)
{
    if (VectorCanvas* canvas = draw())
        canvas->setLineCap(cap == 1 || cap == 2 ? cap : 0);
}

void CanvasContext2D::setStrokeStyle(uint32_t colour)
{
    strokeColour_ = colour;
    if (VectorCanvas* canvas = draw())
        canvas->setStrokeColor(colour);
}

void CanvasContext2D::beginPath()
{
    if (VectorCanvas* canvas = draw())
        canvas->beginPath();
}

void CanvasContext2D::closePath()
{
    if (VectorCanvas* canvas = draw())
        canvas->closePath();
}

// Only the last moveTo before a segment counts; one followed by no segment is dropped.
void CanvasContext2D::moveTo(float x, float y)
{
    draw();
    pendingMoveX_ = x;
    pendingMoveY_ = y;
    hasPendingMove_ = true;
}

void CanvasContext2D::handOnPendingMove()
{
    if (!hasPendingMove_)
        return;
    hasPendingMove_ = false;
    if (vectorCanvas_)
        vectorCanvas_->moveTo(pendingMoveX_, pendingMoveY_);
}

void CanvasContext2D::lineTo(float x, float y)
{
    if (VectorCanvas* canvas = draw()) {
        handOnPendingMove();
        canvas->lineTo(x, y);
    }
}

void CanvasContext2D::quadraticCurveTo(float cpx, float cpy, float x, float y)
{
    if (VectorCanvas* canvas = draw()) {
        handOnPendingMove();
        canvas->quadraticCurveTo(cpx, cpy, x, y);
    }
}

void CanvasContext2D::bezierCurveTo(float cp1x, float cp1y, float cp2x, float cp2y, float x, float y)
{
    if (VectorCanvas* canvas = draw()) {
        handOnPendingMove();
        canvas->bezierCurveTo(cp1x, cp1y, cp2x, cp2y, x, y);
    }
}

void CanvasContext2D::arc(bool anticlockwise, float x, float y, float radius, float startAngle, float endAngle)
{
    if (VectorCanvas* canvas = draw()) {
        handOnPendingMove();
        canvas->arc(anticlockwise, x, y, radius, startAngle, endAngle);
    }
}

void CanvasContext2D::rect(float x, float y, float width, float height)
{
    if (VectorCanvas* canvas = draw())
        canvas->rect(x, y, width, height);
}

void CanvasContext2D::fill()
{
    if (VectorCanvas* canvas = draw())
        canvas->fill();
}

void CanvasContext2D::stroke()
{
    if (VectorCanvas* canvas = draw())
        canvas->stroke();
}

void CanvasContext2D::clip()
{
    if (VectorCanvas* canvas = draw())
        canvas->clip();
}

void CanvasContext2D::fillRect(float x, float y, float width, float height)
{
    if (VectorCanvas* canvas = draw())
        canvas->fillRect(x, y, width, height);
}

void CanvasContext2D::clearRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (width == 0 || height == 0)
        return;
    if (VectorCanvas* canvas = draw())
        canvas->clearRect(float(x), float(y), float(width), float(height));
}

// ---------------------------------------------------------------------------------------------
// Images

void CanvasContext2D::drawImage(Image* image, float dx, float dy)
{
    if (!image) {
        runtimeLog(LogLevel::Error, "nativeDrawImage: image is null");
        return;
    }
    if (image->width != 0 && image->height != 0)
        drawImage(image, dx, dy, float(image->width), float(image->height));
}

void CanvasContext2D::drawImage(Image* image, float dx, float dy, float dw, float dh)
{
    if (!image) {
        runtimeLog(LogLevel::Error, "nativeDrawImage: image is null");
        return;
    }
    if (dw == 0 || dh == 0 || image->width == 0 || image->height == 0)
        return;
    drawImage(image, 0, 0, float(image->width), float(image->height), dx, dy, dw, dh);
}

void CanvasContext2D::placeQuad(ImageQuad& quad, float dx, float dy, float dw, float dh) const
{
    const float corners[4][2] = {{dx, dy + dh}, {dx, dy}, {dx + dw, dy + dh}, {dx + dw, dy}};
    for (size_t i = 0; i < 4; ++i)
        transform2d::apply(transform_, corners[i][0], corners[i][1], quad.corners[i * 2], quad.corners[i * 2 + 1]);
}

bool CanvasContext2D::texelsOnPixels(float sx, float sy, float sw, float sh, float dx, float dy, float dw,
                                     float dh) const
{
    auto whole = [](float value) { return value == std::floor(value); };
    const VectorTransform& t = transform_;
    if (t[0] != 1 || t[1] != 0 || t[2] != 0 || t[3] != 1 || sw != dw || sh != dh)
        return false;
    if (!whole(t[4] + dx) || !whole(t[5] + dy) || !whole(sx) || !whole(sy) || !whole(sw) || !whole(sh))
        return false;
    // The screen canvas is drawn through the canvas-to-screen scale.
    if (drawsOnScreenFramebuffer()) {
        const ScreenMetrics& metrics = screenMetrics();
        return metrics.canvasToScreenScaleX() == 1 && metrics.canvasToScreenScaleY() == 1 &&
               whole(metrics.canvasScreenOffsetX()) && whole(metrics.canvasScreenOffsetY());
    }
    return true;
}

void CanvasContext2D::drawCanvas(CanvasContext2D* source, float dx, float dy)
{
    if (source)
        drawCanvas(source, dx, dy, float(source->width_), float(source->height_));
}

void CanvasContext2D::drawCanvas(CanvasContext2D* source, float dx, float dy, float dw, float dh)
{
    if (source && dw != 0 && dh != 0)
        drawCanvas(source, 0, 0, float(source->width_), float(source->height_), dx, dy, dw, dh);
}

void CanvasContext2D::drawCanvas(CanvasContext2D* source, float sx, float sy, float sw, float sh, float dx, float dy,
                                 float dw, float dh)
{
    if (!source || !fitToImage(float(source->width_), float(source->height_), sx, sy, sw, sh, dx, dy, dw, dh))
        return;
    if (source == this || source->drawsOnScreenFramebuffer()) {
        drawSnapshot(source, sx, sy, sw, sh, dx, dy, dw, dh);
        return;
    }
    // The source's pixels as they are now: its own recording goes into its backing texture
    // (which first puts down this canvas's earlier draws from it). A source with nothing
    // recorded since is read as it is, without switching contexts (a sprite sheet drawn
    // thousands of times a frame).
    if (!source->backingCurrent()) {
        source->makeCanvasCurrent();
        const bool hasPixels = source->renderIntoBacking();
        makeCanvasCurrent();
        if (!hasPixels)
            return;
    }
    VectorCanvas* canvas = draw();
    if (!canvas)
        return;
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
        sources_.push_back(source);
        source->readers_.push_back(this);
    }
    auto quad = std::make_unique<ImageQuad>();
    quad->setBorrowedTexture(source, source->backingTexture_);
    const float w = float(source->backingWidth_), h = float(source->backingHeight_);
    quad->u = sx / w;
    quad->v = sy / h;
    quad->uw = sw / w;
    quad->vh = sh / h;
    quad->texelsOnPixels = texelsOnPixels(sx, sy, sw, sh, dx, dy, dw, dh);
    placeQuad(*quad, dx, dy, dw, dh);
    canvas->drawImageCommand(std::move(quad));
}

void CanvasContext2D::drawSnapshot(CanvasContext2D* source, float sx, float sy, float sw, float sh, float dx,
                                   float dy, float dw, float dh)
{
    // A copy of the source region first: a canvas drawn onto itself reads what it held before
    // this draw, and the screen's framebuffer is no texture to sample.
    const int32_t x = int32_t(std::floor(sx)), y = int32_t(std::floor(sy));
    const int32_t w = int32_t(std::ceil(sx + sw)) - x, h = int32_t(std::ceil(sy + sh)) - y;
    std::vector<uint8_t> pixels;
    int32_t readWidth = 0, readHeight = 0;
    if (!source->readRegion(x, y, w, h, pixels, readWidth, readHeight))
        return;
    premultiply(pixels);
    makeCanvasCurrent();
    VectorCanvas* canvas = draw();
    if (!canvas)
        return;
    auto quad = std::make_unique<ImageQuad>();
    quad->rawTexture = int32_t(uploadPixels(pixels.data(), readWidth, readHeight));
    quad->u = (sx - float(x)) / float(w);
    quad->v = (sy - float(y)) / float(h);
    quad->uw = sw / float(w);
    quad->vh = sh / float(h);
    placeQuad(*quad, dx, dy, dw, dh);
    canvas->drawImageCommand(std::move(quad));
}

void CanvasContext2D::drawImage(Image* image, float sx, float sy, float sw, float sh, float dx, float dy, float dw,
                                float dh)
{
    VectorCanvas* canvas = draw();
    if (!image) {
        runtimeLog(LogLevel::Error, "nativeDrawImage: image is null");
        return;
    }
    if (!canvas || image->width <= 0 || image->height <= 0 ||
        !fitToImage(float(image->width), float(image->height), sx, sy, sw, sh, dx, dy, dw, dh))
        return;
    auto quad = std::make_unique<ImageQuad>();
    quad->setImage(image);
    const float w = float(image->width), h = float(image->height);
    quad->u = sx / w;
    quad->v = sy / h;
    quad->uw = sw / w;
    quad->vh = sh / h;
    quad->texelsOnPixels = texelsOnPixels(sx, sy, sw, sh, dx, dy, dw, dh);
    placeQuad(*quad, dx, dy, dw, dh);
    canvas->drawImageCommand(std::move(quad));
}

// ---------------------------------------------------------------------------------------------
// Text

void CanvasContext2D::setFontInfo(float size, bool bold, bool italic)
{
    fontSize_ = size;
    bold_ = bold;
    italic_ = italic;
}

TextRenderer& CanvasContext2D::textRenderer()
{
    if (!textRenderer_)
        textRenderer_ = std::make_unique<TextRenderer>(graphicsEnvironment().resolveFontFile);
    return *textRenderer_;
}

void CanvasContext2D::setFontPath(const std::string& text) { textRenderer().setFontPath(text); }

void CanvasContext2D::setTextBaseline(const std::string& text)
{
    static const char* const names[] = {"alphabetic", "top", "hanging", "middle", "ideographic", "bottom"};
    textBaseline_ = 3;
    for (int32_t code = 0; code < 6; ++code) {
        if (text == names[code])
            textBaseline_ = code;
    }
}

void CanvasContext2D::setTextAlign(const std::string& text)
{
    textAlign_ = text == "center" ? 1 : text == "right" ? 2 : 0;
}

void CanvasContext2D::drawText(const std::string& text, float x, float y, bool stroke)
{
    VectorCanvas* canvas = draw();
    if (!canvas)
        return;
    // A matrix or size that is not finite draws nothing (no face of an endless size is made).
    for (float value : transform_) {
        if (!std::isfinite(value))
            return;
    }
    if (!std::isfinite(fontSize_) || !(fontSize_ > 0))
        return;
    auto command = std::make_unique<TextCommand>();
    // Fill and stroke of one text share a face: both take the current line width.
    const float scale = std::max(1.0f, std::max(transform_[0], transform_[3]));
    const float strokeWidth = canvas->lineWidth();
    command->face = textRenderer().face(fontSize_ * scale, strokeWidth * scale, bold_, italic_);
    command->rgb = (stroke ? strokeColour_ : fillColour_) >> 8;
    command->x = x;
    command->y = y;
    command->text = spacedText(text);
    command->stroke = stroke;
    command->transform = transform_;
    command->align = textAlign_;
    command->baseline = textBaseline_;
    command->scale = scale;
    // A text seen for the first time is rasterized into a texture as it is recorded.
    makeCanvasCurrent();
    canvas->drawTextCommand(std::move(command));
}

void CanvasContext2D::fillText(const std::string& text, float x, float y) { drawText(text, x, y, false); }
void CanvasContext2D::strokeText(const std::string& text, float x, float y) { drawText(text, x, y, true); }

float CanvasContext2D::measureTextWidth(const std::string& text)
{
    return textRenderer().measureText(spacedText(text), bold_, italic_, fontSize_);
}

int64_t CanvasContext2D::cutTextWithWidth(const std::string& text, float width)
{
    return textRenderer().cutText(spacedText(text), bold_, italic_, width, fontSize_);
}

// ---------------------------------------------------------------------------------------------
// Size

uint32_t CanvasContext2D::clampedSize(int32_t requested, bool isWidth)
{
    const int32_t limit = getMaxTextureSize();
    // Negative sizes from scripts would become huge unsigned ones: they are refused as 1.
    if (requested < 1)
        return 1;
    if (requested > limit) {
        runtimeLog(LogLevel::Warning, "The size of textrue(%d,%d) exceeds the limitted size(%d) of this device.",
                   isWidth ? requested : int32_t(width_), isWidth ? int32_t(height_) : requested, limit);
        return uint32_t(limit);
    }
    return uint32_t(requested);
}

void CanvasContext2D::setCanvasWidth(int32_t width) { setCanvasSide(width, true); }

void CanvasContext2D::setCanvasHeight(int32_t height) { setCanvasSide(height, false); }

void CanvasContext2D::setCanvasSide(int32_t requested, bool isWidth)
{
    uint32_t& side = isWidth ? width_ : height_;
    if (requested >= 0 && uint32_t(requested) == side)
        return;
    side = clampedSize(requested, isWidth);
    // A resized canvas starts transparent: the backing texture gets new storage.
    backingWidth_ = backingHeight_ = 0;
    if (isScreen_ && glContext_)
        resizeTarget();
    else
        frameBegun_ = false;
}

// ---------------------------------------------------------------------------------------------
// Pixels

bool CanvasContext2D::readRegion(int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint8_t>& pixels,
                                 int32_t& readWidth, int32_t& readHeight)
{
    makeCanvasCurrent();
    if (!glContext_)
        return false;
    const int32_t limit = getMaxTextureSize();
    if (drawsOnScreenFramebuffer()) {
        // What was drawn so far in this frame is part of the picture.
        if (hasDrawing_) {
            flushOntoScreen();
            screenPartlyFlushed_ = true;
        }
        // Placed as the flush places the canvas: its viewport on the screen, top row up.
        const ScreenMetrics& metrics = screenMetrics();
        const float sx = metrics.canvasToScreenScaleX(), sy = metrics.canvasToScreenScaleY();
        readWidth = truncToInt32(sx * float(width));
        readHeight = truncToInt32(sy * float(height));
        const int32_t left = truncToInt32(sx * float(x) + metrics.canvasScreenOffsetX());
        const int32_t top = truncToInt32(metrics.canvasScreenOffsetY()) + truncToInt32(sy * float(height_));
        const int32_t bottom = top - truncToInt32(sy * float(int64_t(y) + height));
        if (readWidth <= 0 || readHeight <= 0 || readWidth > limit || readHeight > limit)
            return false;
        pixels.assign(rgbaBytes(readWidth, readHeight), 0);
        gl::bindFramebuffer(GL_FRAMEBUFFER, glContext_->getDefaultFramebuffer());
        glFlush();
        gl::pixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::readPixels(left, bottom, readWidth, readHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        flipPixelRows(pixels.data(), size_t(readWidth) * 4, readHeight);
    } else {
        readWidth = width;
        readHeight = height;
        if (width <= 0 || height <= 0 || width > limit || height > limit)
            return false;
        pixels.assign(rgbaBytes(width, height), 0);
        // A canvas that never drew at this size is transparent.
        if (renderIntoBacking()) {
            gl::pixelStorei(GL_PACK_ALIGNMENT, 1);
            gl::readPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
    }
    unpremultiply(pixels);
    return true;
}

bool CanvasContext2D::getImageData(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* destination,
                                   size_t length)
{
    const int32_t limit = getMaxTextureSize();
    const size_t needed = rgbaBytes(width, height);
    if (!destination || needed == 0 || width > limit || height > limit || length < needed)
        return false;
    std::vector<uint8_t> pixels;
    int32_t readWidth = 0, readHeight = 0;
    if (!readRegion(x, y, width, height, pixels, readWidth, readHeight))
        return false;
    if (readWidth == width && readHeight == height) {
        std::memcpy(destination, pixels.data(), needed);
        return true;
    }
    return resizePixels(pixels.data(), readWidth, readHeight, destination, width, height, 4);
}

bool CanvasContext2D::putImageData(const uint8_t* pixels, size_t length, int32_t width, int32_t height, int32_t dx,
                                   int32_t dy, int32_t dirtyX, int32_t dirtyY, int32_t dirtyWidth, int32_t dirtyHeight)
{
    const int32_t limit = getMaxTextureSize();
    const size_t needed = rgbaBytes(width, height);
    if (!pixels || needed == 0 || width > limit || height > limit || length < needed)
        return false;
    // The dirty rectangle as HTML takes it: negative sizes turned round, then cut to the image;
    // then the part of it that lands on the canvas. In 64 bits: the numbers are the script's.
    int64_t left = dirtyX, top = dirtyY, right = int64_t(dirtyX) + dirtyWidth, bottom = int64_t(dirtyY) + dirtyHeight;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    left = std::max<int64_t>({left, 0, -int64_t(dx)});
    top = std::max<int64_t>({top, 0, -int64_t(dy)});
    right = std::min<int64_t>({right, width, int64_t(width_) - dx});
    bottom = std::min<int64_t>({bottom, height, int64_t(height_) - dy});
    if (right <= left || bottom <= top)
        return true;
    const auto w = int32_t(right - left), h = int32_t(bottom - top);
    std::vector<uint8_t> region(rgbaBytes(w, h));
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(region.data() + size_t(row) * size_t(w) * 4,
                    pixels + (size_t(top + row) * size_t(width) + size_t(left)) * 4, size_t(w) * 4);
    premultiply(region);
    return writePixels(region, int32_t(dx + left), int32_t(dy + top), w, h);
}

bool CanvasContext2D::writePixels(std::vector<uint8_t>& region, int32_t x, int32_t y, int32_t w, int32_t h)
{
    makeCanvasCurrent();
    if (!glContext_)
        return false;
    // The pixels replace what is there, as they are: written into the colour storage, never
    // drawn, so neither the alpha, the matrix, the clip nor blending touch them. What was
    // drawn before lies under them; draws after go over them.
    if (!drawsOnScreenFramebuffer()) {
        if (!readers_.empty())
            settleReaders();
        glContext_->makeContextCurrent();
        if (!renderIntoBacking()) {
            if (!backingTexture_)
                return false;
            prepareBacking();
        }
        TextureBindingScope keepBinding(glContext_->stateCache());
        gl::bindTexture(GL_TEXTURE_2D, backingTexture_);
        // The backing keeps the canvas's top row first.
        writeTexels(x, y, w, h, region.data());
        return true;
    }
    glContext_->makeContextCurrent();
    if (hasDrawing_)
        flushOntoScreen();
    else
        prepareScreenTarget();
    // The frame goes on over these pixels: a later flush of it must not clear them.
    screenPartlyFlushed_ = true;
    glContext_->drawn = true;
    GLint type = 0, texture = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &texture);
    auto* screen = dynamic_cast<GLContext*>(glContext_);
    if (type != GL_TEXTURE || texture == 0 || !screen)
        return false;
    // Placed as the flush places the canvas (readRegion reads it back so): scaled onto the
    // screen's pixels, bottom row first there.
    const ScreenMetrics& metrics = screenMetrics();
    const float sx = metrics.canvasToScreenScaleX(), sy = metrics.canvasToScreenScaleY();
    const int32_t screenWidth = truncToInt32(sx * float(w)), screenHeight = truncToInt32(sy * float(h));
    const int32_t screenLeft = truncToInt32(sx * float(x) + metrics.canvasScreenOffsetX());
    const int32_t screenTop = truncToInt32(metrics.canvasScreenOffsetY()) + truncToInt32(sy * float(height_));
    const int32_t screenBottom = screenTop - truncToInt32(sy * float(int64_t(y) + h));
    if (screenWidth <= 0 || screenHeight <= 0)
        return true;
    std::vector<uint8_t> scaled;
    if (screenWidth != w || screenHeight != h) {
        scaled.resize(rgbaBytes(screenWidth, screenHeight));
        if (!resizePixels(region.data(), w, h, scaled.data(), screenWidth, screenHeight, 4))
            return false;
        region.swap(scaled);
    }
    flipPixelRows(region.data(), size_t(screenWidth) * 4, screenHeight);
    // Only the part on the screen's storage.
    const int32_t left = std::max(screenLeft, 0), bottom = std::max(screenBottom, 0);
    const int32_t right = std::min(screenLeft + screenWidth, screen->drawableWidth());
    const int32_t top = std::min(screenBottom + screenHeight, screen->drawableHeight());
    if (right <= left || top <= bottom)
        return true;
    const size_t visibleRow = size_t(right - left) * 4;
    std::vector<uint8_t> visible(rgbaBytes(right - left, top - bottom));
    for (int32_t row = 0; row < top - bottom; ++row) {
        const size_t from = size_t(bottom - screenBottom + row) * size_t(screenWidth) + size_t(left - screenLeft);
        std::memcpy(visible.data() + size_t(row) * visibleRow, region.data() + from * 4, visibleRow);
    }
    TextureBindingScope keepBinding(glContext_->stateCache());
    gl::bindTexture(GL_TEXTURE_2D, uint32_t(texture));
    writeTexels(left, bottom, right - left, top - bottom, visible.data());
    return true;
}

std::string CanvasContext2D::toDataURL()
{
    std::vector<uint8_t> pixels;
    int32_t readWidth = 0, readHeight = 0;
    if (!readRegion(0, 0, int32_t(width_), int32_t(height_), pixels, readWidth, readHeight))
        return encodePngDataUrl(nullptr, 0, 0, false, 0, 0);
    return encodePngDataUrl(pixels.data(), readWidth, readHeight, false, int32_t(width_), int32_t(height_));
}

std::string CanvasContext2D::toTempFilePathSync(int32_t x, int32_t y, int32_t width, int32_t height,
                                                int32_t destWidth, int32_t destHeight, bool jpeg, double quality)
{
    std::vector<uint8_t> pixels;
    int32_t readWidth = 0, readHeight = 0;
    if (!readRegion(x, y, width, height, pixels, readWidth, readHeight))
        return {};
    std::string filePath, scriptPath;
    makeTempImagePath(jpeg ? ".jpg" : ".png", &filePath, &scriptPath);
    if (!encodeImageFile(filePath, pixels.data(), readWidth, readHeight, false, destWidth, destHeight, 4, quality,
                         jpeg))
        return {};
    return scriptPath;
}

void CanvasContext2D::copyTexImage2DToCurrentTexture(uint32_t target, uint32_t level, uint32_t,
                                                     DrawingContext* destination)
{
    copyIntoBoundTexture(target, level, 0, 0, true, destination);
}

void CanvasContext2D::copyTexSubImage2DToCurrentTexture(uint32_t target, uint32_t level, int32_t xoffset,
                                                        int32_t yoffset, DrawingContext* destination)
{
    copyIntoBoundTexture(target, level, xoffset, yoffset, false, destination);
}

void CanvasContext2D::copyIntoBoundTexture(uint32_t target, uint32_t level, int32_t xoffset, int32_t yoffset,
                                           bool whole, DrawingContext* destination)
{
    GLContext* screen = graphicsEnvironment().screen;
    if (!screen || !screen->valid())
        return;
    const int32_t w = int32_t(width_), h = int32_t(height_);
    std::vector<uint8_t> pixels;
    int32_t readWidth = 0, readHeight = 0;
    if (!readRegion(0, 0, w, h, pixels, readWidth, readHeight))
        return;
    if (readWidth != w || readHeight != h) {
        std::vector<uint8_t> scaled(rgbaBytes(w, h));
        if (!resizePixels(pixels.data(), readWidth, readHeight, scaled.data(), w, h, 4))
            return;
        pixels.swap(scaled);
    }
    // The texture is the one bound in the context whose upload took the canvas, with that
    // context's unpack settings.
    if (destination) {
        if (!destination->makeDrawingCurrent())
            return;
    } else {
        screen->makeContextCurrent();
    }
    const GLStateCache& cache = *currentStateCache();
    if (cache.texture == 0)
        return;
    // WebGL's texture rows run as the script's flip setting says; the canvas's top row first.
    if (cache.flipY)
        flipPixelRows(pixels.data(), size_t(w) * 4, h);
    const int32_t alignment = cache.unpackAlignment;
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (whole)
        gl::texImage2D(target, int32_t(level), GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    else
        gl::texSubImage2D(target, int32_t(level), xoffset, yoffset, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

} // namespace tolvan
