#include "runtime/graphics/webgl/WebGLBindings.h"

#include "base/RuntimeLog.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/webgl/WebGLBuffer.h"
#include "runtime/graphics/webgl/WebGLExtension.h"
#include "runtime/graphics/webgl/WebGLFramebuffer.h"
#include "runtime/graphics/webgl/WebGLProgram.h"
#include "runtime/graphics/webgl/WebGLRenderbuffer.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/graphics/webgl/WebGLShader.h"
#include "runtime/graphics/webgl/WebGLTexture.h"

#include <epoxy/gl.h>

#include <cmath>
#include <type_traits>
#include <vector>

namespace tolvan {
namespace {

using Context = WebGLRenderingContext;

// The result type of a row's native function.
template <auto Function>
struct RowResult;

template <typename C, typename R, typename... Ps, R (C::*Function)(Ps...)>
struct RowResult<Function> {
    using Type = R;
};

template <typename C, typename R, typename... Ps, R (C::*Function)(Ps...) const>
struct RowResult<Function> {
    using Type = R;
};

template <typename R, typename... Ps, R (*Function)(Ps...)>
struct RowResult<Function> {
    using Type = R;
};

constexpr bool sameName(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// What a lost context answers, as a lost WebGL context does: isContextLost true, getError the
// loss once, the location queries -1, and otherwise the neutral result of the row's type.
template <ScriptName Name, typename R>
JSValueRef lostAnswer(Context* gl, JSContextRef context)
{
    if constexpr (sameName(Name.text, "isContextLost"))
        return JSValueMakeBoolean(context, true);
    else if constexpr (sameName(Name.text, "getError"))
        return jsMakeNumber(context, gl->takeLostError());
    else if constexpr (sameName(Name.text, "getAttribLocation") || sameName(Name.text, "getUniformLocation"))
        return jsMakeNumber(context, -1);
    else if constexpr (std::is_void_v<R>)
        return JSValueMakeUndefined(context);
    else if constexpr (std::is_same_v<R, bool>)
        return JSValueMakeBoolean(context, false);
    else if constexpr (std::is_arithmetic_v<R>)
        return jsMakeNumber(context, 0);
    else if constexpr (std::is_same_v<R, std::string>)
        return jsMakeString(context, std::string());
    else
        return JSValueMakeNull(context);
}

// A method that only forwards to one GL function: its script arguments are the function's own
// parameters, converted as any row converts them (a GLboolean as a truth value), and so is
// its result; the context's forward does the rest.
template <typename P>
using ScriptSide = std::conditional_t<std::is_same_v<P, GLboolean>, bool, P>;

template <auto& Function, Context::ForwardRule Rule,
          typename Signature = std::remove_pointer_t<std::remove_cvref_t<decltype(Function)>>>
struct Forwarded;

template <auto& Function, Context::ForwardRule Rule, typename R, typename... Ps>
struct Forwarded<Function, Rule, R(Ps...)> {
    static ScriptSide<R> call(Context* gl, ScriptSide<Ps>... args)
    {
        if constexpr (std::is_same_v<R, GLboolean>)
            return gl->forward<Function, Rule>(Ps(args)...) != GL_FALSE;
        else
            return gl->forward<Function, Rule>(Ps(args)...);
    }
};

// Rows of the context. A context whose GL context the platform could not make is lost: its
// rows answer without calling in, so nothing reaches a GL context that is not there. The
// size and presentation rows attach by rules of their own, so they only ask.
struct B : ScriptBinding<WebGLRenderingContext, "WebGLRenderingContext"> {
    template <ScriptName Name>
    static constexpr bool attachesItself = sameName(Name.text, "setCanvasWidth")
        || sameName(Name.text, "setCanvasHeight") || sameName(Name.text, "drawToDrawingBuffer");

    template <ScriptName Name, auto Function>
    static JSValueRef liveCallback(JSContextRef context, JSObjectRef function, JSObjectRef thisObject,
                                   size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception)
    {
        if (Context* gl = binding::nativeThis<Context>(thisObject)) {
            const bool lost = attachesItself<Name> ? gl->isContextLost() : !gl->ensureAttached();
            if (lost)
                return lostAnswer<Name, typename RowResult<Function>::Type>(gl, context);
        }
        return methodCallback<Name, Function>(context, function, thisObject, argumentCount, arguments, exception);
    }

    template <ScriptName Name, auto Function>
    static constexpr NativeFunctionEntry method()
    {
        return {Name.text, &liveCallback<Name, Function>};
    }

    // A method that only forwards to the GL function, under the rule.
    template <ScriptName Name, auto& Function, Context::ForwardRule Rule = Context::ForwardRule::Plain>
    static constexpr NativeFunctionEntry forward()
    {
        return method<Name, &Forwarded<Function, Rule>::call>();
    }
};

using Rule = Context::ForwardRule;

// A new native object handed to the script: the wrapper takes over the creation reference.
JSValueRef handOver(JSContextRef context, NativeObject* object)
{
    if (!object)
        return JSValueMakeNull(context);
    JSValueRef value = toJsObject(context, object);
    NativeObject::unref(object);
    return value;
}

// The create* methods and getExtension: the context's call with the script's arguments, its
// new object handed over.
template <auto Create, typename... Args>
JSValueRef created(Context* gl, JSContextRef context, Args... args)
{
    return handOver(context, (gl->*Create)(args...));
}

// A script array of the values; when the engine fails to make one, the failure is logged and
// the call answers undefined.
JSValueRef makeArray(JSContextRef context, const std::vector<JSValueRef>& values)
{
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(context, values.size(), values.data(), &exception);
    if (!array) {
        runtimeLog(LogLevel::Error, "Failed to make array.");
        printException(context, exception);
        return JSValueMakeUndefined(context);
    }
    return array;
}

JSValueRef getSupportedExtensions(Context* gl, JSContextRef context)
{
    const std::vector<std::string>& names = gl->getSupportedExtensions();
    std::vector<JSValueRef> values;
    for (const std::string& name : names)
        values.push_back(jsMakeString(context, name));
    return makeArray(context, values);
}

JSValueRef answerUndefined(Context*, JSContextRef context) { return JSValueMakeUndefined(context); }
std::string getShaderSource(Context*, WebGLShader*) { return {}; }

JSValueRef getContextAttributes(Context* gl, JSContextRef context)
{
    const WebGLContextAttributes attributes = gl->getContextAttributes();
    JSObjectRef object = makePlainObject(context);
    setNamedProperty(context, object, "alpha", jsMakeBool(context, attributes.alpha));
    setNamedProperty(context, object, "depth", jsMakeBool(context, attributes.depth));
    setNamedProperty(context, object, "stencil", jsMakeBool(context, attributes.stencil));
    setNamedProperty(context, object, "antialias", jsMakeBool(context, attributes.antialias));
    setNamedProperty(context, object, "premultipliedAlpha", jsMakeBool(context, attributes.premultipliedAlpha));
    setNamedProperty(context, object, "preserveDrawingBuffer", jsMakeBool(context, attributes.preserveDrawingBuffer));
    return object;
}

JSValueRef activeInfoObject(JSContextRef context, const WebGLActiveInfo& info)
{
    JSObjectRef object = makePlainObject(context);
    setNamedProperty(context, object, "name", jsMakeString(context, info.name));
    setNamedProperty(context, object, "size", jsMakeNumber(context, info.size));
    setNamedProperty(context, object, "type", jsMakeNumber(context, info.type));
    return object;
}

// getActiveAttrib and getActiveUniform.
template <bool (Context::*Get)(WebGLProgram*, uint32_t, WebGLActiveInfo&)>
JSValueRef activeInfo(Context* gl, JSContextRef context, WebGLProgram* program, uint32_t index)
{
    WebGLActiveInfo info;
    (gl->*Get)(program, index, info);
    return activeInfoObject(context, info);
}

JSValueRef getShaderPrecisionFormat(Context* gl, JSContextRef context, uint32_t shaderType, uint32_t precisionType)
{
    const WebGLPrecisionFormat format = gl->getShaderPrecisionFormat(shaderType, precisionType);
    JSObjectRef object = makePlainObject(context);
    setNamedProperty(context, object, "rangeMin", jsMakeNumber(context, format.rangeMin));
    setNamedProperty(context, object, "rangeMax", jsMakeNumber(context, format.rangeMax));
    setNamedProperty(context, object, "precision", jsMakeNumber(context, format.precision));
    return object;
}

void bufferSubData(Context* gl, uint32_t target, int64_t offset, TypedArrayView& data)
{
    gl->bufferSubData(target, offset, data.data(), data.byteLength());
}

void compressedTexImage2D(Context* gl, uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                          int32_t height, int32_t border, TypedArrayView& data)
{
    gl->compressedTexImage2D(target, level, internalFormat, width, height, border, data.data(), data.byteLength());
}

void compressedTexSubImage2D(Context* gl, uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                             int32_t width, int32_t height, uint32_t format, TypedArrayView& data)
{
    gl->compressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, data.data(),
                                data.byteLength());
}

void readPixels(Context* gl, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type,
                TypedArrayOutView& pixels)
{
    gl->readPixels(x, y, width, height, format, type, pixels.data(), pixels.byteLength(), pixels.kind());
}

int32_t argInt(const ScriptArgs& args, size_t index) { return jsValueToInt(args.context, args.at(index)); }

// The bytes of an array argument for the uploads, where null means "no data": an array that
// holds no bytes is still an array, too short for any image rather than none at all.
const void* arrayBytes(const TypedArrayView& view)
{
    static const uint8_t empty = 0;
    return view.kind() != ElementKind::None && !view.data() ? &empty : view.data();
}

void texImage2DArray(Context* gl, uint32_t target, int32_t level, int32_t internalFormat, int32_t width,
                     int32_t height, int32_t border, uint32_t format, uint32_t type, TypedArrayView& pixels)
{
    gl->texImage2D(target, level, internalFormat, width, height, border, format, type, arrayBytes(pixels),
                   pixels.byteLength());
}

void texSubImage2DArray(Context* gl, uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t width,
                        int32_t height, uint32_t format, uint32_t type, TypedArrayView& pixels)
{
    gl->texSubImage2D(target, level, xoffset, yoffset, width, height, format, type, arrayBytes(pixels),
                      pixels.byteLength());
}

// The two overloaded uploads pick their form by the argument count and convert it through the
// binding mechanism like any row, so the array is taken after the numbers.
void texImage2D(Context* gl, const ScriptArgs& args)
{
    if (args.count == 9)
        binding::Callable<Context, &texImage2DArray>::invoke(gl, args);
    else if (args.count == 6)
        binding::Callable<Context, &Context::texImage2DImage>::invoke(gl, args);
    else
        runtimeLog(LogLevel::Warning, "%s.%s() : wrong number of arguments", "WebGLRenderingContext", "texImage2D");
}

void texSubImage2D(Context* gl, const ScriptArgs& args)
{
    if (args.count == 9)
        binding::Callable<Context, &texSubImage2DArray>::invoke(gl, args);
    else if (args.count == 7)
        binding::Callable<Context, &Context::texSubImage2DImage>::invoke(gl, args);
    else
        runtimeLog(LogLevel::Warning, "%s.%s() : wrong number of arguments", "WebGLRenderingContext",
                   "texSubImage2D");
}

template <int N>
void uniformfv(Context* gl, int32_t location, Float32ArrayView& values)
{
    gl->uniformfv(N, location, values.values(), values.count());
}

template <int N>
void uniformiv(Context* gl, int32_t location, Int32ArrayView& values)
{
    gl->uniformiv(N, location, values.values(), values.count());
}

template <int N>
void uniformMatrixfv(Context* gl, int32_t location, bool transpose, Float32ArrayView& values)
{
    gl->uniformMatrixfv(N, location, transpose, values.values(), values.count());
}

template <int N>
void vertexAttribfv(Context* gl, uint32_t index, Float32ArrayView& values)
{
    gl->vertexAttribfv(N, index, values.values(), values.count());
}

std::string toTempFilePathSync(Context* gl, const ScriptArgs& args)
{
    // Quality is on the script scale of 0 to 1; leaving it out means the default.
    double quality = -1;
    if (args.count > 7 && JSValueIsNumber(args.context, args.values[7]))
        quality = jsValueToNumber(args.context, args.values[7]);
    return gl->toTempFilePathSync(argInt(args, 0), argInt(args, 1), argInt(args, 2), argInt(args, 3), argInt(args, 4),
                                  argInt(args, 5), jsValueToBool(args.context, args.at(6)), quality);
}

// The last argument is the WebGL context whose upload took this canvas.
void copyTexImage2DToCurrentTexture(Context* gl, int32_t, int32_t, int32_t, Context* destination)
{
    gl->copyTexImage2DToCurrentTexture(destination);
}
// The target is always TEXTURE_2D: the texture is the one the destination bound there.
void copyTexSubImage2DToCurrentTexture(Context* gl, uint32_t, int32_t level, int32_t xoffset, int32_t yoffset,
                                       Context* destination)
{
    gl->copyTexSubImage2DToCurrentTexture(level, xoffset, yoffset, destination);
}

const NativeFunctionEntry contextMethods[] = {
    B::method<"drawToDrawingBuffer", &Context::drawToDrawingBuffer>(),
    B::method<"setCanvasWidth", &Context::setCanvasWidth>(),
    B::method<"setCanvasHeight", &Context::setCanvasHeight>(),
    B::forward<"activeTexture", gl::activeTexture>(),
    B::method<"attachShader", &Context::attachShader>(),
    B::method<"bindAttribLocation", &Context::bindAttribLocation>(),
    B::method<"bindBuffer", &Context::bindBuffer>(),
    B::method<"bindFramebuffer", &Context::bindFramebuffer>(),
    B::method<"bindRenderbuffer", &Context::bindRenderbuffer>(),
    B::method<"bindTexture", &Context::bindTexture>(),
    B::forward<"blendColor", glBlendColor>(),
    B::forward<"blendEquation", glBlendEquation, Rule::BlendEquation>(),
    B::forward<"blendEquationSeparate", glBlendEquationSeparate, Rule::BlendEquation>(),
    B::forward<"blendFunc", gl::blendFunc>(),
    B::forward<"blendFuncSeparate", gl::blendFuncSeparate>(),
    B::method<"bufferData", &Context::bufferData>(),
    B::method<"bufferSubData", &bufferSubData>(),
    B::method<"checkFramebufferStatus", &Context::checkFramebufferStatus>(),
    B::method<"clear", &Context::clear>(),
    B::forward<"clearColor", gl::clearColor>(),
    B::forward<"clearDepth", glClearDepthf>(),
    B::forward<"clearStencil", glClearStencil>(),
    B::forward<"colorMask", gl::colorMask>(),
    B::method<"compileShader", &Context::compileShader>(),
    B::method<"compressedTexImage2D", &compressedTexImage2D>(),
    B::method<"compressedTexSubImage2D", &compressedTexSubImage2D>(),
    B::method<"copyTexImage2D", &Context::copyTexImage2D>(),
    B::method<"copyTexSubImage2D", &Context::copyTexSubImage2D>(),
    B::method<"createBuffer", &created<&Context::createBuffer>>(),
    B::method<"createFramebuffer", &created<&Context::createFramebuffer>>(),
    B::method<"createProgram", &created<&Context::createProgram>>(),
    B::method<"createRenderbuffer", &created<&Context::createRenderbuffer>>(),
    B::method<"createShader", &created<&Context::createShader, uint32_t>>(),
    B::method<"createTexture", &created<&Context::createTexture>>(),
    B::forward<"cullFace", gl::cullFace>(),
    B::method<"deleteBuffer", &Context::deleteBuffer>(),
    B::method<"deleteFramebuffer", &Context::deleteFramebuffer>(),
    B::method<"deleteProgram", &Context::deleteProgram>(),
    B::method<"deleteRenderbuffer", &Context::deleteRenderbuffer>(),
    B::method<"deleteShader", &Context::deleteShader>(),
    B::method<"deleteTexture", &Context::deleteTexture>(),
    B::forward<"depthFunc", glDepthFunc>(),
    B::forward<"depthMask", glDepthMask>(),
    B::forward<"depthRange", glDepthRangef>(),
    B::method<"detachShader", &Context::detachShader>(),
    B::forward<"disable", gl::disable, Rule::Capability>(),
    B::forward<"disableVertexAttribArray", gl::disableVertexAttribArray>(),
    B::method<"drawArrays", &Context::drawArrays>(),
    B::method<"drawElements", &Context::drawElements>(),
    B::forward<"enable", gl::enable, Rule::Capability>(),
    B::forward<"enableVertexAttribArray", gl::enableVertexAttribArray>(),
    // A script's finish is served as a flush.
    B::forward<"finish", glFlush>(),
    B::forward<"flush", glFlush>(),
    B::method<"framebufferRenderbuffer", &Context::framebufferRenderbuffer>(),
    B::method<"framebufferTexture2D", &Context::framebufferTexture2D>(),
    B::forward<"frontFace", gl::frontFace>(),
    B::method<"generateMipmap", &Context::generateMipmap>(),
    B::method<"getActiveAttrib", &activeInfo<&Context::getActiveAttrib>>(),
    B::method<"getActiveUniform", &activeInfo<&Context::getActiveUniform>>(),
    B::method<"getAttachedShaders", &answerUndefined>(),
    B::method<"getAttribLocation", &Context::getAttribLocation>(),
    B::method<"getBufferParameter", &Context::getBufferParameter>(),
    B::method<"getContextAttributes", &getContextAttributes>(),
    B::method<"getError", &Context::getError>(),
    B::method<"getExtension", &created<&Context::getExtension, const std::string&>>(),
    B::method<"getFramebufferAttachmentParameter", &Context::getFramebufferAttachmentParameter>(),
    B::method<"getParameter", &Context::getParameter>(),
    B::method<"getProgramInfoLog", &Context::getProgramInfoLog>(),
    B::method<"getProgramParameter", &Context::getProgramParameter>(),
    B::method<"getRenderbufferParameter", &Context::getRenderbufferParameter>(),
    B::method<"getShaderInfoLog", &Context::getShaderInfoLog>(),
    B::method<"getShaderParameter", &Context::getShaderParameter>(),
    B::method<"getShaderPrecisionFormat", &getShaderPrecisionFormat>(),
    B::method<"getShaderSource", &getShaderSource>(),
    B::method<"getSupportedExtensions", &getSupportedExtensions>(),
    B::method<"getTexParameter", &Context::getTexParameter>(),
    B::method<"getUniform", &answerUndefined>(),
    B::method<"getUniformLocation", &Context::getUniformLocation>(),
    B::method<"getVertexAttrib", &answerUndefined>(),
    B::method<"getVertexAttribOffset", &Context::getVertexAttribOffset>(),
    B::method<"hint", &Context::hint>(),
    B::method<"isBuffer", &Context::isBuffer>(),
    B::method<"isContextLost", &Context::isContextLost>(),
    B::forward<"isEnabled", glIsEnabled, Rule::Capability>(),
    B::method<"isFramebuffer", &Context::isFramebuffer>(),
    B::method<"isProgram", &Context::isProgram>(),
    B::method<"isRenderbuffer", &Context::isRenderbuffer>(),
    B::method<"isShader", &Context::isShader>(),
    B::method<"isTexture", &Context::isTexture>(),
    B::forward<"lineWidth", glLineWidth>(),
    B::method<"linkProgram", &Context::linkProgram>(),
    B::method<"pixelStorei", &Context::pixelStorei>(),
    B::forward<"polygonOffset", glPolygonOffset>(),
    B::method<"readPixels", &readPixels>(),
    B::method<"renderbufferStorage", &Context::renderbufferStorage>(),
    B::forward<"sampleCoverage", glSampleCoverage>(),
    B::method<"scissor", &Context::scissor>(),
    B::method<"shaderSource", &Context::shaderSource>(),
    B::forward<"stencilFunc", gl::stencilFunc>(),
    B::forward<"stencilFuncSeparate", gl::stencilFuncSeparate>(),
    B::forward<"stencilMask", gl::stencilMask>(),
    B::forward<"stencilMaskSeparate", gl::stencilMaskSeparate>(),
    B::forward<"stencilOp", gl::stencilOp>(),
    B::forward<"stencilOpSeparate", gl::stencilOpSeparate>(),
    B::method<"texImage2D", &texImage2D>(),
    B::method<"texParameterf", &Context::texParameterf>(),
    B::method<"texParameteri", &Context::texParameteri>(),
    B::method<"texSubImage2D", &texSubImage2D>(),
    B::forward<"uniform1f", glUniform1f>(),
    B::method<"uniform1fv", &uniformfv<1>>(),
    B::forward<"uniform1i", glUniform1i>(),
    B::method<"uniform1iv", &uniformiv<1>>(),
    B::forward<"uniform2f", glUniform2f>(),
    B::method<"uniform2fv", &uniformfv<2>>(),
    B::forward<"uniform2i", glUniform2i>(),
    B::method<"uniform2iv", &uniformiv<2>>(),
    B::forward<"uniform3f", glUniform3f>(),
    B::method<"uniform3fv", &uniformfv<3>>(),
    B::forward<"uniform3i", glUniform3i>(),
    B::method<"uniform3iv", &uniformiv<3>>(),
    B::forward<"uniform4f", glUniform4f>(),
    B::method<"uniform4fv", &uniformfv<4>>(),
    B::forward<"uniform4i", glUniform4i>(),
    B::method<"uniform4iv", &uniformiv<4>>(),
    B::method<"uniformMatrix2fv", &uniformMatrixfv<2>>(),
    B::method<"uniformMatrix3fv", &uniformMatrixfv<3>>(),
    B::method<"uniformMatrix4fv", &uniformMatrixfv<4>>(),
    B::method<"useProgram", &Context::useProgram>(),
    B::method<"validateProgram", &Context::validateProgram>(),
    B::forward<"vertexAttrib1f", glVertexAttrib1f>(),
    B::method<"vertexAttrib1fv", &vertexAttribfv<1>>(),
    B::forward<"vertexAttrib2f", glVertexAttrib2f>(),
    B::method<"vertexAttrib2fv", &vertexAttribfv<2>>(),
    B::forward<"vertexAttrib3f", glVertexAttrib3f>(),
    B::method<"vertexAttrib3fv", &vertexAttribfv<3>>(),
    B::forward<"vertexAttrib4f", glVertexAttrib4f>(),
    B::method<"vertexAttrib4fv", &vertexAttribfv<4>>(),
    B::method<"vertexAttribPointer", &Context::vertexAttribPointer>(),
    B::method<"viewport", &Context::viewport>(),
    B::method<"toDataURL", &Context::toDataURL>(),
    B::method<"toTempFilePathSync", &toTempFilePathSync>(),
    B::method<"copyTexImage2DToCurrentTexture", &copyTexImage2DToCurrentTexture>(),
    B::method<"copyTexSubImage2DToCurrentTexture", &copyTexSubImage2DToCurrentTexture>(),
};
static_assert(std::size(contextMethods) == 143);

WebGLRenderingContext* createContext(bool isScreen) { return WebGLRenderingContext::create(isScreen); }

JSValueRef createContextFunction(JSContextRef context, JSObjectRef, JSObjectRef, size_t count,
                                 const JSValueRef arguments[], JSValueRef*)
{
    const bool isScreen = count > 0 && jsValueToBool(context, arguments[0]);
    WebGLRenderingContext* created = createContext(isScreen);
    return handOver(context, created);
}

const NativeFunctionEntry contextStatics[] = {{"create", &createContextFunction}};

using E = ScriptBinding<WebGLExtension, "WebGLExtension">;

JSValueRef extensionName(WebGLExtension* extension, JSContextRef context)
{
    const char* name = extension->getExtensionName();
    return name ? jsStringFromCString(context, name) : JSValueMakeUndefined(context);
}

const NativeFunctionEntry extensionMethods[] = {E::method<"getExtensionName", &extensionName>()};

const ScriptClass* const allClasses[] = {
    &webGLObjectScriptClass,
    &webGLBufferScriptClass,
    &webGLFramebufferScriptClass,
    &webGLProgramScriptClass,
    &webGLRenderbufferScriptClass,
    &webGLShaderScriptClass,
    &webGLTextureScriptClass,
    &webGLExtensionScriptClass,
    &webGLCompressedTextureETC1ScriptClass,
    &webGLCompressedTexturePVRTCScriptClass,
    &oesTextureFloatScriptClass,
    &oesStandardDerivativesScriptClass,
    &webGLRenderingContextScriptClass,
};

} // namespace

const ScriptClass webGLObjectScriptClass = {.name = "WebGLObject"};
const ScriptClass webGLBufferScriptClass = {.name = "WebGLBuffer", .parent = &webGLObjectScriptClass};
const ScriptClass webGLFramebufferScriptClass = {.name = "WebGLFramebuffer", .parent = &webGLObjectScriptClass};
const ScriptClass webGLProgramScriptClass = {.name = "WebGLProgram", .parent = &webGLObjectScriptClass};
const ScriptClass webGLRenderbufferScriptClass = {.name = "WebGLRenderbuffer", .parent = &webGLObjectScriptClass};
const ScriptClass webGLShaderScriptClass = {.name = "WebGLShader", .parent = &webGLObjectScriptClass};
const ScriptClass webGLTextureScriptClass = {.name = "WebGLTexture", .parent = &webGLObjectScriptClass};
const ScriptClass webGLExtensionScriptClass = {.name = "WebGLExtension", .methods = extensionMethods};
const ScriptClass webGLCompressedTextureETC1ScriptClass = {.name = "WebGLCompressedTextureETC1",
                                                           .parent = &webGLExtensionScriptClass};
const ScriptClass webGLCompressedTexturePVRTCScriptClass = {.name = "WebGLCompressedTexturePVRTC",
                                                            .parent = &webGLExtensionScriptClass};
const ScriptClass oesTextureFloatScriptClass = {.name = "OES_texture_float", .parent = &webGLExtensionScriptClass};
const ScriptClass oesStandardDerivativesScriptClass = {.name = "OES_standard_derivatives",
                                                       .parent = &webGLExtensionScriptClass};
const ScriptClass webGLRenderingContextScriptClass = {
    .name = "WebGLRenderingContext",
    .methods = contextMethods,
    .staticFunctions = contextStatics,
};

std::span<const ScriptRegistration> webGLScriptRegistrations()
{
    static const std::vector<ScriptRegistration> rows = [] {
        std::vector<ScriptRegistration> made;
        for (const ScriptClass* scriptClass : allClasses)
            made.push_back({ScriptTarget::Native, ScriptMode::Always, scriptClass});
        return made;
    }();
    return rows;
}

JSValueRef makeObjectIdPairArray(JSContextRef context, NativeObject* const* objects, const int32_t* ids, size_t count)
{
    std::vector<JSValueRef> values;
    values.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        values.push_back(toJsObject(context, objects[i]));
        NativeObject::unref(objects[i]);
        values.push_back(jsMakeNumber(context, ids[i]));
    }
    return makeArray(context, values);
}

} // namespace tolvan
