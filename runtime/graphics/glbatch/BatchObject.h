#pragma once
// A handle that stands for one WebGL object inside the GL batch stream: the script holds it
// (and names it by its id) before the object exists, and a create command of the stream gives
// it its object and kind, once. It holds its object and its GLBatch with one reference each.

#include "runtime/core/NativeObject.h"

#include <cstdint>

namespace tolvan {

class GLBatch;
class WebGLObject;

class BatchObject : public NativeObject {
public:
    enum Kind : int32_t { Buffer = 0, Framebuffer = 1, Program = 2, Renderbuffer = 3, Shader = 4, Texture = 5, None = 6 };

    // Takes a reference on the owner; the id is -1 until the owner's table has it.
    explicit BatchObject(GLBatch* owner);
    ~BatchObject() override;
    void ensureJsObject(JSContextRef context) override;

    // Takes over the creation reference of `object` (which may be null) and sets the kind.
    void setObject(WebGLObject* object, Kind kind);
    // The object when it is of `kind`, else null.
    template <typename T>
    T* objectAs(Kind wanted) const
    {
        return kind == wanted ? static_cast<T*>(object) : nullptr;
    }

    int32_t kind = None;
    WebGLObject* object = nullptr;
    GLBatch* const owner;
    int32_t id = -1;
};

} // namespace tolvan
