#pragma once
// Owned bytes from the C allocator, as the C libraries (zlib, stb, curl) hand them over.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvan {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&& other) noexcept { moveFrom(other); }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept
    {
        if (this != &other)
            moveFrom(other);
        return *this;
    }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { clear(); }

    // Takes the other's storage; the other becomes empty.
    void moveFrom(ByteBuffer& other);
    void clear();
    void swap(ByteBuffer& other) noexcept;
    // Copies another buffer.
    void assign(const ByteBuffer& other) { assignBytes(other.data_, other.size_); }
    // Copies `size` bytes; zero bytes leave the buffer empty. False when allocation failed.
    bool assignBytes(const void* bytes, size_t size);
    // Takes bytes from the C allocator (malloc/realloc) and their count.
    void adopt(void* bytes, size_t size);
    // Hands the storage to the caller, who frees it with free().
    uint8_t* release();

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return !data_ || !size_; }
    std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace tolvan
