#include "runtime/graphics/displaylist/render/NodeTexture.h"

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/SpriteNode.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"
#include "runtime/graphics/gl/GLCalls.h"

#include <epoxy/gl.h>

namespace tolvan {

NodeTexture::~NodeTexture() { gl::deleteTextures(name); }

void NodeTexture::upload(int32_t w, int32_t h, const uint8_t* rgba)
{
    if (!name)
        name = gl::genTextures();
    gl::bindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (w == width && h == height)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    width = w;
    height = h;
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
    const auto* texture = dynamic_cast<const NodeTexture*>(cache);
    return texture && texture->valid ? texture->name : 0;
}

} // namespace tolvan
