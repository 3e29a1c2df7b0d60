#include "runtime/graphics/webgl/WebGLRenderingContext.h"

#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/gl/TextureBindingScope.h"
#include "runtime/graphics/webgl/ExtensionRegistry.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLBindings.h"
#include "runtime/graphics/webgl/WebGLBuffer.h"
#include "runtime/graphics/webgl/WebGLFramebuffer.h"
#include "runtime/graphics/webgl/WebGLProgram.h"
#include "runtime/graphics/webgl/WebGLRenderbuffer.h"
#include "runtime/graphics/webgl/WebGLShader.h"
#include "runtime/graphics/webgl/WebGLTexture.h"

#include <epoxy/gl.h>

namespace tolvan {

namespace {

// The script deleted the object: its GL name goes now, and the object, which scripts may still
// hold, keeps name 0 so that its destructor deletes nothing.
void dropName(WebGLObject* object, void (*deleteName)(uint32_t))
{
    if (object->name)
        deleteName(object->name);
    object->name = 0;
}

} // namespace

WebGLRenderingContext::WebGLRenderingContext() : DrawingContext(true) {}

WebGLRenderingContext* WebGLRenderingContext::create(bool isScreen)
{
    auto* context = new WebGLRenderingContext();
    if (isScreen && graphicsEnvironment().screen) {
        context->attachGLContext(graphicsEnvironment().screen);
        // The screen's context outlives its script wrapper.
        NativeObject::addRef(context);
    }
    return context;
}

WebGLRenderingContext::~WebGLRenderingContext()
{
    NativeObject::unref(offscreenTexture_);
    offscreenTexture_ = nullptr;
    GLContextBase* screen = graphicsEnvironment().screen;
    if (glContext_ && glContext_->owner == this)
        glContext_->owner = nullptr;
    if (ownGLContext_) {
        if (ownContextLink_)
            *ownContextLink_ = nullptr;
        ownGLContext_.reset();
    }
    if (screen && screen->owner == this) {
        screen->owner = nullptr;
        // Its texture goes with it: the screen must not go on showing that name.
        screen->detachDrawingBuffer();
    }
    glContext_ = nullptr;
    extensions_.reset();
    NativeObject::unref(arrayBuffer_);
    NativeObject::unref(elementArrayBuffer_);
    for (WebGLBuffer* buffer : attribBuffers_)
        NativeObject::unref(buffer);
    attribBuffers_.clear();
    NativeObject::unref(framebuffer_);
    NativeObject::unref(renderbuffer_);
    NativeObject::unref(currentProgram_);
}

void WebGLRenderingContext::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(webGLRenderingContextScriptClass), this);
}

bool WebGLRenderingContext::isAttachedToScreen() const
{
    return glContext_ && glContext_ == graphicsEnvironment().screen;
}

void WebGLRenderingContext::attachGLContext(GLContextBase* context)
{
    GraphicsEnvironment& environment = graphicsEnvironment();
    GLContext* screen = environment.screen;
    if (!context) {
        if (screen && !environment.miniGame && !screen->owner) {
            context = screen;
        } else {
            if (!ownGLContext_)
                ownGLContext_ = std::make_unique<GLContextBase>(screen);
            context = ownGLContext_.get();
        }
    }
    if (!context->valid()) {
        // The platform could not make it (logged where it was made): from now on this answers
        // as a lost WebGL context, and nothing of it reaches GL.
        lost_ = true;
        ownGLContext_.reset();
        return;
    }
    context->owner = this;
    glContext_ = context;
    if (context == ownGLContext_.get() && !ownContextLink_)
        ownContextLink_ = std::make_shared<GLContextBase*>(context);

    context->makeContextCurrent();
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewportDims_);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    defaultFramebuffer_ = context->getDefaultFramebuffer();
    unpackPremultiply_ = false;
    const ScreenMetrics& metrics = screenMetrics();
    DrawingContext::viewport = {0, 0, metrics.screenPixelWidth(), metrics.screenPixelHeight()};
    scissorBox = DrawingContext::viewport;
    // GL starts with the boxes recorded here, as a fresh canvas context does.
    context->applyViewportAndScissor(true);

    if (context == screen || offscreenTexture_)
        return;
    offscreenTexture_ = createTexture();
    {
        TextureBindingScope keepBinding(context->stateCache());
        gl::bindTexture(GL_TEXTURE_2D, offscreenTexture_->name);
        gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    allocateColorStorage();
}

void WebGLRenderingContext::allocateColorStorage()
{
    if (!offscreenTexture_ || !glContext_)
        return;
    // The canvas's storage always goes to the context's own framebuffer, and the script's
    // bindings stay as the script left them.
    GLStateCache& cache = glContext_->stateCache();
    const uint32_t boundFramebuffer = cache.framebuffer;
    TextureBindingScope keepBinding(cache);
    gl::bindTexture(GL_TEXTURE_2D, offscreenTexture_->name);
    texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, canvasWidth_, canvasHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    gl::bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer_);
    gl::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, offscreenTexture_->name, 0);
    gl::bindFramebuffer(GL_FRAMEBUFFER, boundFramebuffer);
}

bool WebGLRenderingContext::ensureAttached()
{
    if (!glContext_ && !lost_)
        attachGLContext(nullptr);
    return !lost_;
}

uint32_t WebGLRenderingContext::takeLostError()
{
    // Reported once, as WebGL reports the loss; later calls find no error.
    if (!lost_ || lostErrorReported_)
        return GL_NO_ERROR;
    lostErrorReported_ = true;
    return GL_CONTEXT_LOST_WEBGL;
}

void WebGLRenderingContext::ensureCurrent()
{
    if (!glContext_)
        attachGLContext(nullptr);
    glContext_->makeContextCurrent();
}

void WebGLRenderingContext::setCanvasWidth(int32_t width)
{
    canvasWidth_ = width;
    if (!glContext_ || isAttachedToScreen() || !offscreenTexture_)
        return;
    glContext_->makeContextCurrent();
    glContext_->setViewportSize(canvasWidth_, canvasHeight_);
    allocateColorStorage();
    const GLStateCache& cache = glContext_->stateCache();
    const uint32_t boundFramebuffer = cache.framebuffer;
    const uint32_t boundRenderbuffer = cache.renderbuffer;
    gl::bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer_);
    glContext_->resizeStencilBuffer(canvasWidth_, canvasHeight_);
    gl::bindFramebuffer(GL_FRAMEBUFFER, boundFramebuffer);
    gl::bindRenderbuffer(GL_RENDERBUFFER, boundRenderbuffer);
}

void WebGLRenderingContext::setCanvasHeight(int32_t height)
{
    canvasHeight_ = height;
    // The same steps as for the width, with the stored width.
    setCanvasWidth(canvasWidth_);
}

void WebGLRenderingContext::drawToDrawingBuffer()
{
    GLContext* screen = graphicsEnvironment().screen;
    if (!screen)
        return;
    if (!screen->owner) {
        attachGLContext(screen);
        return;
    }
    if (screen->owner == static_cast<DrawingContext*>(this))
        return;
    if (!ensureAttached())
        return;
    screen->owner = this;
    // A context that draws on the screen itself has no texture to show: it takes the screen,
    // and the texture of the one it took it from stops being shown over its drawing.
    if (offscreenTexture_)
        screen->attachDrawingBuffer(offscreenTexture_->name);
    else
        screen->detachDrawingBuffer();
}

WebGLBuffer* WebGLRenderingContext::createBuffer()
{
    ensureCurrent();
    auto* buffer = new WebGLBuffer();
    buffer->name = gl::genBuffers();
    return buffer;
}

WebGLFramebuffer* WebGLRenderingContext::createFramebuffer()
{
    ensureCurrent();
    auto* framebuffer = new WebGLFramebuffer();
    framebuffer->name = gl::genFramebuffers();
    if (glContext_ == ownGLContext_.get())
        framebuffer->glContext = ownContextLink_;
    else
        framebuffer->madeOnScreen = true;
    return framebuffer;
}

WebGLProgram* WebGLRenderingContext::createProgram()
{
    ensureCurrent();
    auto* program = new WebGLProgram();
    program->name = gl::createProgram();
    return program;
}

WebGLRenderbuffer* WebGLRenderingContext::createRenderbuffer()
{
    ensureCurrent();
    auto* renderbuffer = new WebGLRenderbuffer();
    renderbuffer->name = gl::genRenderbuffers();
    return renderbuffer;
}

WebGLShader* WebGLRenderingContext::createShader(uint32_t type)
{
    ensureCurrent();
    if (!inList(EnumList::ShaderType, type)) {
        synthesizeError(GL_INVALID_ENUM);
        return nullptr;
    }
    auto* shader = new WebGLShader();
    shader->name = gl::createShader(type);
    shader->type = type;
    return shader;
}

WebGLTexture* WebGLRenderingContext::createTexture()
{
    ensureCurrent();
    auto* texture = new WebGLTexture();
    texture->name = gl::genTextures();
    if (ImageCache* cache = graphicsEnvironment().imageCache)
        cache->addTexture(texture);
    return texture;
}

void WebGLRenderingContext::deleteBuffer(WebGLBuffer* buffer)
{
    ensureCurrent();
    if (!buffer)
        return;
    dropName(buffer, gl::deleteBuffers);
    // GL takes a deleted buffer out of this context's bindings, the attribute arrays' too.
    for (WebGLBuffer*& slot : attribBuffers_) {
        if (slot == buffer)
            hold<WebGLBuffer>(slot, nullptr);
    }
    if (buffer == arrayBuffer_)
        hold<WebGLBuffer>(arrayBuffer_, nullptr);
    else if (buffer == elementArrayBuffer_)
        hold<WebGLBuffer>(elementArrayBuffer_, nullptr);
}

void WebGLRenderingContext::deleteFramebuffer(WebGLFramebuffer* framebuffer)
{
    ensureCurrent();
    if (!framebuffer)
        return;
    // Framebuffer names are per GL context: one made elsewhere is deleted where it was made.
    if (GLContextBase* maker = framebuffer->maker(); maker && framebuffer->name) {
        maker->makeContextCurrent();
        gl::deleteFramebuffers(framebuffer->name);
        glContext_->makeContextCurrent();
    }
    framebuffer->name = 0;
    framebuffer->detachAll();
    if (framebuffer == framebuffer_)
        bindFramebuffer(GL_FRAMEBUFFER, nullptr);
}

void WebGLRenderingContext::deleteProgram(WebGLProgram* program)
{
    ensureCurrent();
    if (!program)
        return;
    dropName(program, gl::deleteProgram);
    if (program == currentProgram_)
        hold<WebGLProgram>(currentProgram_, nullptr);
}

void WebGLRenderingContext::deleteRenderbuffer(WebGLRenderbuffer* renderbuffer)
{
    ensureCurrent();
    // WebGL 1.0 section 5.14: a second delete does nothing.
    if (!renderbuffer || renderbuffer->name == 0)
        return;
    storageChanged();
    if (renderbuffer == renderbuffer_) {
        // Its GL name may live on for framebuffers that are not bound, and GL unbinds only
        // what it deletes: unbound here as a delete would.
        if (renderbuffer->attachmentCount > 0)
            gl::bindRenderbuffer(GL_RENDERBUFFER, 0);
        hold<WebGLRenderbuffer>(renderbuffer_, nullptr);
    }
    deleteAttachable(*renderbuffer, false);
}

void WebGLRenderingContext::deleteShader(WebGLShader* shader)
{
    ensureCurrent();
    if (!shader)
        return;
    dropName(shader, gl::deleteShader);
}

void WebGLRenderingContext::deleteTexture(WebGLTexture* texture)
{
    ensureCurrent();
    // WebGL 1.0 section 5.14: a second delete does nothing.
    if (!texture || texture->name == 0)
        return;
    storageChanged();
    // Keep the object alive through the drop: the slots may hold the last reference.
    NativeObject::addRef(texture);
    // Its GL name may live on for framebuffers that are not bound, and GL unbinds only what it
    // deletes: unbound here as a delete would.
    if (texture->attachmentCount > 0)
        unbindFromUnits(*texture);
    glContext_->stateCache().dropTextureEverywhere(texture);
    if (ImageCache* cache = graphicsEnvironment().imageCache)
        cache->removeTexture(texture);
    deleteAttachable(*texture, true);
    NativeObject::unref(texture);
}

void WebGLRenderingContext::deleteAttachable(WebGLObject& object, bool isTexture)
{
    // WebGL 1.0 section 5.14 and OpenGL ES 2.0 section 4.4.3: only the bound framebuffer lets
    // go of it; the others keep it, so its GL name goes when the last of them lets go.
    object.keptName = object.name;
    object.name = 0;
    if (WebGLFramebuffer* bound = boundScriptFramebuffer())
        bound->detach(object);
    WebGLFramebuffer::releaseName(object, isTexture);
}

void WebGLRenderingContext::unbindFromUnits(const WebGLTexture& texture)
{
    GLStateCache& cache = glContext_->stateCache();
    bool unitChanged = false;
    for (int32_t unit = 0; unit < cache.heldUnitBound(); ++unit) {
        for (GLStateCache::TextureSlot slot : {GLStateCache::Slot2D, GLStateCache::SlotCubeMap}) {
            if (cache.heldTexture(unit, slot) != &texture)
                continue;
            const bool is2D = slot == GLStateCache::Slot2D;
            glActiveTexture(GL_TEXTURE0 + uint32_t(unit));
            unitChanged = true;
            // The runtime's own renderers bind past the script's records: only GL's binding counts.
            GLint bound = 0;
            glGetIntegerv(is2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP, &bound);
            if (GLuint(bound) == texture.name)
                glBindTexture(is2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, 0);
        }
    }
    if (unitChanged)
        glActiveTexture(GL_TEXTURE0 + cache.activeUnit);
}

} // namespace tolvan
