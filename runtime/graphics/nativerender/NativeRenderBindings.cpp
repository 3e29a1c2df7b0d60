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

const NativePropertyEntry nodeProperties[] = {N::property<"nativeId", &NrNode::nativeId>()};
const NativePropertyEntry bitmapDataProperties[] = {D::property<"nativeId", &NativeBitmapData::nativeId>()};
const NativePropertyEntry filterProperties[] = {F::property<"nativeId", &NativeFilter::nativeId>()};
const NativePropertyEntry renderBufferProperties[] = {R::property<"nativeId", &NativeRenderBuffer::nativeId>()};
const NativeFunctionEntry filterMethods[] = {F::method<"setFilterData", &NativeFilter::setFilterData>()};

const ScriptClass nodeClass = {
    .name = "NrNode",
    .properties = nodeProperties,
    .constructor = N::constructor<&NrNode::create>(),
};
const ScriptClass bitmapDataClass = {
    .name = "NativeBitmapData",
    .properties = bitmapDataProperties,
    .constructor = D::constructor<&NativeBitmapData::create>(),
};
const ScriptClass filterClass = {
    .name = "NativeFilter",
    .methods = filterMethods,
    .properties = filterProperties,
    .constructor = F::constructor<&NativeFilter::create>(),
};
const ScriptClass renderBufferClass = {
    .name = "NativeRenderBuffer",
    .properties = renderBufferProperties,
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
