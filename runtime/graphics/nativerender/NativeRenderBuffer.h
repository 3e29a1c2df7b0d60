#pragma once
// The script class NativeRenderBuffer: an offscreen render target, usable as a bitmap data's source.

#include "runtime/graphics/nativerender/DisplayObjectHandle.h"

namespace tolvan {

class NativeRenderBuffer : public DisplayObjectHandle {
public:
    static NativeRenderBuffer* create();
    void ensureJsObject(JSContextRef context) override;

private:
    NativeRenderBuffer() : DisplayObjectHandle(DisplayList::ObjectKind::RenderBuffer) {}
};

} // namespace tolvan
