#include "runtime/graphics/webgl/WebGLBuffer.h"

#include "runtime/graphics/gl/GLCalls.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/webgl/WebGLBindings.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace tolvan {
namespace {

// Ranges remembered per buffer; a game draws few distinct ranges of one buffer.
constexpr size_t kMaxCachedRanges = 256;

template <typename T>
uint32_t largest(const uint8_t* bytes, size_t count)
{
    uint32_t result = 0;
    for (size_t i = 0; i < count; ++i) {
        T value;
        std::memcpy(&value, bytes + i * sizeof(T), sizeof(T));
        result = std::max<uint32_t>(result, value);
    }
    return result;
}

} // namespace

WebGLBuffer::~WebGLBuffer()
{
    // Names live in the shared group: deleting needs some runtime context current.
    if (name != 0 && currentGLContext())
        gl::deleteBuffers(name);
}

void WebGLBuffer::ensureJsObject(JSContextRef context) { createJsObject(context, scriptClassRef(webGLBufferScriptClass), this); }

void WebGLBuffer::storeIndices(const void* data, size_t size)
{
    if (data)
        indices_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    else
        indices_.assign(size, 0);
    maxIndexCache_.clear();
}

void WebGLBuffer::updateIndices(size_t offset, const void* data, size_t length)
{
    if (length)
        std::memcpy(indices_.data() + offset, data, length);
    maxIndexCache_.clear();
}

uint32_t WebGLBuffer::maxIndex(uint32_t type, size_t offset, size_t count)
{
    const auto key = std::make_tuple(type, offset, count);
    auto found = maxIndexCache_.find(key);
    if (found != maxIndexCache_.end())
        return found->second;
    const uint8_t* start = indices_.data() + offset;
    const uint32_t result = type == GL_UNSIGNED_SHORT ? largest<uint16_t>(start, count) : largest<uint8_t>(start, count);
    if (maxIndexCache_.size() >= kMaxCachedRanges)
        maxIndexCache_.clear();
    maxIndexCache_.emplace(key, result);
    return result;
}

} // namespace tolvan
