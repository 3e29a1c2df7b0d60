#include "runtime/graphics/glbatch/GLBatchBindings.h"

#include "base/RuntimeLog.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/graphics/canvas2d/CanvasContext2D.h"
#include "runtime/graphics/glbatch/BatchObject.h"
#include "runtime/graphics/glbatch/BatchRunner.h"
#include "runtime/graphics/glbatch/BatchTarget.h"
#include "runtime/graphics/glbatch/GLBatch.h"
#include "runtime/graphics/webgl/WebGLBindings.h"
#include "runtime/graphics/webgl/WebGLBuffer.h"
#include "runtime/graphics/webgl/WebGLFramebuffer.h"
#include "runtime/graphics/webgl/WebGLProgram.h"
#include "runtime/graphics/webgl/WebGLRenderbuffer.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/graphics/webgl/WebGLShader.h"
#include "runtime/graphics/webgl/WebGLTexture.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace tolvan {
namespace {

using B = ScriptBinding<GLBatch, "GLBatch">;
using K = BatchObject::Kind;

// The WebGL object a batch object holds when it is of `kind`; null for no object.
template <typename T>
T* held(BatchObject* object, K kind)
{
    return object ? object->objectAs<T>(kind) : nullptr;
}

void nativeFlushCmd(GLBatch* batch, TypedArrayView& buffer, int32_t count)
{
    if (buffer.kind() == ElementKind::None)
        return;
    const size_t words = buffer.byteLength() / 4;
    // The words are read in place; a view that starts off a word boundary is copied first.
    if (reinterpret_cast<uintptr_t>(buffer.data()) % alignof(uint32_t) != 0) {
        std::vector<uint32_t> aligned(words);
        std::memcpy(aligned.data(), buffer.data(), words * 4);
        runBatchCommands(*batch, aligned, count);
        return;
    }
    runBatchCommands(*batch, {reinterpret_cast<const uint32_t*>(buffer.data()), words}, count);
}

JSValueRef nativeCreateBatchObj(GLBatch* batch, const ScriptArgs& args, int32_t n)
{
    JSContextRef context = args.context;
    if (!batch->canCreateObjects(n)) {
        // Thrown, not answered empty: a script that keeps asking would otherwise take every
        // empty answer as objects it can name.
        char text[160];
        std::snprintf(text, sizeof text, "nativeCreateBatchObj(%d) would pass %u live batch objects",
                      int(n), unsigned(GLBatch::kMaxObjects));
        runtimeLog(LogLevel::Error, "%s", text);
        JSValueRef message = jsStringFromCString(context, text);
        if (args.exception)
            *args.exception = JSObjectMakeError(context, 1, &message, nullptr);
        return JSValueMakeUndefined(context);
    }
    std::vector<BatchObject*> made = batch->createObjects(n);
    std::vector<NativeObject*> objects(made.begin(), made.end());
    std::vector<int32_t> ids;
    for (BatchObject* object : made)
        ids.push_back(object->id);
    return makeObjectIdPairArray(context, objects.data(), ids.data(), objects.size());
}

void bindBuffer(GLBatch* batch, int32_t targetId, uint32_t glTarget, BatchObject* object)
{
    BatchTarget* target = batch->target(uint32_t(targetId));
    if (!target) {
        runtimeLog(LogLevel::Error, "get context failed: context lost");
        return;
    }
    // Only a WebGL context has buffers; its own operations make its GL context current.
    if (target->webgl && target->webgl->ensureAttached())
        target->webgl->bindBuffer(glTarget, held<WebGLBuffer>(object, K::Buffer));
}

JSValueRef activeInfo(GLBatch* batch, JSContextRef context, BatchObject* object, uint32_t index, bool uniform)
{
    WebGLRenderingContext* gl = batch->currentWebGL();
    WebGLProgram* program = held<WebGLProgram>(object, K::Program);
    if (!gl)
        return JSValueMakeUndefined(context);
    if (!program)
        return JSValueMakeNull(context);
    WebGLActiveInfo info;
    uniform ? gl->getActiveUniform(program, index, info) : gl->getActiveAttrib(program, index, info);
    JSObjectRef answer = makePlainObject(context);
    setNamedProperty(context, answer, "name", jsMakeString(context, info.name));
    setNamedProperty(context, answer, "size", jsMakeNumber(context, info.size));
    setNamedProperty(context, answer, "type", jsMakeNumber(context, info.type));
    return answer;
}

JSValueRef getActiveAttrib(GLBatch* batch, JSContextRef context, BatchObject* object, uint32_t index)
{
    return activeInfo(batch, context, object, index, false);
}

JSValueRef getActiveUniform(GLBatch* batch, JSContextRef context, BatchObject* object, uint32_t index)
{
    return activeInfo(batch, context, object, index, true);
}

JSValueRef answerUndefined(GLBatch*, JSContextRef context) { return JSValueMakeUndefined(context); }
std::string getShaderSource(GLBatch*) { return {}; }

// The program and shader queries: run on the current WebGL context with the object of the
// kind they need; without either they answer `none` and call no GL.
template <typename T, K Kind, typename R, typename... Args>
R query(GLBatch* batch, BatchObject* object, R (WebGLRenderingContext::*get)(T*, Args...), R none, Args... args)
{
    WebGLRenderingContext* gl = batch->currentWebGL();
    T* target = held<T>(object, Kind);
    return gl && target ? (gl->*get)(target, args...) : none;
}

int32_t getAttribLocation(GLBatch* batch, BatchObject* program, const std::string& name)
{
    return query<WebGLProgram, K::Program, int32_t, const std::string&>(batch, program,
                                                                       &WebGLRenderingContext::getAttribLocation, -1, name);
}

int32_t getUniformLocation(GLBatch* batch, BatchObject* program, const std::string& name)
{
    return query<WebGLProgram, K::Program, int32_t, const std::string&>(
        batch, program, &WebGLRenderingContext::getUniformLocation, -1, name);
}

std::string getProgramInfoLog(GLBatch* batch, BatchObject* program)
{
    return query<WebGLProgram, K::Program>(batch, program, &WebGLRenderingContext::getProgramInfoLog, std::string());
}

std::string getShaderInfoLog(GLBatch* batch, BatchObject* shader)
{
    return query<WebGLShader, K::Shader>(batch, shader, &WebGLRenderingContext::getShaderInfoLog, std::string());
}

int32_t getProgramParameter(GLBatch* batch, BatchObject* program, uint32_t pname)
{
    return query<WebGLProgram, K::Program, int32_t, uint32_t>(batch, program,
                                                             &WebGLRenderingContext::getProgramParameter, 0, pname);
}

int32_t getShaderParameter(GLBatch* batch, BatchObject* shader, uint32_t pname)
{
    return query<WebGLShader, K::Shader, int32_t, uint32_t>(batch, shader, &WebGLRenderingContext::getShaderParameter,
                                                           0, pname);
}

// The is-queries: false for no object of the kind.
template <typename T, K Kind, bool (WebGLRenderingContext::*Is)(T*)>
bool isQuery(GLBatch* batch, BatchObject* object)
{
    return query<T, Kind, bool>(batch, object, Is, false);
}

// getParameter on the current WebGL context; a bound WebGL object is answered as the batch
// object that stands for it, the only name the script has for it (null when none does).
ScriptValue getParameter(GLBatch* batch, uint32_t pname)
{
    WebGLRenderingContext* gl = batch->currentWebGL();
    if (!gl)
        return ScriptValue::makeUndefined();
    ScriptValue value = gl->getParameter(pname);
    if (NativeObject* object = value.objectOf())
        return ScriptValue::makeObject(batch->holderOf(object));
    return value;
}

void shaderSource(GLBatch* batch, BatchObject* shader, const std::string& source)
{
    WebGLRenderingContext* gl = batch->currentWebGL();
    if (WebGLShader* target = held<WebGLShader>(shader, K::Shader); gl && target)
        gl->shaderSource(target, source);
}

// Registers the context the flag names; anything else (another class, not a context at all)
// registers nothing and answers 0, the id of no target.
int32_t getContextBatchId(GLBatch* batch, JSContextRef context, JSValueRef value, bool isWebGL)
{
    NativeObject* object = privateNativeObject(context, value);
    auto* webgl = isWebGL ? dynamic_cast<WebGLRenderingContext*>(object) : nullptr;
    auto* canvas = isWebGL ? nullptr : dynamic_cast<CanvasContext2D*>(object);
    if (!webgl && !canvas) {
        runtimeLog(LogLevel::Error, "glbatch: getContextBatchId takes a %s",
                   isWebGL ? "WebGLRenderingContext" : "CanvasRenderingContext2D");
        return 0;
    }
    return batch->registerContext(webgl, canvas);
}

const NativeFunctionEntry glBatchMethods[] = {
    B::method<"nativeFlushCmd", &nativeFlushCmd>(),
    B::method<"nativeCreateBatchObj", &nativeCreateBatchObj>(),
    B::method<"bindBuffer", &bindBuffer>(),
    B::method<"getActiveAttrib", &getActiveAttrib>(),
    B::method<"getActiveUniform", &getActiveUniform>(),
    B::method<"getAttachedShaders", &answerUndefined>(),
    B::method<"getAttribLocation", &getAttribLocation>(),
    B::method<"getProgramInfoLog", &getProgramInfoLog>(),
    B::method<"getProgramParameter", &getProgramParameter>(),
    B::method<"getShaderInfoLog", &getShaderInfoLog>(),
    B::method<"getShaderParameter", &getShaderParameter>(),
    B::method<"getShaderSource", &getShaderSource>(),
    B::method<"getUniform", &answerUndefined>(),
    B::method<"getUniformLocation", &getUniformLocation>(),
    B::method<"isBuffer", &isQuery<WebGLBuffer, K::Buffer, &WebGLRenderingContext::isBuffer>>(),
    B::method<"isFramebuffer", &isQuery<WebGLFramebuffer, K::Framebuffer, &WebGLRenderingContext::isFramebuffer>>(),
    B::method<"isProgram", &isQuery<WebGLProgram, K::Program, &WebGLRenderingContext::isProgram>>(),
    B::method<"isRenderbuffer", &isQuery<WebGLRenderbuffer, K::Renderbuffer, &WebGLRenderingContext::isRenderbuffer>>(),
    B::method<"isShader", &isQuery<WebGLShader, K::Shader, &WebGLRenderingContext::isShader>>(),
    B::method<"isTexture", &isQuery<WebGLTexture, K::Texture, &WebGLRenderingContext::isTexture>>(),
    B::method<"shaderSource", &shaderSource>(),
    B::method<"getContextBatchId", &getContextBatchId>(),
    B::method<"getParameter", &getParameter>(),
};
static_assert(std::size(glBatchMethods) == 23);

} // namespace

const ScriptClass batchObjectScriptClass = {.name = "BatchObject"};

const ScriptClass glBatchScriptClass = {
    .name = "GLBatch",
    .methods = glBatchMethods,
    .constructor = B::constructor<&GLBatch::create>(),
};

void BatchObject::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(batchObjectScriptClass), this);
}

void GLBatch::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(glBatchScriptClass), this);
}

std::span<const ScriptRegistration> glBatchScriptRegistrations()
{
    static const ScriptRegistration rows[] = {
        {ScriptTarget::Native, ScriptMode::Always, &batchObjectScriptClass},
        {ScriptTarget::Native, ScriptMode::Always, &glBatchScriptClass},
    };
    return rows;
}

} // namespace tolvan
