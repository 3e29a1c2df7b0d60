#include "runtime/graphics/text/FontCache.h"

#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/SystemFontFallback.h"

namespace tolvan {

FontCache::FontCache()
{
    faces_.max_load_factor(1.0f);
}

FontCache& FontCache::shared()
{
    static FontCache cache;
    return cache;
}

std::shared_ptr<FontFace> FontCache::face(const FontKey& key, bool isFile)
{
    auto found = faces_.find(key);
    if (found != faces_.end())
        return found->second;
    auto face = FontFace::load(key.name, isFile, key.size, key.strokeWidth, key.bold, key.italic);
    faces_.emplace(key, face);
    return face;
}

void FontCache::release()
{
    faces_.clear();
    SystemFontFallback::shared().clear();
}

} // namespace tolvan
