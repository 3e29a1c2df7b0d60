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
    if (auto found = faces_.find(key); found != faces_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return found->second->second;
    }
    auto face = FontFace::load(key.name, isFile, key.size, key.strokeWidth, key.bold, key.italic);
    order_.emplace_front(key, face);
    faces_.emplace(key, order_.begin());
    while (order_.size() > kMaxFaces) {
        faces_.erase(order_.back().first);
        order_.pop_back();
    }
    return face;
}

void FontCache::release()
{
    faces_.clear();
    order_.clear();
    SystemFontFallback::shared().clear();
}

} // namespace tolvan
