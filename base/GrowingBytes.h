#pragma once
// Bytes that grow as they come, in small steps and without a copy, to be handed on whole: a
// message read from the network, say. Up to kMappedFrom they live on the heap; past it, in
// pages of their own that grow in place, or that the kernel moves when it must (their pages
// are moved, never copied), so that the storage need not run ahead of what came to spare the
// copies. Pages given back are kept for the next storage that passes kMappedFrom (KeptPages),
// which then grows within them first. Under AddressSanitizer what pages hold past the capacity
// is poisoned, as kept pages are (KeptPages). Move only.

#include <cstddef>
#include <cstdint>

namespace tolvan {

class GrowingBytes {
public:
    static constexpr size_t kMappedFrom = 256 * 1024;
    // Past kMappedFrom a growth costs no copy.
    static constexpr bool kGrowsInPlace = true;

    GrowingBytes() = default;
    GrowingBytes(const uint8_t* bytes, size_t count) { append(bytes, count); }
    GrowingBytes(GrowingBytes&& other) noexcept;
    GrowingBytes& operator=(GrowingBytes&& other) noexcept;
    GrowingBytes(const GrowingBytes&) = delete;
    GrowingBytes& operator=(const GrowingBytes&) = delete;
    ~GrowingBytes() { release(); }

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* begin() const { return data_; }
    const uint8_t* end() const { return data_ + size_; }
    uint8_t operator[](size_t at) const { return data_[at]; }

    // Storage for at least `capacity` bytes (more only to a whole page): it never shrinks here.
    void reserve(size_t capacity);
    // Adds the bytes, growing the storage to exactly what they need when it is short.
    void append(const uint8_t* bytes, size_t count);
    // Storage of the size held, or none.
    void shrinkToFit();
    // Holds nothing, and gives the storage back.
    void release();

    // Hands the storage over, with what gives it back: `giveBack(data, context)`, once. The
    // bytes are left empty.
    struct HandedOver {
        uint8_t* data;
        size_t size;
        void (*giveBack)(void* data, void* context);
        void* context;
    };
    HandedOver handOver();

    // The capacity of all storage in pages of its own now, for those that count memory (kept
    // pages, and those past a capacity, are free storage, as the heap's).
    static uint64_t mappedBytes();
    // The capacity of all storage handed over and not yet given back: what the script engine
    // holds of it, for those that decide when it collects.
    static uint64_t handedBytes();

private:
    void resize(size_t capacity);
    // From the heap into pages: kept ones where there are, else new ones.
    void toPages(size_t capacity);

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    // The length of the storage's pages, when it is in pages of its own: kept pages may be
    // longer than the capacity, which then grows within them.
    size_t pagesLength_ = 0;
};

} // namespace tolvan
