#include "runtime/graphics/text/TextRenderer.h"

#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/TextLayout.h"

namespace tolvan {

TextRenderer::TextRenderer(FileResolver resolver) : resolver_(std::move(resolver)) {}

void TextRenderer::setFontPath(const std::string& text)
{
    if (text == requestedPath_)
        return;
    requestedPath_ = text;
    const std::string file = resolver_ ? resolver_(text) : std::string();
    fontIsFile_ = !file.empty();
    fontName_ = fontIsFile_ ? file : text;
}

std::shared_ptr<FontFace> TextRenderer::face(float size, float strokeWidth, bool bold, bool italic) const
{
    return FontCache::shared().face({size, strokeWidth, fontName_, bold, italic}, fontIsFile_);
}

float TextRenderer::measureText(const std::string& text, bool bold, bool italic, float size) const
{
    return TextLayout(face(size, 0, bold, italic), text).width();
}

int64_t TextRenderer::cutText(const std::string& text, bool bold, bool italic, float width, float size) const
{
    return TextLayout(face(size, 0, bold, italic), text).cut(width);
}

} // namespace tolvan
