#include "runtime/graphics/vector/TextCommand.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/vector/TextTextureCache.h"

#include <epoxy/gl.h>

namespace tolvan {

namespace {

// The textures of the texts drawn lately, made on the first draw. Never destroyed: at exit no
// GL context is current; the player's destruction empties it.
TextTextureCache& textTextures()
{
    static TextTextureCache* cache = new TextTextureCache;
    return *cache;
}

int32_t maxTextureSide()
{
    static const int32_t side = [] {
        int32_t value = 0;
        gl::getIntegerv(GL_MAX_TEXTURE_SIZE, &value);
        return value > 0 ? value : 2048;
    }();
    return side;
}

} // namespace

void drawTextCommand(TextCommand& command, float, float, bool)
{
    if (!command.face || command.text.empty())
        return;
    const TextTextureCache::Entry* bitmap =
        textTextures().find(command.face, command.text, command.rgb, command.stroke, maxTextureSide());
    if (!bitmap)
        return;
    gl::bindTexture(GL_TEXTURE_2D, bitmap->texture);

    const float scale = command.scale > 0 ? command.scale : 1.0f;
    const float width = float(bitmap->width) / scale;
    const float height = float(bitmap->height) / scale;
    // The bitmap keeps half the outline width free on every side; the text's own box inside
    // that margin is what the alignment and the baseline place, for fills as for outlines.
    const float margin = command.face->strokeWidth() / 2 / scale;
    float x = command.x - margin;
    float y = command.y - margin;
    if (command.align == 2)
        x -= width - 2 * margin;
    else if (command.align == 1)
        x -= width / 2 - margin;
    if (command.baseline == 0)
        y -= command.face->ascent() / scale;
    else if (command.baseline == 5)
        y -= height - 2 * margin;
    else if (command.baseline == 3)
        y -= height / 2 - margin;

    // {x, y, u, v} for the corners (x, y + h), (x, y), (x + w, y + h), (x + w, y).
    const float corners[4][2] = {{x, y + height}, {x, y}, {x + width, y + height}, {x + width, y}};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    float vertices[16];
    for (int i = 0; i < 4; ++i) {
        transform2d::apply(command.transform, corners[i][0], corners[i][1], vertices[i * 4], vertices[i * 4 + 1]);
        vertices[i * 4 + 2] = uv[i][0];
        vertices[i * 4 + 3] = uv[i][1];
    }
    static const uint16_t indices[6] = {2, 1, 0, 1, 2, 3};
    gl::vertexAttribPointer(0, 2, GL_FLOAT, false, 16, reinterpret_cast<uintptr_t>(vertices));
    gl::vertexAttribPointer(1, 2, GL_FLOAT, false, 16, reinterpret_cast<uintptr_t>(vertices + 2));
    gl::drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, reinterpret_cast<uintptr_t>(indices));
}

void releaseTextResources()
{
    FontCache::shared().release();
    textTextures().clear();
}

} // namespace tolvan
