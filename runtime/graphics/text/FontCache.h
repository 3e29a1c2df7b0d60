#pragma once
// The process-wide cache of faces by key. Faces live until release(); a size or style change
// costs one face load, once. Main thread only.

#include "runtime/graphics/text/FontKey.h"

#include <memory>
#include <unordered_map>

namespace tolvan {

class FontFace;

class FontCache {
public:
    static FontCache& shared();

    // The face of the key; the name is a file when `isFile`.
    std::shared_ptr<FontFace> face(const FontKey& key, bool isFile);
    size_t size() const { return faces_.size(); }
    // Drops every face and the fallback fonts (player destruction).
    void release();

private:
    FontCache();
    std::unordered_map<FontKey, std::shared_ptr<FontFace>, FontKeyHash> faces_;
};

} // namespace tolvan
