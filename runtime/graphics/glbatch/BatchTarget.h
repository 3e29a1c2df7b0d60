#pragma once
// The registration of one WebGL or 2D context with a GLBatch under a target id. The context
// owns it and destroys it when the context goes: the id is freed then, and the batch stops
// drawing into it. It holds its GLBatch with one reference and its context with none.

#include "runtime/graphics/gl/DrawingContext.h"

#include <cstdint>

namespace tolvan {

class CanvasContext2D;
class GLBatch;
class WebGLRenderingContext;

class BatchTarget : public DrawingContext::Registration {
public:
    // Exactly one of the two contexts is set.
    BatchTarget(GLBatch* owner, WebGLRenderingContext* webgl, CanvasContext2D* canvas);
    ~BatchTarget() override;
    BatchTarget(const BatchTarget&) = delete;
    BatchTarget& operator=(const BatchTarget&) = delete;

    GLBatch* const owner;
    int32_t id = -1;
    WebGLRenderingContext* const webgl;
    CanvasContext2D* const canvas;
};

} // namespace tolvan
