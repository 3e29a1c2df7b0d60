#include "runtime/graphics/webgl/WebGLTexture.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLBindings.h"

namespace tolvan {

WebGLTexture::~WebGLTexture()
{
    if (ImageCache* cache = graphicsEnvironment().imageCache)
        cache->removeTexture(this);
    if (name != 0 && currentGLContext())
        gl::deleteTextures(name);
}

void WebGLTexture::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(webGLTextureScriptClass), this);
}

} // namespace tolvan
