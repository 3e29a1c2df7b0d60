#include "runtime/graphics/glbatch/BatchRunner.h"

#include "base/RuntimeLog.h"
#include "runtime/core/ImageSystem.h"
#include "runtime/core/NativeContext.h"
#include "runtime/graphics/canvas2d/CanvasContext2D.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/glbatch/BatchCommands.h"
#include "runtime/graphics/glbatch/BatchObject.h"
#include "runtime/graphics/glbatch/BatchTarget.h"
#include "runtime/graphics/glbatch/GLBatch.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/webgl/WebGLBuffer.h"
#include "runtime/graphics/webgl/WebGLFramebuffer.h"
#include "runtime/graphics/webgl/WebGLProgram.h"
#include "runtime/graphics/webgl/WebGLRenderbuffer.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/graphics/webgl/WebGLShader.h"
#include "runtime/graphics/webgl/WebGLTexture.h"

#include <epoxy/gl.h>

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tolvan {
namespace {

using Context = WebGLRenderingContext;
using Rule = Context::ForwardRule;
using batch::CommandShape;
using batch::Tail;

constexpr const char* kContextLost = "glbatch: gl context is lost";
constexpr const char* kObjectLost = "glbatch: batch object is lost";
constexpr const char* kWebGLObjectLost = "glbatch: webgl object is lost";

Image* findImage(uint32_t id)
{
    NativeContext* context = NativeContext::current();
    ImageSystem* images = context ? context->imageSystem() : nullptr;
    return images ? images->findImage(id) : nullptr;
}

class Runner {
public:
    Runner(GLBatch& batch, const uint32_t* words, size_t count) : batch_(batch), words_(words), count_(count) {}

    void run()
    {
        activate(batch_.currentTarget);
        size_t p = 0;
        while (p < count_) {
            const uint32_t op = words_[p];
            const CommandShape* shape = shapeOf(op);
            if (!shape || shape->words == 0) {
                runtimeLog(LogLevel::Debug, "glbatch unknown command: %u", op);
                return;
            }
            const size_t length = lengthOf(*shape, p);
            if (length == 0) {
                runtimeLog(LogLevel::Error, "glbatch: command %u at word %zu runs past the end of the batch (%zu words)",
                           op, p, count_);
                return;
            }
            if (!perform(op, words_ + p, length))
                return;
            p += length;
        }
    }

private:
    static const CommandShape* shapeOf(uint32_t op)
    {
        if (op - batch::webgl::kFirst <= batch::webgl::kLast - batch::webgl::kFirst)
            return &batch::webgl::kShapes[op - batch::webgl::kFirst];
        if (op - batch::canvas::kFirst <= batch::canvas::kLast - batch::canvas::kFirst)
            return &batch::canvas::kShapes[op - batch::canvas::kFirst];
        if (op - batch::control::kFirst <= batch::control::kLast - batch::control::kFirst)
            return &batch::control::kShapes[op - batch::control::kFirst];
        return nullptr;
    }

    // The command's words, all within the batch; 0 when it would run past the batch.
    size_t lengthOf(const CommandShape& shape, size_t p) const
    {
        const size_t left = count_ - p;
        if (shape.words > left)
            return 0;
        switch (shape.tail) {
        case Tail::None: return shape.words;
        case Tail::Draw: {
            // n argument words follow the count word.
            const uint32_t n = words_[p + 1];
            return n <= left - 2 ? size_t(n) + 2 : 0;
        }
        case Tail::String: {
            const size_t start = p + shape.words;
            const auto* bytes = reinterpret_cast<const char*>(words_ + start);
            const void* end = std::memchr(bytes, 0, (count_ - start) * 4);
            if (!end)
                return 0;
            const size_t n = size_t(static_cast<const char*>(end) - bytes);
            return shape.words + n / 4 + 1;
        }
        }
        return 0;
    }

    void activate(BatchTarget* target)
    {
        webgl_ = nullptr;
        canvas_ = nullptr;
        if (!target)
            return;
        // A lost WebGL context takes no commands: none of its operations may reach GL.
        if (target->webgl && target->webgl->ensureAttached())
            webgl_ = target->webgl;
        canvas_ = target->canvas;
    }

    static uint32_t u(const uint32_t* c, size_t k) { return c[k]; }
    static int32_t i(const uint32_t* c, size_t k) { return int32_t(c[k]); }
    static float f(const uint32_t* c, size_t k) { return std::bit_cast<float>(c[k]); }
    static bool b8(const uint32_t* c, size_t k) { return (c[k] & 0xFFu) != 0; }
    static GLboolean glb8(const uint32_t* c, size_t k) { return b8(c, k) ? GL_TRUE : GL_FALSE; }
    static GLboolean glbnz(const uint32_t* c, size_t k) { return c[k] != 0 ? GL_TRUE : GL_FALSE; }
    static bool b1(const uint32_t* c, size_t k) { return c[k] == 1; }
    static const float* floats(const uint32_t* c, size_t k) { return reinterpret_cast<const float*>(c + k); }
    static const int32_t* ints(const uint32_t* c, size_t k) { return reinterpret_cast<const int32_t*>(c + k); }
    // The string at word k, NUL-terminated within the batch (lengthOf checked it).
    static const char* text(const uint32_t* c, size_t k) { return reinterpret_cast<const char*>(c + k); }

    // An id of the table; logs and answers null when it names no live object.
    BatchObject* live(uint32_t id)
    {
        BatchObject* object = batch_.object(id);
        if (!object)
            runtimeLog(LogLevel::Error, "%s", kObjectLost);
        return object;
    }

    // The WebGL object behind an id, of the kind asked; logs and answers null otherwise.
    template <typename T>
    T* objectOf(uint32_t id, BatchObject::Kind kind)
    {
        BatchObject* object = live(id);
        if (!object)
            return nullptr;
        T* held = object->objectAs<T>(kind);
        if (!held)
            runtimeLog(LogLevel::Error, "%s", kWebGLObjectLost);
        return held;
    }

    // Bind commands: 0 binds nothing; any other id must hold an object of the kind.
    template <typename T>
    void bind(void (Context::*bindFunction)(uint32_t, T*), const uint32_t* c, BatchObject::Kind kind)
    {
        if (c[2] == 0) {
            (webgl_->*bindFunction)(c[1], nullptr);
        } else if (T* object = objectOf<T>(c[2], kind)) {
            (webgl_->*bindFunction)(c[1], object);
        }
    }

    // Delete commands: an id that is not live, or of another kind, is skipped silently.
    template <typename T>
    void remove(void (Context::*deleteFunction)(T*), uint32_t id, BatchObject::Kind kind)
    {
        BatchObject* object = batch_.object(id);
        if (object && object->kind == kind)
            (webgl_->*deleteFunction)(static_cast<T*>(object->object));
    }

    template <typename T>
    void create(T* (Context::*createFunction)(), uint32_t id, BatchObject::Kind kind)
    {
        if (BatchObject* object = live(id))
            object->setObject((webgl_->*createFunction)(), kind);
    }

    // Runs one command; false ends the batch.
    bool perform(uint32_t op, const uint32_t* c, size_t length)
    {
        if (op < batch::canvas::kFirst)
            return webgl_ ? performWebGL(op, c) : true;
        if (op < batch::control::kFirst)
            return canvas_ ? performCanvas(op, c, length) : true;
        return performControl(op, c);
    }

    bool performControl(uint32_t op, const uint32_t* c)
    {
        namespace k = batch::control;
        if (op == k::selectTarget) {
            BatchTarget* target = batch_.target(c[1]);
            batch_.currentTarget = target;
            activate(target);
            if (!target) {
                runtimeLog(LogLevel::Error, "%s", kContextLost);
                return false;
            }
            return true;
        }
        if (!webgl_)
            return true;
        switch (op) {
        case k::copyTexImage2DToCurrentTexture: webgl_->copyTexImage2DToCurrentTexture(); break;
        case k::drawToDrawingBuffer: webgl_->drawToDrawingBuffer(); break;
        case k::setCanvasWidth: webgl_->setCanvasWidth(i(c, 1)); break;
        case k::setCanvasHeight: webgl_->setCanvasHeight(i(c, 1)); break;
        }
        return true;
    }

    bool performWebGL(uint32_t op, const uint32_t* c)
    {
        namespace k = batch::webgl;
        Context* gl = webgl_;
        using K = BatchObject::Kind;
        switch (op) {
        case k::activeTexture: gl->forward<gl::activeTexture>(u(c, 1)); break;
        case k::attachShader:
        case k::detachShader: {
            WebGLProgram* program = objectOf<WebGLProgram>(c[1], K::Program);
            WebGLShader* shader = program ? objectOf<WebGLShader>(c[2], K::Shader) : nullptr;
            if (shader)
                op == k::attachShader ? gl->attachShader(program, shader) : gl->detachShader(program, shader);
            break;
        }
        case k::bindBuffer: bind(&Context::bindBuffer, c, K::Buffer); break;
        case k::bindFramebuffer: bind(&Context::bindFramebuffer, c, K::Framebuffer); break;
        case k::bindRenderbuffer: bind(&Context::bindRenderbuffer, c, K::Renderbuffer); break;
        case k::bindTexture: bind(&Context::bindTexture, c, K::Texture); break;
        case k::blendColor: gl->forward<glBlendColor>(f(c, 1), f(c, 2), f(c, 3), f(c, 4)); break;
        case k::blendEquation: gl->forward<glBlendEquation, Rule::BlendEquation>(u(c, 1)); break;
        case k::blendEquationSeparate:
            gl->forward<glBlendEquationSeparate, Rule::BlendEquation>(u(c, 1), u(c, 2));
            break;
        case k::blendFunc: gl->forward<gl::blendFunc>(u(c, 1), u(c, 2)); break;
        case k::blendFuncSeparate: gl->forward<gl::blendFuncSeparate>(u(c, 1), u(c, 2), u(c, 3), u(c, 4)); break;
        case k::clear: gl->clear(u(c, 1)); break;
        case k::clearColor: gl->forward<gl::clearColor>(f(c, 1), f(c, 2), f(c, 3), f(c, 4)); break;
        case k::clearDepth: gl->forward<glClearDepthf>(f(c, 1)); break;
        case k::clearStencil: gl->forward<glClearStencil>(i(c, 1)); break;
        case k::colorMask: gl->forward<gl::colorMask>(glbnz(c, 1), glbnz(c, 2), glbnz(c, 3), glbnz(c, 4)); break;
        case k::compileShader:
            if (WebGLShader* shader = objectOf<WebGLShader>(c[1], K::Shader))
                gl->compileShader(shader);
            break;
        case k::copyTexImage2D:
            gl->copyTexImage2D(u(c, 1), i(c, 2), u(c, 3), i(c, 4), i(c, 5), i(c, 6), i(c, 7), i(c, 8));
            break;
        case k::copyTexSubImage2D:
            gl->copyTexSubImage2D(u(c, 1), i(c, 2), i(c, 3), i(c, 4), i(c, 5), i(c, 6), i(c, 7), i(c, 8));
            break;
        case k::cullFace: gl->forward<gl::cullFace>(u(c, 1)); break;
        case k::deleteBuffer: remove(&Context::deleteBuffer, c[1], K::Buffer); break;
        case k::deleteFramebuffer: remove(&Context::deleteFramebuffer, c[1], K::Framebuffer); break;
        case k::deleteProgram: remove(&Context::deleteProgram, c[1], K::Program); break;
        case k::deleteRenderbuffer: remove(&Context::deleteRenderbuffer, c[1], K::Renderbuffer); break;
        case k::deleteShader: remove(&Context::deleteShader, c[1], K::Shader); break;
        case k::deleteTexture: remove(&Context::deleteTexture, c[1], K::Texture); break;
        case k::depthFunc: gl->forward<glDepthFunc>(u(c, 1)); break;
        case k::depthMask: gl->forward<glDepthMask>(glb8(c, 1)); break;
        case k::depthRange: gl->forward<glDepthRangef>(f(c, 1), f(c, 2)); break;
        case k::disable: gl->forward<gl::disable, Rule::Capability>(u(c, 1)); break;
        case k::disableVertexAttribArray: gl->forward<gl::disableVertexAttribArray>(u(c, 1)); break;
        case k::drawArrays: gl->drawArrays(u(c, 1), i(c, 2), i(c, 3)); break;
        case k::drawElements: gl->drawElements(u(c, 1), i(c, 2), u(c, 3), i(c, 4)); break;
        case k::enable: gl->forward<gl::enable, Rule::Capability>(u(c, 1)); break;
        case k::enableVertexAttribArray: gl->forward<gl::enableVertexAttribArray>(u(c, 1)); break;
        case k::framebufferRenderbuffer:
            if (auto* renderbuffer = objectOf<WebGLRenderbuffer>(c[4], K::Renderbuffer))
                gl->framebufferRenderbuffer(u(c, 1), u(c, 2), u(c, 3), renderbuffer);
            break;
        case k::framebufferTexture2D:
            if (auto* texture = objectOf<WebGLTexture>(c[4], K::Texture))
                gl->framebufferTexture2D(u(c, 1), u(c, 2), u(c, 3), texture, i(c, 5));
            break;
        case k::frontFace: gl->forward<gl::frontFace>(u(c, 1)); break;
        case k::generateMipmap: gl->generateMipmap(u(c, 1)); break;
        case k::hint: gl->hint(u(c, 1), u(c, 2)); break;
        case k::lineWidth: gl->forward<glLineWidth>(f(c, 1)); break;
        case k::linkProgram:
            if (auto* program = objectOf<WebGLProgram>(c[1], K::Program))
                gl->linkProgram(program);
            break;
        case k::pixelStorei: gl->pixelStorei(u(c, 1), i(c, 2)); break;
        case k::polygonOffset: gl->forward<glPolygonOffset>(f(c, 1), f(c, 2)); break;
        case k::renderbufferStorage: gl->renderbufferStorage(u(c, 1), u(c, 2), i(c, 3), i(c, 4)); break;
        case k::sampleCoverage: gl->forward<glSampleCoverage>(f(c, 1), glb8(c, 2)); break;
        case k::scissor: gl->scissor(i(c, 1), i(c, 2), i(c, 3), i(c, 4)); break;
        case k::stencilFunc: gl->forward<gl::stencilFunc>(u(c, 1), i(c, 2), u(c, 3)); break;
        case k::stencilFuncSeparate: gl->forward<gl::stencilFuncSeparate>(u(c, 1), u(c, 2), i(c, 3), u(c, 4)); break;
        case k::stencilMask: gl->forward<gl::stencilMask>(u(c, 1)); break;
        case k::stencilMaskSeparate: gl->forward<gl::stencilMaskSeparate>(u(c, 1), u(c, 2)); break;
        case k::stencilOp: gl->forward<gl::stencilOp>(u(c, 1), u(c, 2), u(c, 3)); break;
        case k::stencilOpSeparate: gl->forward<gl::stencilOpSeparate>(u(c, 1), u(c, 2), u(c, 3), u(c, 4)); break;
        case k::texParameterf: gl->texParameterf(u(c, 1), u(c, 2), f(c, 3)); break;
        case k::texParameteri: gl->texParameteri(u(c, 1), u(c, 2), i(c, 3)); break;
        case k::uniform1f: gl->forward<glUniform1f>(i(c, 1), f(c, 2)); break;
        case k::uniform1fv: gl->uniformfv(1, i(c, 1), floats(c, 2), 1); break;
        case k::uniform1i: gl->forward<glUniform1i>(i(c, 1), i(c, 2)); break;
        case k::uniform1iv: gl->uniformiv(1, i(c, 1), ints(c, 2), 1); break;
        case k::uniform2f: gl->forward<glUniform2f>(i(c, 1), f(c, 2), f(c, 3)); break;
        case k::uniform2fv: gl->uniformfv(2, i(c, 1), floats(c, 2), 2); break;
        case k::uniform2i: gl->forward<glUniform2i>(i(c, 1), i(c, 2), i(c, 3)); break;
        case k::uniform2iv: gl->uniformiv(2, i(c, 1), ints(c, 2), 2); break;
        case k::uniform3f: gl->forward<glUniform3f>(i(c, 1), f(c, 2), f(c, 3), f(c, 4)); break;
        case k::uniform3fv: gl->uniformfv(3, i(c, 1), floats(c, 2), 3); break;
        case k::uniform3i: gl->forward<glUniform3i>(i(c, 1), i(c, 2), i(c, 3), i(c, 4)); break;
        case k::uniform3iv: gl->uniformiv(3, i(c, 1), ints(c, 2), 3); break;
        case k::uniform4f: gl->forward<glUniform4f>(i(c, 1), f(c, 2), f(c, 3), f(c, 4), f(c, 5)); break;
        case k::uniform4fv: gl->uniformfv(4, i(c, 1), floats(c, 2), 4); break;
        case k::uniform4i: gl->forward<glUniform4i>(i(c, 1), i(c, 2), i(c, 3), i(c, 4), i(c, 5)); break;
        case k::uniform4iv: gl->uniformiv(4, i(c, 1), ints(c, 2), 4); break;
        case k::uniformMatrix2fv: gl->uniformMatrixfv(2, i(c, 1), b8(c, 2), floats(c, 3), 4); break;
        case k::uniformMatrix3fv: gl->uniformMatrixfv(3, i(c, 1), b8(c, 2), floats(c, 3), 9); break;
        case k::uniformMatrix4fv: gl->uniformMatrixfv(4, i(c, 1), b8(c, 2), floats(c, 3), 16); break;
        case k::useProgram:
            // A live object of another kind uses no program.
            if (BatchObject* object = live(c[1]))
                gl->useProgram(object->objectAs<WebGLProgram>(K::Program));
            break;
        case k::validateProgram:
            if (auto* program = objectOf<WebGLProgram>(c[1], K::Program))
                gl->validateProgram(program);
            break;
        case k::vertexAttrib1f: gl->forward<glVertexAttrib1f>(u(c, 1), f(c, 2)); break;
        case k::vertexAttrib1fv: gl->vertexAttribfv(1, u(c, 1), floats(c, 2), 1); break;
        case k::vertexAttrib2f: gl->forward<glVertexAttrib2f>(u(c, 1), f(c, 2), f(c, 3)); break;
        case k::vertexAttrib2fv: gl->vertexAttribfv(2, u(c, 1), floats(c, 2), 2); break;
        case k::vertexAttrib3f: gl->forward<glVertexAttrib3f>(u(c, 1), f(c, 2), f(c, 3), f(c, 4)); break;
        case k::vertexAttrib3fv: gl->vertexAttribfv(3, u(c, 1), floats(c, 2), 3); break;
        case k::vertexAttrib4f: gl->forward<glVertexAttrib4f>(u(c, 1), f(c, 2), f(c, 3), f(c, 4), f(c, 5)); break;
        case k::vertexAttrib4fv: gl->vertexAttribfv(4, u(c, 1), floats(c, 2), 4); break;
        case k::vertexAttribPointer: gl->vertexAttribPointer(u(c, 1), i(c, 2), u(c, 3), b8(c, 4), i(c, 5), i(c, 6)); break;
        case k::viewport: gl->viewport(i(c, 1), i(c, 2), i(c, 3), i(c, 4)); break;
        case k::createBuffer: create(&Context::createBuffer, c[1], K::Buffer); break;
        case k::createFramebuffer: create(&Context::createFramebuffer, c[1], K::Framebuffer); break;
        case k::createProgram: create(&Context::createProgram, c[1], K::Program); break;
        case k::createRenderbuffer: create(&Context::createRenderbuffer, c[1], K::Renderbuffer); break;
        case k::createShader:
            if (BatchObject* object = live(c[1]))
                object->setObject(gl->createShader(u(c, 2)), K::Shader);
            break;
        case k::createTexture: create(&Context::createTexture, c[1], K::Texture); break;
        case k::texImage2DImage:
            gl->texImage2DImage(u(c, 1), i(c, 2), i(c, 3), u(c, 4), u(c, 5), findImage(u(c, 6)));
            break;
        case k::texSubImage2DImage:
            gl->texSubImage2DImage(u(c, 1), i(c, 2), i(c, 3), i(c, 4), u(c, 5), u(c, 6), findImage(u(c, 7)));
            break;
        case k::bindAttribLocation:
            if (auto* program = objectOf<WebGLProgram>(c[1], K::Program))
                gl->bindAttribLocation(program, u(c, 2), std::string(text(c, 3)));
            break;
        }
        return true;
    }

    // A command of plain words run by the canvas method its row names: the words are read as
    // the row declares them, and the method (which the direct binding calls too) must take
    // exactly those types, so neither path can read a width as an integer alone.
    template <typename... K, typename... P>
    static void declared(CanvasContext2D* canvas, const uint32_t* c, batch::Kinds<K...>,
                         void (CanvasContext2D::*method)(P...))
    {
        static_assert(sizeof...(K) == sizeof...(P) && (std::is_same_v<typename K::type, P> && ...),
                      "the canvas method takes other types than batch_commands.txt declares");
        [&]<size_t... N>(std::index_sequence<N...>) {
            (canvas->*method)(K::read(c[N + 1])...);
        }(std::index_sequence_for<K...> {});
    }

    bool performCanvas(uint32_t op, const uint32_t* c, size_t length)
    {
        namespace k = batch::canvas;
        CanvasContext2D* canvas = canvas_;
        switch (op) {
        case k::rotate: declared(canvas, c, k::args::rotate{}, &CanvasContext2D::rotate); break;
        case k::scale: declared(canvas, c, k::args::scale{}, &CanvasContext2D::scale); break;
        case k::translate: declared(canvas, c, k::args::translate{}, &CanvasContext2D::translate); break;
        case k::transform: declared(canvas, c, k::args::transform{}, &CanvasContext2D::transform); break;
        case k::setTransform: declared(canvas, c, k::args::setTransform{}, &CanvasContext2D::setTransform); break;
        case k::save: declared(canvas, c, k::args::save{}, &CanvasContext2D::save); break;
        case k::restore: declared(canvas, c, k::args::restore{}, &CanvasContext2D::restore); break;
        // Into the texture bound on the WebGL context whose upload took the canvas.
        case k::copyTexImage2DToCurrentTexture:
            if (const auto destination = uploadDestination(c[4]))
                canvas->copyTexImage2DToCurrentTexture(u(c, 1), u(c, 2), u(c, 3), *destination);
            break;
        case k::copyTexSubImage2DToCurrentTexture:
            if (const auto destination = uploadDestination(c[5]))
                canvas->copyTexSubImage2DToCurrentTexture(u(c, 1), u(c, 2), i(c, 3), i(c, 4), *destination);
            break;
        case k::beginPath: declared(canvas, c, k::args::beginPath{}, &CanvasContext2D::beginPath); break;
        case k::closePath: declared(canvas, c, k::args::closePath{}, &CanvasContext2D::closePath); break;
        case k::moveTo: declared(canvas, c, k::args::moveTo{}, &CanvasContext2D::moveTo); break;
        case k::lineTo: declared(canvas, c, k::args::lineTo{}, &CanvasContext2D::lineTo); break;
        case k::fill: declared(canvas, c, k::args::fill{}, &CanvasContext2D::fill); break;
        case k::stroke: declared(canvas, c, k::args::stroke{}, &CanvasContext2D::stroke); break;
        case k::bezierCurveTo: declared(canvas, c, k::args::bezierCurveTo{}, &CanvasContext2D::bezierCurveTo); break;
        case k::quadraticCurveTo: declared(canvas, c, k::args::quadraticCurveTo{}, &CanvasContext2D::quadraticCurveTo); break;
        case k::nativeArc: canvas->arc(b1(c, 6), f(c, 1), f(c, 2), f(c, 3), f(c, 4), f(c, 5)); break;
        case k::nativeSetFontPath: canvas->setFontPath(text(c, 1)); break;
        case k::nativeSetTextBaseline: canvas->setTextBaseline(text(c, 1)); break;
        case k::nativeSetTextAlign: canvas->setTextAlign(text(c, 1)); break;
        case k::nativeDrawImage:
        case k::nativeDrawCanvas: drawImage(canvas, op, c, length); break;
        case k::nativeSetGlobalAlpha:
            declared(canvas, c, k::args::nativeSetGlobalAlpha{}, &CanvasContext2D::setGlobalAlpha);
            break;
        case k::nativeSetFillStyle:
            declared(canvas, c, k::args::nativeSetFillStyle{}, &CanvasContext2D::setFillStyle);
            break;
        case k::nativeSetLineWidth:
            declared(canvas, c, k::args::nativeSetLineWidth{}, &CanvasContext2D::setLineWidth);
            break;
        case k::nativeSetLineCap:
            declared(canvas, c, k::args::nativeSetLineCap{}, &CanvasContext2D::setLineCap);
            break;
        case k::nativeSetStrokeStyle:
            declared(canvas, c, k::args::nativeSetStrokeStyle{}, &CanvasContext2D::setStrokeStyle);
            break;
        case k::nativeSetFontInfo:
            declared(canvas, c, k::args::nativeSetFontInfo{}, &CanvasContext2D::setFontInfo);
            break;
        case k::clearRect: declared(canvas, c, k::args::clearRect{}, &CanvasContext2D::clearRect); break;
        case k::clip: declared(canvas, c, k::args::clip{}, &CanvasContext2D::clip); break;
        case k::fillRect: declared(canvas, c, k::args::fillRect{}, &CanvasContext2D::fillRect); break;
        case k::rect: declared(canvas, c, k::args::rect{}, &CanvasContext2D::rect); break;
        case k::strokeText: canvas->strokeText(text(c, 3), f(c, 1), f(c, 2)); break;
        case k::fillText: canvas->fillText(text(c, 3), f(c, 1), f(c, 2)); break;
        case k::drawToDrawingBuffer: declared(canvas, c, k::args::drawToDrawingBuffer{}, &CanvasContext2D::drawToDrawingBuffer); break;
        case k::setCanvasWidth: declared(canvas, c, k::args::setCanvasWidth{}, &CanvasContext2D::setCanvasWidth); break;
        case k::setCanvasHeight: declared(canvas, c, k::args::setCanvasHeight{}, &CanvasContext2D::setCanvasHeight); break;
        }
        return true;
    }

    // The WebGL context a canvas upload names by its target id: none for 0 (the screen's
    // texture then), and no upload at all for an id whose context is gone or lost.
    std::optional<DrawingContext*> uploadDestination(uint32_t id) const
    {
        if (id == 0)
            return std::optional<DrawingContext*>(nullptr);
        const BatchTarget* target = batch_.target(id);
        if (!target || !target->webgl || !target->webgl->ensureAttached()) {
            runtimeLog(LogLevel::Error, "%s", kContextLost);
            return std::nullopt;
        }
        return target->webgl;
    }

    // n = 3: dx, dy; 5: dx, dy, dw, dh; 9: sx, sy, sw, sh, dx, dy, dw, dh. Any other n only
    // takes its words. Word 2 names the image, or for nativeDrawCanvas the 2D canvas by its
    // target id; a canvas that is gone draws as a missing image.
    void drawImage(CanvasContext2D* canvas, uint32_t op, const uint32_t* c, size_t length) const
    {
        const uint32_t n = c[1];
        if (length != size_t(n) + 2 || (n != 3 && n != 5 && n != 9))
            return;
        auto withNumbers = [&](auto&& draw) {
            if (n == 3)
                draw(f(c, 3), f(c, 4));
            else if (n == 5)
                draw(f(c, 3), f(c, 4), f(c, 5), f(c, 6));
            else
                draw(f(c, 3), f(c, 4), f(c, 5), f(c, 6), f(c, 7), f(c, 8), f(c, 9), f(c, 10));
        };
        if (op == batch::canvas::nativeDrawCanvas) {
            const BatchTarget* target = batch_.target(c[2]);
            if (CanvasContext2D* source = target ? target->canvas : nullptr) {
                withNumbers([&](auto... numbers) { canvas->drawCanvas(source, numbers...); });
                return;
            }
        }
        Image* image = op == batch::canvas::nativeDrawImage ? findImage(c[2]) : nullptr;
        withNumbers([&](auto... numbers) { canvas->drawImage(image, numbers...); });
    }

    GLBatch& batch_;
    const uint32_t* const words_;
    const size_t count_;
    Context* webgl_ = nullptr;
    CanvasContext2D* canvas_ = nullptr;
};

} // namespace

void runBatchCommands(GLBatch& batch, std::span<const uint32_t> buffer, int64_t count)
{
    // Outside input: the count is cut to the buffer, so nothing is read past it.
    size_t words = count > 0 ? size_t(count) : 0;
    if (words > buffer.size()) {
        runtimeLog(LogLevel::Error, "glbatch: %lld words asked of a buffer of %zu words", static_cast<long long>(count),
                   buffer.size());
        words = buffer.size();
    }
    if (!batch.currentTarget && (buffer.empty() || buffer[0] != batch::control::selectTarget)) {
        runtimeLog(LogLevel::Error, "%s", kContextLost);
        return;
    }
    if (words < 1)
        return;
    Runner(batch, buffer.data(), words).run();
}

} // namespace tolvan
