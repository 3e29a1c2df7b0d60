/*
 * Keeps one node's picture in GL memory in one of three forms: a slot of the shared atlas, a
 * clamped texture of its own, or a repeating texture of its own that is filled piece by piece. A
 * whole picture comes in through upload, which picks between the first two; a wrapped one needs
 * makeWrapped before any writeWrapped. Either way the texels are entered in the ledger, and
 * mapSource later turns the form in use into a quad's source rectangle.
 */
#include "runtime/graphics/displaylist/render/NodeTexture.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/SpriteNode.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"
#include "runtime/graphics/displaylist/render/PictureLedger.h"
#include "runtime/graphics/displaylist/render/Renderer.h"
#include "runtime/graphics/gl/GLCalls.h"

#include <epoxy/gl.h>

namespace tolvan {

NodeTexture::~NodeTexture()
{
    if (own_)
        gl::deleteTextures(own_);
    count(nullptr, 0);
}

void NodeTexture::release()
{
    slot_ = {};
    if (own_) {
        gl::deleteTextures(own_);
        // The sizes are cleared with the name: a new texture has no storage, and a remembered size
        // that matched would send the next upload to glTexSubImage2D, which needs storage.
        own_ = ownWidth_ = ownHeight_ = 0;
    }
    width = height = 0;
    valid = false;
    wrapped_ = false;
    held = {};
    count(nullptr, 0);
}

// Leaves width, height, the origin and valid as they were, so these are the caller's to set. At an
// unchanged size the storage is reused, but held is cleared, so older texels no longer count as
// drawn.
void NodeTexture::makeWrapped(int32_t w, int32_t h, const std::shared_ptr<PictureLedger>& ledger)
{
    slot_ = {};
    if (!own_)
        own_ = gl::genTextures();
    gl::bindTexture(GL_TEXTURE_2D, own_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    if (w != ownWidth_ || h != ownHeight_)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ownWidth_ = w;
    ownHeight_ = h;
    wrapped_ = true;
    held = {};
    count(ledger, uint64_t(w) * uint64_t(h));
}

// The piece must lie inside the texture, since GL repeats only when sampling: one that crosses an
// edge has to be written in parts.
void NodeTexture::writeWrapped(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* rgba)
{
    gl::bindTexture(GL_TEXTURE_2D, own_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void NodeTexture::count(const std::shared_ptr<PictureLedger>& ledger, uint64_t texels)
{
    // The old share goes back to the ledger it was entered in, which may differ from the new one.
    // A 100 by 50 picture replaced by a 200 by 50 one takes out 5000, then enters 10000.
    if (ledger_)
        ledger_->change(counted_, 0);
    ledger_ = ledger;
    counted_ = ledger ? texels : 0;
    if (ledger_)
        ledger_->change(0, counted_);
}

void NodeTexture::upload(int32_t w, int32_t h, const uint8_t* rgba, TextureAtlas* atlas,
                         const std::shared_ptr<PictureLedger>& ledger)
{
    // A slot that still fits is kept unless the picture shrank to a fraction of it.
    const bool keep = slot_.fits(w, h) && slot_.rect().height <= 2 * (h + 2) && slot_.rect().width <= 2 * (w + 2);
    // A 100 by 20 picture keeps a slot of up to 204 by 44. A kept slot is used even when no atlas
    // is passed.
    if (!keep && atlas)
        slot_ = atlas->place(w, h);
    else if (!keep)
        slot_ = {};
    if (slot_) {
        if (own_) {
            gl::deleteTextures(own_);
            own_ = ownWidth_ = ownHeight_ = 0;
        }
        slot_.upload(w, h, rgba);
    } else {
        uploadOwn(w, h, rgba);
    }
    width = w;
    height = h;
    wrapped_ = false;
    held = {};
    count(ledger, uint64_t(w) * uint64_t(h));
}

void NodeTexture::uploadOwn(int32_t w, int32_t h, const uint8_t* rgba)
{
    if (!own_)
        own_ = gl::genTextures();
    gl::bindTexture(GL_TEXTURE_2D, own_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Set on each upload because makeWrapped may have left this texture repeating, and linear
    // filtering would then blend opposite edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (w == ownWidth_ && h == ownHeight_)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    ownWidth_ = w;
    ownHeight_ = h;
}

void NodeTexture::mapSource(QuadSource& quad) const
{
    if (width <= 0 || height <= 0)
        return;
    quad.sw = float(width);
    quad.sh = float(height);
    // With a texture 256 wide, an origin of 200 and a width of 100, the source runs from 200 to
    // 300, and its last 44 columns are read from columns 0 to 43.
    if (wrapped_) {
        // The picture may run on past the texture's right or bottom edge into its left or top:
        // the texture repeats.
        quad.sx = float(originX);
        quad.sy = float(originY);
        quad.textureWidth = float(ownWidth_);
        quad.textureHeight = float(ownHeight_);
    } else if (slot_) {
        quad.sx = float(slot_.x());
        quad.sy = float(slot_.y());
        quad.textureWidth = quad.textureHeight = float(TextureAtlas::kPageSide);
    } else {
        quad.sx = quad.sy = 0;
        quad.textureWidth = float(width);
        quad.textureHeight = float(height);
    }
}

uint32_t NodeTexture::drawable(const DisplayList& list, int32_t nodeId, bool text)
{
    DisplayNode* node = list.node(nodeId);
    if (!node) {
        runtimeLog(LogLevel::Error, "%s%d", text ? "draw text id error = " : "draw graphic id error = ", nodeId);
        return 0;
    }
    RenderCache* cache = nullptr;
    if (node->kind == NodeKind::Text)
        cache = static_cast<TextFieldNode*>(node)->cachedDrawing.get();
    else if (node->kind == NodeKind::Graphics)
        cache = static_cast<GraphicsNode*>(node)->cachedDrawing.get();
    else if (node->kind == NodeKind::Sprite)
        cache = static_cast<SpriteNode*>(node)->graphics->cachedDrawing.get();
    // The cast gives null for an empty cache or another kind of cache, so both answer 0 without a
    // log entry.
    const auto* texture = dynamic_cast<const NodeTexture*>(cache);
    return texture && texture->valid ? texture->texture() : 0;
}

} // namespace tolvan
