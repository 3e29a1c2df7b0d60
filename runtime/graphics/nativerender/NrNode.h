#pragma once
// The script class NrNode ("NativeNode" in messages): constructed with a node type number, it
// makes that node in the display list (0 container, 1 bitmap, 7 text, 8 graphics, 9 sprite,
// 10 particles, 11 bitmap quads, 12 mesh, 13 the stage, which becomes the root).

#include "runtime/graphics/nativerender/DisplayObjectHandle.h"

namespace tolvan {

class NrNode : public DisplayObjectHandle {
public:
    static NrNode* create(int32_t type);
    void ensureJsObject(JSContextRef context) override;

    int32_t type() const { return type_; }

private:
    explicit NrNode(int32_t type) : DisplayObjectHandle(DisplayList::ObjectKind::Node), type_(type) {}

    const int32_t type_;
};

} // namespace tolvan
