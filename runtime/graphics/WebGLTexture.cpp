#include "runtime/graphics/WebGLTexture.h"

#include "runtime/graphics/GLCalls.h"
#include "runtime/graphics/GLContextBase.h"
#include "runtime/graphics/GraphicsEnvironment.h"
#include "runtime/graphics/ImageCache.h"
#include "runtime/graphics/WebGLBindings.h"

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
