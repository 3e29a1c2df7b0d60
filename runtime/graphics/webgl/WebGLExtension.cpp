#include "runtime/graphics/webgl/WebGLExtension.h"

#include "runtime/graphics/webgl/ExtensionRegistry.h"
#include "runtime/graphics/webgl/WebGLBindings.h"

namespace tolvan {

const char* WebGLExtension::getExtensionName() const { return ExtensionRegistry::nameOf(id_); }

void WebGLExtension::ensureJsObject(JSContextRef context)
{
    const ScriptClass* scriptClass = &webGLExtensionScriptClass;
    switch (id_) {
    case ExtensionRegistry::CompressedTexturePVRTC: scriptClass = &webGLCompressedTexturePVRTCScriptClass; break;
    case ExtensionRegistry::CompressedTextureETC1: scriptClass = &webGLCompressedTextureETC1ScriptClass; break;
    case ExtensionRegistry::TextureFloat: scriptClass = &oesTextureFloatScriptClass; break;
    case ExtensionRegistry::StandardDerivatives: scriptClass = &oesStandardDerivativesScriptClass; break;
    default: break;
    }
    createJsObject(context, scriptClassRef(*scriptClass), this);
}

} // namespace tolvan
