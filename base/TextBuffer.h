#pragma once
// Growable NUL-terminated text with an inline first block, so that log lines and exception
// texts of up to 511 bytes are formatted without allocating.

#include <cstdarg>
#include <cstddef>
#include <string_view>

namespace tolvan {

class TextBuffer {
public:
    static constexpr size_t InlineCapacity = 512;

    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer();

    // Appends `length` bytes; -1 means up to the NUL. False when memory ran out.
    bool append(const char* bytes, ptrdiff_t length = -1);
    bool append(std::string_view text) { return append(text.data(), ptrdiff_t(text.size())); }
    // printf-style appends; answer the number of characters added.
    int appendFormatV(const char* format, va_list args);
    int appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Replaces the content.
    int format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void clear();

    const char* c_str() const { return storage_; }
    size_t length() const { return length_; }
    size_t capacity() const { return capacity_; }
    bool isInline() const { return storage_ == inline_; }
    std::string_view view() const { return {storage_, length_}; }

private:
    bool grow(size_t lengthToAdd);

    char* storage_ = inline_;
    size_t capacity_ = InlineCapacity;
    size_t length_ = 0;
    char inline_[InlineCapacity] = {};
};

} // namespace tolvan
