#include "runtime/graphics/nativerender/NrNode.h"

#include "runtime/graphics/displaylist/DisplayNode.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/graphics/nativerender/NativeRenderBindings.h"

namespace tolvan {

NrNode* NrNode::create(int32_t type)
{
    auto* object = new NrNode(type);
    // An unknown type is logged by the factory and leaves the object without a node.
    if (DisplayList* live = list()) {
        if (DisplayNode* node = live->createNode(type, object))
            object->adopt(node->id);
    }
    return object;
}

void NrNode::ensureJsObject(JSContextRef context) { createJsObject(context, nrNodeScriptClass(), this); }

} // namespace tolvan
