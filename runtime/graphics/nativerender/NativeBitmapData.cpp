/*
 * Creates the script handle first, then its record in the live display list; without a list the
 * handle still exists, with nativeId 0.
 */
#include "runtime/graphics/nativerender/NativeBitmapData.h"

#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/graphics/nativerender/NativeRenderBindings.h"

namespace tolvan {

NativeBitmapData* NativeBitmapData::create()
{
    auto* object = new NativeBitmapData;
    object->make(&DisplayList::createBitmapData);
    return object;
}

void NativeBitmapData::ensureJsObject(JSContextRef context) { createJsObject(context, nativeBitmapDataScriptClass(), this); }

} // namespace tolvan
