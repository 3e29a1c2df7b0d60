/*
 * Frees its block through clear() before taking in other contents, and leaves null and zero behind
 * when the block moves out, so that a block has one owner at a time.
 */
#include "base/ByteBuffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace tolvan {

void ByteBuffer::moveFrom(ByteBuffer& other)
{
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
}

void ByteBuffer::clear()
{
    free(data_);
    data_ = nullptr;
    size_ = 0;
}

void ByteBuffer::swap(ByteBuffer& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

bool ByteBuffer::assignBytes(const void* bytes, size_t size)
{
    // Copying the buffer onto itself must stop here: clear() would free the source before memcpy
    // reads it.
    if (bytes == data_ && size == size_)
        return true;
    clear();
    if (!bytes || !size)
        return true;
    data_ = static_cast<uint8_t*>(malloc(size));
    if (!data_)
        return false;
    memcpy(data_, bytes, size);
    size_ = size;
    return true;
}

void ByteBuffer::adopt(void* bytes, size_t size)
{
    // The block already held, handed back with a new count, must not be freed.
    if (bytes != data_)
        clear();
    data_ = static_cast<uint8_t*>(bytes);
    size_ = bytes ? size : 0;
}

uint8_t* ByteBuffer::release()
{
    size_ = 0;
    return std::exchange(data_, nullptr);
}

} // namespace tolvan
