#pragma once
// What the vector renderer asks of the GPU: textures, the frame's view, and recorded fills,
// strokes, clips, text and image commands that are drawn at the flush. One back end per
// vector context, made before it and destroyed with it.

#include "runtime/graphics/vector/PathCache.h"
#include "runtime/graphics/vector/VectorPaint.h"

#include <cstdint>
#include <memory>

namespace tolvan {

struct ImageQuad;
struct TextCommand;

enum VectorTextureType : int32_t { TextureAlpha = 1, TextureRgba = 2 };
enum VectorImageFlags : int32_t {
    ImageGenerateMipmaps = 1,
    ImageRepeatX = 2,
    ImageRepeatY = 4,
    ImageFlipY = 8,
    ImagePremultiplied = 16,
    ImageNearest = 32,
    ImageNoDelete = 1 << 16,
};

class VectorBackend {
public:
    virtual ~VectorBackend() = default;

    // Whether fills and strokes get anti-aliased fringes.
    virtual bool edgeAntiAlias() const = 0;

    // An id from 1, or 0 when the texture could not be made. `data` may be null.
    virtual int32_t createTexture(int32_t type, int32_t width, int32_t height, int32_t flags, const uint8_t* data) = 0;
    virtual bool deleteTexture(int32_t id) = 0;
    virtual bool updateTexture(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* data) = 0;
    virtual bool textureSize(int32_t id, int32_t& width, int32_t& height) const = 0;

    virtual void viewport(float width, float height, float devicePixelRatio) = 0;
    // Drops what was recorded since the last flush.
    virtual void cancel() = 0;
    virtual void flush(bool flipY) = 0;
    // Whether enough is recorded that a flush now, before the frame ends, lets the GPU draw it
    // while the rest of the frame is recorded; the recording then goes on after the flush. False
    // for a back end that gains nothing by it, and while something recorded since the last flush
    // must be drawn together with what follows it.
    virtual bool partDue() const { return false; }

    virtual void fill(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor,
                      float fringe, const float* bounds, const VectorPath* paths, int32_t count) = 0;
    virtual void stroke(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor,
                        float fringe, float strokeWidth, const VectorPath* paths, int32_t count) = 0;
    // A filled circle of a solid paint at (cx, cy) with radius r, in target pixels, its edge
    // anti-aliased over one pixel, drawn without a path. False when the back end cannot: the
    // caller then fills the circle's path.
    virtual bool fillCircle(const VectorPaint& /*paint*/, const CompositeOperation& /*op*/,
                            const VectorScissor& /*scissor*/, float /*cx*/, float /*cy*/, float /*r*/)
    {
        return false;
    }
    virtual void clip(const CompositeOperation& op, const VectorPath* paths, int32_t count) = 0;
    virtual void clipPop() = 0;
    // The back end owns the commands from here on: it draws them at the flush and then
    // destroys them.
    virtual void text(std::unique_ptr<TextCommand> command, const VectorPaint& paint, const VectorScissor& scissor) = 0;
    virtual void image(std::unique_ptr<ImageQuad> command, const VectorPaint& paint, const VectorScissor& scissor) = 0;
    virtual void triangles(const VectorPaint& paint, const CompositeOperation& op, const VectorScissor& scissor,
                           const VectorVertex* vertices, int32_t count) = 0;
};

} // namespace tolvan
