#include "runtime/graphics/vector/TextCommand.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/vector/TextTexture.h"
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

bool placeTextCommand(const TextCommand& command, PlacedText& placed)
{
    if (!command.face || command.text.empty())
        return false;
    placed.texture = textTextures().find(command.face, command.text, command.rgb, command.stroke, maxTextureSide());
    if (!placed.texture)
        return false;

    const float scale = command.scale > 0 ? command.scale : 1.0f;
    const float width = float(placed.texture->width()) / scale;
    const float height = float(placed.texture->height()) / scale;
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

    const float corners[4][2] = {{x, y + height}, {x, y}, {x + width, y + height}, {x + width, y}};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (size_t i = 0; i < 4; ++i) {
        VectorVertex& vertex = placed.corners[i];
        transform2d::apply(command.transform, corners[i][0], corners[i][1], vertex.x, vertex.y);
        vertex.u = uv[i][0];
        vertex.v = uv[i][1];
    }
    return true;
}

void releaseTextResources()
{
    FontCache::shared().release();
    textTextures().clear();
}

} // namespace tolvan
