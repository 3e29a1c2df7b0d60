#pragma once
// The process-wide cache of faces by key, the most recently used kept up to a bound: a size or
// style change costs one face, made from the file's face already open (FontFile). A face the
// cache lets go lives on while a pending draw holds it. Main thread only.

#include "runtime/graphics/text/FontKey.h"

#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

namespace tolvan {

class FontFace;

class FontCache {
public:
    // Faces kept: a game's fonts at their sizes, with room for a scale that changes each frame.
    static constexpr size_t kMaxFaces = 64;

    static FontCache& shared();

    // The face of the key; the name is a file when `isFile`.
    std::shared_ptr<FontFace> face(const FontKey& key, bool isFile);
    size_t size() const { return faces_.size(); }
    // Drops every face and the fallback fonts (player destruction).
    void release();

private:
    FontCache();
    using Entry = std::pair<FontKey, std::shared_ptr<FontFace>>;
    std::list<Entry> order_; // most recently used first
    std::unordered_map<FontKey, std::list<Entry>::iterator, FontKeyHash> faces_;
};

} // namespace tolvan
