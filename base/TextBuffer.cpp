/*
 * Collects text in the inline block and moves to the heap when that is full. The appends call grow
 * when room is short and keep length_ below capacity_, with a NUL at length_, so c_str can be used
 * at once.
 */
#include "base/TextBuffer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvan {

TextBuffer::~TextBuffer()
{
    if (!isInline())
        free(storage_);
}

bool TextBuffer::grow(size_t lengthToAdd)
{
    constexpr size_t MiB = 1024 * 1024;
    size_t doubled = capacity_ < MiB ? capacity_ * 2 : capacity_ + MiB;
    // Rounds up to a multiple of 32 above the sum: capacity 512 plus 1000 gives 1536, more than
    // the doubled 1024.
    size_t needed = (capacity_ + lengthToAdd + 32) & ~size_t(31);
    size_t newCapacity = doubled > needed ? doubled : needed;
    char* grown = static_cast<char*>(malloc(newCapacity));
    // A failed allocation leaves the old block and its text untouched.
    if (!grown)
        return false;
    memcpy(grown, storage_, length_ + 1);
    if (!isInline())
        free(storage_);
    storage_ = grown;
    capacity_ = newCapacity;
    return true;
}

bool TextBuffer::append(const char* bytes, ptrdiff_t length)
{
    size_t count = length < 0 ? strlen(bytes) : size_t(length);
    // Leaves before memcpy, so an empty view may have a null pointer.
    if (count == 0)
        return true;
    if (capacity_ - length_ < count + 1 && !grow(count))
        return false;
    memcpy(storage_ + length_, bytes, count);
    length_ += count;
    storage_[length_] = '\0';
    return true;
}

int TextBuffer::appendFormatV(const char* format, va_list args)
{
    const size_t start = length_;
    // The first attempt also measures. vsnprintf uses up its argument list, so each attempt needs
    // a fresh copy.
    for (int attempt = 0; attempt < 2; ++attempt) {
        size_t room = capacity_ - length_;
        va_list copy;
        va_copy(copy, args);
        errno = 0;
        int written = vsnprintf(storage_ + length_, room, format, copy);
        va_end(copy);
        if (written < 0) {
            // An illegal byte sequence (or any other failure) keeps the text as it was.
            storage_[start] = '\0';
            length_ = start;
            return 0;
        }
        if (size_t(written) < room) {
            length_ += size_t(written);
            return written;
        }
        storage_[length_] = '\0';
        // With room 12 and 20 characters to write, 9 more bytes give at least 21, enough for the
        // text and its NUL.
        if (attempt == 0 && !grow(size_t(written) - room + 1))
            break;
    }
    storage_[start] = '\0';
    length_ = start;
    return 0;
}

int TextBuffer::appendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int added = appendFormatV(format, args);
    va_end(args);
    return added;
}

int TextBuffer::format(const char* format, ...)
{
    clear();
    va_list args;
    va_start(args, format);
    int added = appendFormatV(format, args);
    va_end(args);
    return added;
}

void TextBuffer::clear()
{
    // The capacity stays, so a heap block is reused by the next text.
    length_ = 0;
    storage_[0] = '\0';
}

} // namespace tolvan
