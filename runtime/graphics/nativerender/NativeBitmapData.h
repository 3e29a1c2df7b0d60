#pragma once
// The script class NativeBitmapData: a bitmap data: the texture source that bitmap, mesh and particle nodes draw from.

#include "runtime/graphics/nativerender/DisplayObjectHandle.h"

namespace tolvan {

class NativeBitmapData : public DisplayObjectHandle {
public:
    static NativeBitmapData* create();
    void ensureJsObject(JSContextRef context) override;

private:
    NativeBitmapData() : DisplayObjectHandle(DisplayList::ObjectKind::BitmapData) {}
};

} // namespace tolvan
