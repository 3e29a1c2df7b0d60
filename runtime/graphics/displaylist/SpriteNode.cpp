#include "runtime/graphics/displaylist/SpriteNode.h"

namespace tolvan {

SpriteNode::SpriteNode()
    : ContainerNode(NodeKind::Sprite)
    , graphics(std::make_unique<GraphicsNode>(this))
{
}

void SpriteNode::measureContentBounds(DisplayRect& out) { graphics->measureContentBounds(out); }

} // namespace tolvan
