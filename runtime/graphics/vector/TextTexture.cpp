#include "runtime/graphics/vector/TextTexture.h"

#include "runtime/graphics/gl/GLCalls.h"

namespace tolvan {

TextTexture::~TextTexture()
{
    if (name_)
        gl::deleteTextures(name_);
}

} // namespace tolvan
