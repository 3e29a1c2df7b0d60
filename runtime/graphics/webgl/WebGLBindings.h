#pragma once
// The script classes of WebGL: the object classes, the extension classes and
// WebGLRenderingContext with its 142 methods. Each method converts its arguments, calls the
// native operation of the same name and converts the result; none does GL work of its own.
// A method that only forwards to one GL function is a row naming that function, and calls it
// through the context's forward.

#include "runtime/core/ScriptBinding.h"

#include <span>

namespace tolvan {

struct ScriptRegistration;

extern const ScriptClass webGLObjectScriptClass;
extern const ScriptClass webGLBufferScriptClass;
extern const ScriptClass webGLFramebufferScriptClass;
extern const ScriptClass webGLProgramScriptClass;
extern const ScriptClass webGLRenderbufferScriptClass;
extern const ScriptClass webGLShaderScriptClass;
extern const ScriptClass webGLTextureScriptClass;
extern const ScriptClass webGLExtensionScriptClass;
extern const ScriptClass webGLCompressedTextureETC1ScriptClass;
extern const ScriptClass webGLCompressedTexturePVRTCScriptClass;
extern const ScriptClass oesTextureFloatScriptClass;
extern const ScriptClass oesStandardDerivativesScriptClass;
extern const ScriptClass webGLRenderingContextScriptClass;

// The classes as the rows that put them on tolvan_native, in their order.
std::span<const ScriptRegistration> webGLScriptRegistrations();

// Native objects and their ids as one script array: object 0, id 0, object 1, id 1 ... The
// creators' references are dropped once each object has its wrapper.
JSValueRef makeObjectIdPairArray(JSContextRef context, NativeObject* const* objects, const int32_t* ids, size_t count);

} // namespace tolvan
