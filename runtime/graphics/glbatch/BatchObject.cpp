#include "runtime/graphics/glbatch/BatchObject.h"

#include "runtime/graphics/glbatch/GLBatch.h"
#include "runtime/graphics/webgl/WebGLObject.h"

namespace tolvan {

BatchObject::BatchObject(GLBatch* owner) : owner(owner) { NativeObject::addRef(owner); }

BatchObject::~BatchObject()
{
    // Releasing the object deletes its GL name when nothing else holds it.
    NativeObject::unref(object);
    if (id != -1)
        owner->removeObject(uint32_t(id));
    NativeObject::unref(owner);
}

void BatchObject::setObject(WebGLObject* made, Kind madeKind)
{
    WebGLObject* old = object;
    object = made;
    kind = madeKind;
    NativeObject::unref(old);
}

} // namespace tolvan
