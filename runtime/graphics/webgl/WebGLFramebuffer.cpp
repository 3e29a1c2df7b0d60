#include "runtime/graphics/webgl/WebGLFramebuffer.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/webgl/WebGLBindings.h"

#include <epoxy/gl.h>

namespace tolvan {

WebGLFramebuffer::~WebGLFramebuffer()
{
    for (Attachment& attached : attachments_)
        NativeObject::unref(attached.object);
    GLContextBase* made = maker();
    if (name == 0 || !made)
        return;
    GLContextBase* previous = currentGLContext();
    made->makeContextCurrent();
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
    Attachment& slot = attachments_[point];
    NativeObject::addRef(object);
    NativeObject::unref(slot.object);
    slot = {object, isTexture, textarget};
}

void WebGLFramebuffer::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(webGLFramebufferScriptClass), this);
}

} // namespace tolvan
