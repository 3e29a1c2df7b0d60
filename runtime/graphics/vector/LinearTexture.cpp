/*
 * Uploads a single-level RGBA texture and sets how it is sampled.
 */
#include "runtime/graphics/vector/LinearTexture.h"

#include "runtime/graphics/gl/GLCalls.h"

#include <epoxy/gl.h>

namespace tolvan {

void specifyLinearTexture(uint32_t texture, int32_t width, int32_t height, const void* pixels)
{
    gl::bindTexture(GL_TEXTURE_2D, texture);
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Puts GL's default alignment back for later uploads.
    gl::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL's default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete without this.
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace tolvan
