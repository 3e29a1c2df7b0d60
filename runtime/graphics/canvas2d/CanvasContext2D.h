#pragma once
// The native side of a script canvas's "2d" context. It keeps what the vector renderer does
// not (the matrix and its save stack, the last solid colours, the font, text placement, a
// moveTo not yet handed on) and records every drawing operation into a vector canvas between
// a frame's begin and its flush. Nothing reaches GL until a flush: at presentation (screen),
// at a read-back (offscreen), or into a texture the caller names. Main thread only.

#include "runtime/core/NativeObject.h"
#include "runtime/graphics/gl/DrawingContext.h"
#include "runtime/graphics/vector/VectorTransform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class GLContextBase;
class Image;
struct ImageQuad;
class SharedGLContextHolder;
class TextRenderer;
class VectorCanvas;

class CanvasContext2D : public NativeObject, public DrawingContext {
public:
    // Reference count 1. A screen canvas takes one more reference, never released, and
    // attaches to the screen context at once.
    static CanvasContext2D* create(bool isScreen);
    ~CanvasContext2D() override;
    // Wraps it as a CanvasRenderingContext2D (defined with the bindings).
    void ensureJsObject(JSContextRef context) override;

    // Transform
    void rotate(float angle);
    void scale(float x, float y);
    void translate(float x, float y);
    void transform(float a, float b, float c, float d, float e, float f);
    void setTransform(float a, float b, float c, float d, float e, float f);
    void save();
    void restore();

    // Styles
    void setGlobalAlpha(float alpha);
    void setFillStyle(uint32_t colour);
    // Linear (type 0) or radial gradient data: 32-bit words, see VectorCanvas::setFillGradient.
    void setFillGradient(int32_t type, const uint8_t* data, size_t byteLength);
    // Fractional widths count: a 0.5 or 1.5 pixel line is drawn at that width.
    void setLineWidth(float width);
    void setLineCap(int32_t cap);
    void setStrokeStyle(uint32_t colour);

    // Paths and shapes
    void beginPath();
    void closePath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void quadraticCurveTo(float cpx, float cpy, float x, float y);
    void bezierCurveTo(float cp1x, float cp1y, float cp2x, float cp2y, float x, float y);
    void arc(bool anticlockwise, float x, float y, float radius, float startAngle, float endAngle);
    void rect(float x, float y, float width, float height);
    void fill();
    void stroke();
    void clip();
    void fillRect(float x, float y, float width, float height);
    void clearRect(int32_t x, int32_t y, int32_t width, int32_t height);

    // Images
    void drawImage(Image* image, float dx, float dy);
    void drawImage(Image* image, float dx, float dy, float dw, float dh);
    void drawImage(Image* image, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh);
    // Another canvas as the image: what it drew so far, its size as the image size. A canvas
    // drawn onto itself and the screen canvas are copied first; one with no pixels yet draws
    // nothing.
    void drawCanvas(CanvasContext2D* source, float dx, float dy);
    void drawCanvas(CanvasContext2D* source, float dx, float dy, float dw, float dh);
    void drawCanvas(CanvasContext2D* source, float sx, float sy, float sw, float sh, float dx, float dy, float dw,
                    float dh);

    // Text
    void setFontInfo(float size, bool bold, bool italic);
    void setFontPath(const std::string& text);
    void setTextBaseline(const std::string& text);
    void setTextAlign(const std::string& text);
    void fillText(const std::string& text, float x, float y);
    void strokeText(const std::string& text, float x, float y);
    float measureTextWidth(const std::string& text);
    int64_t cutTextWithWidth(const std::string& text, float width);

    // Target and size. drawToDrawingBuffer makes this canvas the one the screen shows: on the
    // screen's own framebuffer when the screen has no owner yet, else through a DrawingBuffer
    // of its backing texture; either way it becomes the screen's owner.
    void drawToDrawingBuffer();
    void setCanvasWidth(int32_t width);
    void setCanvasHeight(int32_t height);
    // The screen context's present step, once per frame while this canvas owns the screen:
    // what was recorded since the last frame reaches the screen, which counts as drawn.
    void flushToScreen() override;
    // Parts of frames drawn before their end, so far: a large recording is drawn as it grows.
    int32_t partsFlushed() const { return partsFlushed_; }

    // Pixels. The destination must hold width x height x 4 bytes; a shorter one, or a
    // rectangle that is empty or beyond the texture limit, is refused (false) before any copy.
    bool getImageData(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* destination, size_t length);
    bool putImageData(const uint8_t* pixels, size_t length, int32_t width, int32_t height, int32_t dx, int32_t dy,
                      int32_t dirtyX, int32_t dirtyY, int32_t dirtyWidth, int32_t dirtyHeight);
    // The canvas as a PNG data URL at its own size ("data:," when it cannot be read).
    std::string toDataURL();
    // The rectangle written as a PNG or JPEG temporary file of destWidth x destHeight; the
    // script path of the file (empty when nothing could be written).
    std::string toTempFilePathSync(int32_t x, int32_t y, int32_t width, int32_t height, int32_t destWidth,
                                   int32_t destHeight, bool jpeg, double quality);
    // Into the texture the screen context bound last: the canvas's pixels as its whole level
    // (RGBA, the canvas size), or at (xoffset, yoffset) of its existing storage. Rows follow
    // the WebGL flip setting. The format argument is not used.
    // Into the texture `destination` (a WebGL context) has bound, or without one the screen's.
    void copyTexImage2DToCurrentTexture(uint32_t target, uint32_t level, uint32_t internalformat,
                                        DrawingContext* destination = nullptr);
    void copyTexSubImage2DToCurrentTexture(uint32_t target, uint32_t level, int32_t xoffset, int32_t yoffset,
                                           DrawingContext* destination = nullptr);

    // The largest texture side of the screen context, read once per process.
    static int32_t getMaxTextureSize();

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    const VectorTransform& currentTransform() const { return transform_; }
    int32_t textBaseline() const { return textBaseline_; }
    int32_t textAlign() const { return textAlign_; }
    uint32_t fillColour() const { return fillColour_; }
    bool isScreen() const { return isScreen_; }

private:
    explicit CanvasContext2D(bool isScreen);

    void attachToGLContext(GLContextBase* screen);
    void initRenderer();
    void makeCanvasCurrent();
    void resizeTarget();
    // Opens the frame when needed and marks drawing; answers the vector canvas, null when it
    // could not be made.
    VectorCanvas* draw();
    void handOnPendingMove();
    void flushFrame(bool flip);
    // What is recorded so far drawn now where the end of the frame draws the rest (the screen
    // framebuffer or the backing texture); the frame goes on recording.
    void flushPart();
    // Offscreen: what was recorded is drawn over the backing texture, which keeps the canvas's
    // pixels; it stays attached to the framebuffer. False when the canvas has no pixels yet.
    bool renderIntoBacking();
    // Binds the backing texture (new storage after a resize) and clears the stencil, ready to draw.
    void prepareBacking();
    // Whether the backing texture holds every drawing, at the canvas's size.
    bool backingCurrent() const;
    // Before this canvas's backing changes, every canvas that recorded a draw from it puts its
    // recording down, so that each draw shows the pixels of its own moment.
    void settleReaders();
    // Puts what was recorded so far where the canvas keeps it: the backing texture or the screen.
    void settleRecording();
    // Forgets the draws from other canvases once the recording holding them is gone.
    void dropSourceLinks();
    void copyIntoBoundTexture(uint32_t target, uint32_t level, int32_t xoffset, int32_t yoffset, bool whole,
                              DrawingContext* destination);
    // Whether the canvas draws on the screen's own framebuffer.
    bool drawsOnScreenFramebuffer() const;
    // The recording onto the screen framebuffer now; the first flush of a frame clears it.
    void flushOntoScreen();
    // Binds the screen framebuffer and clears it, its colour only at the frame's first flush.
    void prepareScreenTarget();
    // Canvas pixels of a rectangle, top row first, straight alpha: read at the screen's
    // pixel size for a canvas on the screen framebuffer, so `readWidth` x `readHeight` may
    // differ from the rectangle. False when nothing could be read.
    bool readRegion(int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint8_t>& pixels,
                    int32_t& readWidth, int32_t& readHeight);
    // Premultiplied RGBA rows, top row first, written over the canvas rectangle (x, y, w, h),
    // which lies inside the canvas. False when the canvas has no storage to write into.
    bool writePixels(std::vector<uint8_t>& region, int32_t x, int32_t y, int32_t w, int32_t h);
    void detachFromGLContext();
    // The source region copied into a texture of its own and drawn from there.
    void drawSnapshot(CanvasContext2D* source, float sx, float sy, float sw, float sh, float dx, float dy, float dw,
                      float dh);
    // The corners of (dx, dy, dw, dh) through the matrix, in ImageQuad order.
    void placeQuad(ImageQuad& quad, float dx, float dy, float dw, float dh) const;
    // Whether the source rectangle lands on whole target pixels one texel to one pixel.
    bool texelsOnPixels(float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh) const;
    uint32_t clampedSize(int32_t requested, bool isWidth);
    void setCanvasSide(int32_t requested, bool isWidth);
    void drawText(const std::string& text, float x, float y, bool stroke);
    // Made on first use: the font state outlives GL attachment.
    TextRenderer& textRenderer();

    VectorTransform transform_ = transform2d::identity();
    std::vector<VectorTransform> saveStack_;
    SharedGLContextHolder* sharedHolder_ = nullptr;
    GLContextBase* glContext_ = nullptr;
    std::unique_ptr<TextRenderer> textRenderer_;
    std::unique_ptr<VectorCanvas> vectorCanvas_;
    uint32_t backingTexture_ = 0;
    uint32_t backingWidth_ = 0, backingHeight_ = 0; // storage of the backing texture
    int32_t textBaseline_ = 0;
    int32_t textAlign_ = 0;
    bool frameBegun_ = false;
    float pendingMoveX_ = 0, pendingMoveY_ = 0;
    bool hasPendingMove_ = false;
    bool hasDrawing_ = false;
    bool isScreen_ = false;
    // Part of this frame's recording already reached the screen (a read mid-frame).
    bool screenPartlyFlushed_ = false;
    int32_t partsFlushed_ = 0;
    uint32_t width_ = 1, height_ = 1;
    uint32_t fillColour_ = 0;
    uint32_t strokeColour_ = 0;
    float fontSize_ = 10;
    bool bold_ = false, italic_ = false;
    // Canvases holding unflushed draws from this one, and those this one holds draws from.
    std::vector<CanvasContext2D*> readers_;
    std::vector<CanvasContext2D*> sources_;
};

} // namespace tolvan
