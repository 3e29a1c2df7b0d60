#pragma once
// A container that owns a graphics node: graphics commands sent to the sprite draw there.

#include <memory>

#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"

namespace tolvan {

class SpriteNode : public ContainerNode {
public:
    SpriteNode();

    void measureContentBounds(DisplayRect& out) override;

    std::unique_ptr<GraphicsNode> graphics;
};

} // namespace tolvan
