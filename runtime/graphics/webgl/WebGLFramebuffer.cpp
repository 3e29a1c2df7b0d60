#include "runtime/graphics/webgl/WebGLFramebuffer.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/webgl/WebGLBindings.h"

#include <epoxy/gl.h>

namespace tolvan {

WebGLFramebuffer::~WebGLFramebuffer()
{
    GLContextBase* made = name != 0 ? maker() : nullptr;
    GLContextBase* previous = currentGLContext();
    if (made)
        made->makeContextCurrent();
    detachAll();
    if (!made)
        return;
    gl::deleteFramebuffers(name);
    if (previous)
        previous->makeContextCurrent();
}

GLContextBase* WebGLFramebuffer::maker() const
{
    if (madeOnScreen)
        return graphicsEnvironment().screen;
    return glContext ? *glContext : nullptr;
}

WebGLFramebuffer::Point WebGLFramebuffer::pointOf(uint32_t attachment)
{
    switch (attachment) {
    case GL_COLOR_ATTACHMENT0: return Color0;
    case GL_DEPTH_ATTACHMENT: return Depth;
    case GL_STENCIL_ATTACHMENT: return Stencil;
    case GL_DEPTH_STENCIL_ATTACHMENT: return DepthStencil;
    default: return PointCount;
    }
}

void WebGLFramebuffer::attach(Point point, WebGLObject* object, bool isTexture, uint32_t textarget)
{
    if (point >= PointCount)
        return;
    if (object) {
        NativeObject::addRef(object);
        ++object->attachmentCount;
    }
    Attachment& slot = attachments_[point];
    release(slot);
    slot = {object, isTexture, textarget};
}

void WebGLFramebuffer::detach(const WebGLObject& object)
{
    static constexpr GLenum points[PointCount] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT,
                                                  GL_DEPTH_STENCIL_ATTACHMENT};
    for (int p = 0; p < PointCount; ++p) {
        Attachment& slot = attachments_[p];
        if (slot.object != &object)
            continue;
        // Its GL name may live on for other framebuffers, and GL detaches only what it deletes:
        // taken off here as a delete takes it off the bound framebuffer.
        if (slot.isTexture)
            gl::framebufferTexture2D(GL_FRAMEBUFFER, points[p], slot.textarget, 0, 0);
        else
            gl::framebufferRenderbuffer(GL_FRAMEBUFFER, points[p], GL_RENDERBUFFER, 0);
        release(slot);
    }
}

void WebGLFramebuffer::detachAll()
{
    for (Attachment& slot : attachments_)
        release(slot);
}

void WebGLFramebuffer::release(Attachment& slot)
{
    WebGLObject* object = slot.object;
    const bool isTexture = slot.isTexture;
    slot = {};
    if (!object)
        return;
    --object->attachmentCount;
    releaseName(*object, isTexture);
    NativeObject::unref(object);
}

void WebGLFramebuffer::releaseName(WebGLObject& object, bool isTexture)
{
    if (object.name != 0 || object.keptName == 0 || object.attachmentCount > 0)
        return;
    // Texture and renderbuffer names live in the shared group: any runtime context will do.
    if (currentGLContext()) {
        if (isTexture)
            gl::deleteTextures(object.keptName);
        else
            gl::deleteRenderbuffers(object.keptName);
    }
    object.keptName = 0;
}

void WebGLFramebuffer::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(webGLFramebufferScriptClass), this);
}

} // namespace tolvan
