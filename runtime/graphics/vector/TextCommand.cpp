#include "runtime/graphics/vector/TextCommand.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/vector/TextTexture.h"
#include "runtime/graphics/vector/TextTextureCache.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>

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

bool placeTextCommand(const TextCommand& command, PlacedText& placed, float viewWidth, float viewHeight)
{
    if (!command.face || command.text.empty())
        return false;
    const VectorTransform& t = command.transform;
    const float det = t[0] * t[3] - t[1] * t[2];
    // A matrix that is not finite, or flattens everything, shows no text.
    for (float value : t) {
        if (!std::isfinite(value))
            return false;
    }
    if (!std::isfinite(det) || det == 0 || !std::isfinite(command.x) || !std::isfinite(command.y))
        return false;
    const float scale = command.scale > 0 && std::isfinite(command.scale) ? command.scale : 1.0f;

    // The whole bitmap's top-left corner, in canvas units before the matrix: the bitmap keeps
    // half the outline width free on every side; the text's own box inside that margin is what
    // the alignment and the baseline place, for fills as for outlines.
    auto origin = [&](double fullWidth, double fullHeight, double& x, double& y) {
        const double width = fullWidth / scale, height = fullHeight / scale;
        const double margin = command.face->strokeWidth() / 2 / scale;
        x = command.x - margin;
        y = command.y - margin;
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
    };
    // The part of a bitmap too large to draw whole that lands inside the target: the target's
    // corners taken back through the matrix bound it.
    auto visible = [&](double fullWidth, double fullHeight) {
        double x = 0, y = 0;
        origin(fullWidth, fullHeight, x, y);
        double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
        for (const auto& corner : {std::array<double, 2>{0, 0}, std::array<double, 2>{viewWidth, 0},
                                   std::array<double, 2>{0, viewHeight}, std::array<double, 2>{viewWidth, viewHeight}}) {
            const double dx = corner[0] - t[4], dy = corner[1] - t[5];
            const double ux = (t[3] * dx - t[2] * dy) / det, uy = (t[0] * dy - t[1] * dx) / det;
            // In the bitmap's pixels.
            const double px = (ux - x) * scale, py = (uy - y) * scale;
            left = std::min(left, px), right = std::max(right, px), top = std::min(top, py), bottom = std::max(bottom, py);
        }
        TextWindow window;
        window.left = std::clamp(std::floor(left) - 1, 0.0, fullWidth);
        window.top = std::clamp(std::floor(top) - 1, 0.0, fullHeight);
        window.width = std::clamp(std::ceil(right) + 1, 0.0, fullWidth) - window.left;
        window.height = std::clamp(std::ceil(bottom) + 1, 0.0, fullHeight) - window.top;
        const double bytes = window.width * window.height * 4;
        window.resolution = bytes > TextRasterizer::kMaxBitmapBytes ? std::sqrt(TextRasterizer::kMaxBitmapBytes / bytes) * 0.99 : 1.0;
        return window;
    };
    placed.texture = textTextures().find(command.face, command.text, command.rgb, command.stroke, maxTextureSide(), visible);
    if (!placed.texture)
        return false;

    double x = 0, y = 0;
    const TextWindow& window = placed.texture->window();
    origin(placed.texture->fullWidth(), placed.texture->fullHeight(), x, y);
    const float left = float(x + window.left / scale), top = float(y + window.top / scale);
    const float width = float(window.width / scale), height = float(window.height / scale);
    // The texture's own pixels may reach a little past the window (rounded up at its resolution).
    const float u = float(window.width * window.resolution / placed.texture->width());
    const float v = float(window.height * window.resolution / placed.texture->height());
    const float corners[4][2] = {{left, top + height}, {left, top}, {left + width, top + height}, {left + width, top}};
    const float uv[4][2] = {{0, v}, {0, 0}, {u, v}, {u, 0}};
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
