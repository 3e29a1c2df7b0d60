#include "runtime/graphics/nativerender/NativeRenderBindings.h"

#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/graphics/nativerender/NativeBitmapData.h"
#include "runtime/graphics/nativerender/NativeFilter.h"
#include "runtime/graphics/nativerender/NativeRenderBuffer.h"
#include "runtime/graphics/nativerender/NrNode.h"

namespace tolvan {
namespace {

using N = ScriptBinding<NrNode, "NativeNode">;
using D = ScriptBinding<NativeBitmapData, "NativeBitmapData">;
using F = ScriptBinding<NativeFilter, "NativeFilter">;
using R = ScriptBinding<NativeRenderBuffer, "NativeRenderBuffer">;

// Scripts read an object's id for every command that names it, thousands of times a frame:
// a constant is read as plain data. The id is the one the object got when it was made, until
// the object goes (the script released it, or the renderer stopped): from then on it is 0.
const NativeConstantEntry nodeConstants[] = {N::constant<"nativeId", &NrNode::nativeId>()};
const NativeConstantEntry bitmapDataConstants[] = {D::constant<"nativeId", &NativeBitmapData::nativeId>()};
const NativeConstantEntry filterConstants[] = {F::constant<"nativeId", &NativeFilter::nativeId>()};
const NativeConstantEntry renderBufferConstants[] = {R::constant<"nativeId", &NativeRenderBuffer::nativeId>()};
const NativeFunctionEntry filterMethods[] = {F::method<"setFilterData", &NativeFilter::setFilterData>()};

const ScriptClass nodeClass = {
    .name = "NrNode",
    .constants = nodeConstants,
    .constructor = N::constructor<&NrNode::create>(),
};
const ScriptClass bitmapDataClass = {
    .name = "NativeBitmapData",
    .constants = bitmapDataConstants,
    .constructor = D::constructor<&NativeBitmapData::create>(),
};
const ScriptClass filterClass = {
    .name = "NativeFilter",
    .methods = filterMethods,
    .constants = filterConstants,
    .constructor = F::constructor<&NativeFilter::create>(),
};
const ScriptClass renderBufferClass = {
    .name = "NativeRenderBuffer",
    .constants = renderBufferConstants,
    .constructor = R::constructor<&NativeRenderBuffer::create>(),
};

} // namespace

const ScriptClass& nrNodeScriptClass() { return nodeClass; }
const ScriptClass& nativeBitmapDataScriptClass() { return bitmapDataClass; }
const ScriptClass& nativeFilterScriptClass() { return filterClass; }
const ScriptClass& nativeRenderBufferScriptClass() { return renderBufferClass; }

std::span<const ScriptRegistration> nativeRenderScriptRegistrations()
{
    static const ScriptRegistration rows[] = {
        {ScriptTarget::Native, ScriptMode::Always, &nodeClass},
        {ScriptTarget::Native, ScriptMode::Always, &bitmapDataClass},
        {ScriptTarget::Native, ScriptMode::Always, &filterClass},
        {ScriptTarget::Native, ScriptMode::Always, &renderBufferClass},
    };
    return rows;
}

} // namespace tolvan
