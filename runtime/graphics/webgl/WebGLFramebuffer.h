#pragma once
// A WebGL framebuffer object. Framebuffers are not shared between GL contexts, so it
// remembers the one that made it and is deleted there; the context that made it clears that
// link when it goes first (the name then went with it).

#include "runtime/graphics/webgl/WebGLObject.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tolvan {

class GLContextBase;

class WebGLFramebuffer : public WebGLObject {
public:
    ~WebGLFramebuffer() override;
    void ensureJsObject(JSContextRef context) override;

    // The GL context that made it, or none once it is gone.
    GLContextBase* maker() const;

    // A WebGL context's own GL context, emptied when that goes.
    std::shared_ptr<GLContextBase*> glContext;
    // Made on the screen context, which lives as long as the runtime's graphics environment.
    bool madeOnScreen = false;

    // What the script attached, by WebGL attachment point: WebGL 1 judges completeness by these,
    // where OpenGL ES 3 would take combinations WebGL 1 refuses. Each holds its object.
    enum Point { Color0, Depth, Stencil, DepthStencil, PointCount };
    struct Attachment {
        WebGLObject* object = nullptr; // a WebGLTexture or a WebGLRenderbuffer, counted
        bool isTexture = false;
        uint32_t textarget = 0;
    };
    // The point of a WebGL attachment enum; PointCount for any other value.
    static Point pointOf(uint32_t attachment);
    void attach(Point point, WebGLObject* object, bool isTexture, uint32_t textarget);
    const Attachment& attachment(Point point) const { return attachments_[point]; }
    // The object taken off every point that holds it, in GL too: this framebuffer must be the
    // bound one.
    void detach(const WebGLObject& object);
    // Every point emptied in the records only, as GL empties them when the framebuffer goes.
    void detachAll();
    // A deleted texture's or renderbuffer's kept GL name deleted once no point holds it.
    static void releaseName(WebGLObject& object, bool isTexture);

    // The completeness last worked out, and the storage generation it holds for.
    uint64_t checkedGeneration = 0;
    uint32_t status = 0;

private:
    void release(Attachment& slot);

    std::array<Attachment, PointCount> attachments_ {};
};

} // namespace tolvan
