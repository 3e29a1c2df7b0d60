#include "runtime/graphics/glbatch/BatchTarget.h"

#include "runtime/graphics/glbatch/GLBatch.h"

namespace tolvan {

BatchTarget::BatchTarget(GLBatch* owner, WebGLRenderingContext* webgl, CanvasContext2D* canvas)
    : owner(owner), webgl(webgl), canvas(canvas)
{
    NativeObject::addRef(owner);
}

BatchTarget::~BatchTarget()
{
    owner->forgetTarget(this);
    NativeObject::unref(owner);
}

} // namespace tolvan
