/*
 * Pairs a new script handle with a render buffer record that names it as owner; when no display
 * list is live, the handle is returned with nativeId 0.
 */
#include "runtime/graphics/nativerender/NativeRenderBuffer.h"

#include "runtime/graphics/displaylist/RenderBufferRecord.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/graphics/nativerender/NativeRenderBindings.h"

namespace tolvan {

NativeRenderBuffer* NativeRenderBuffer::create()
{
    auto* object = new NativeRenderBuffer;
    object->make(&DisplayList::createRenderBuffer);
    return object;
}

void NativeRenderBuffer::ensureJsObject(JSContextRef context) { createJsObject(context, nativeRenderBufferScriptClass(), this); }

} // namespace tolvan
