#include "runtime/graphics/gl/ClearToDefaults.h"

#include <epoxy/gl.h>

namespace tolvan {

void clearToDefaults(uint32_t mask)
{
    // Raw calls, every state put back as it was: the state cache stays true.
    GLfloat colour[4] = {}, depth = 1;
    GLint stencil = 0, stencilFront = 0, stencilBack = 0;
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}, depthMask = GL_TRUE;
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencil);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilFront);
    glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &stencilBack);

    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFF);
    glClearColor(0, 0, 0, 0);
    glClearDepthf(1);
    glClearStencil(0);
    glClear(mask);

    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
    glStencilMaskSeparate(GL_FRONT, GLuint(stencilFront));
    glStencilMaskSeparate(GL_BACK, GLuint(stencilBack));
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClearDepthf(depth);
    glClearStencil(stencil);
}

} // namespace tolvan
