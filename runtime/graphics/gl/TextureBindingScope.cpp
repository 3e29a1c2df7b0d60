#include "runtime/graphics/gl/TextureBindingScope.h"

#include "runtime/graphics/gl/GLStateCache.h"

#include <epoxy/gl.h>

namespace tolvan {

TextureBindingScope::TextureBindingScope(GLStateCache& cache)
    : cache_(cache), recordedTarget_(cache.textureTarget), recordedTexture_(cache.texture)
{
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    bound2D_ = uint32_t(bound);
}

TextureBindingScope::~TextureBindingScope()
{
    // Raw, and the record put back by hand: the binding returns to what the script made.
    glBindTexture(GL_TEXTURE_2D, bound2D_);
    cache_.textureTarget = recordedTarget_;
    cache_.texture = recordedTexture_;
}

} // namespace tolvan
