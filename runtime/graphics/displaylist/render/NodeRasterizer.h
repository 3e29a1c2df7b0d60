#pragma once
// Rasterises text and graphics nodes into their textures when they are dirty, and measures
// text for layout. Fills, gradients and strokes of graphics paths are drawn with Cairo; text
// runs with the runtime's text rasterizer (fontconfig faces, per-character fallback). Both
// end as premultiplied RGBA uploaded to the node's NodeTexture, in the shared atlas when small
// enough. Main (GL) thread only.

#include "runtime/graphics/displaylist/render/TextureAtlas.h"
#include "runtime/graphics/text/TextRenderer.h"

#include <cstdint>
#include <map>
#include <string>

namespace tolvan {

class GraphicsNode;
class TextFieldNode;

class NodeRasterizer {
public:
    // `customFonts` (family to font file) belongs to the display list and outlives this: only
    // its files are read as fonts, whatever a family name says.
    explicit NodeRasterizer(const std::map<std::string, std::string>& customFonts);

    // The canvas scale the textures are made at (texture pixels per node unit).
    void setScale(float sx, float sy);

    // True when a texture was made; false leaves the node's texture invalid (nothing drawn).
    bool rasterizeText(TextFieldNode& node);
    bool rasterizeGraphics(GraphicsNode& node);

    float measure(const std::string& text, const std::string& family, bool bold, bool italic, float size);
    int cut(const std::string& text, const std::string& family, bool bold, bool italic, float width, float size);

private:
    int32_t maxSide();

    const std::map<std::string, std::string>& customFonts_;
    TextRenderer fonts_;
    float scaleX_ = 1;
    float scaleY_ = 1;
    int32_t maxSide_ = 0;
    TextureAtlas atlas_;
};

} // namespace tolvan
