#include "runtime/graphics/glbatch/BatchObject.h"

#include "runtime/graphics/glbatch/GLBatch.h"
#include "runtime/graphics/webgl/WebGLObject.h"

namespace tolvan {

BatchObject::BatchObject(GLBatch* owner) : owner(owner) { NativeObject::addRef(owner); }

BatchObject::~BatchObject()
{
    // Releasing the object deletes its GL name when nothing else holds it.
    owner->forgetHolder(object, this);
    NativeObject::unref(object);
    if (id != -1)
        owner->removeObject(uint32_t(id));
    NativeObject::unref(owner);
}

void BatchObject::setObject(WebGLObject* made, Kind madeKind)
{
    WebGLObject* old = object;
    owner->forgetHolder(old, this);
    object = made;
    kind = madeKind;
    owner->noteHolder(made, this);
    NativeObject::unref(old);
}

} // namespace tolvan
