#pragma once
// A WebGL buffer object. WebGL 1.0 gives a buffer one target for its life (section 6.1), and
// an element buffer keeps a copy of its indices, so that draws check the vertices an index
// names before GL reads them (section 6.4). The largest index of each range drawn is kept
// until the data changes.

#include "runtime/graphics/webgl/WebGLObject.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace tolvan {

class WebGLBuffer : public WebGLObject {
public:
    ~WebGLBuffer() override;
    void ensureJsObject(JSContextRef context) override;

    // ARRAY_BUFFER or ELEMENT_ARRAY_BUFFER once first bound; 0 before.
    uint32_t target = 0;

    // The copy of an element buffer, `size` bytes after bufferData (null data: zeros).
    void storeIndices(const void* data, size_t size);
    // bufferSubData: the range is inside the copy.
    void updateIndices(size_t offset, const void* data, size_t length);
    size_t indexBytes() const { return indices_.size(); }
    // The largest of `count` indices of `type` (UNSIGNED_BYTE or UNSIGNED_SHORT) at byte
    // `offset`; the range lies inside the copy.
    uint32_t maxIndex(uint32_t type, size_t offset, size_t count);

private:
    std::vector<uint8_t> indices_;
    std::map<std::tuple<uint32_t, size_t, size_t>, uint32_t> maxIndexCache_;
};

} // namespace tolvan
