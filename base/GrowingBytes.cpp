#include "base/GrowingBytes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace tolvan {
namespace {

std::atomic<uint64_t> mapped {0};

size_t pageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

size_t wholePages(size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }

bool isMapped(size_t capacity) { return GrowingBytes::kGrowsInPlace && capacity >= GrowingBytes::kMappedFrom; }

void giveBackStorage(void* data, size_t capacity)
{
    if (!data)
        return;
    if (isMapped(capacity)) {
        munmap(data, capacity);
        mapped -= capacity;
    } else {
        std::free(data);
    }
}

} // namespace

GrowingBytes::GrowingBytes(GrowingBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{
}

GrowingBytes& GrowingBytes::operator=(GrowingBytes&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void GrowingBytes::reserve(size_t capacity)
{
    if (capacity > capacity_)
        resize(capacity);
}

void GrowingBytes::append(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return;
    if (count > capacity_ - size_)
        resize(size_ + count);
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
}

void GrowingBytes::shrinkToFit()
{
    if (size_ == 0)
        release();
    else if (capacity_ > (isMapped(size_) ? wholePages(size_) : size_))
        resize(size_);
}

void GrowingBytes::release()
{
    giveBackStorage(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

// Heap storage grows with realloc; mapped storage with mremap, which moves the pages rather
// than their bytes. Storage that passes kMappedFrom either way is copied once.
void GrowingBytes::resize(size_t capacity)
{
    const bool wasMapped = data_ && isMapped(capacity_);
    const bool toMapped = isMapped(capacity);
    if (toMapped)
        capacity = wholePages(capacity);
    void* grown = nullptr;
    if (wasMapped && toMapped) {
        grown = mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED)
            throw std::bad_alloc();
        // One step, so that no reader sees the old and the new pages counted together.
        mapped += capacity - capacity_;
    } else if (!wasMapped && !toMapped) {
        grown = std::realloc(data_, capacity);
        if (!grown)
            throw std::bad_alloc();
    } else {
        grown = toMapped ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                         : std::malloc(capacity);
        if (grown == MAP_FAILED || !grown)
            throw std::bad_alloc();
        if (toMapped)
            mapped += capacity;
        std::memcpy(grown, data_, size_);
        giveBackStorage(data_, capacity_);
    }
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = capacity;
}

GrowingBytes::HandedOver GrowingBytes::handOver()
{
    // The capacity travels as the context: it says how the storage is given back.
    HandedOver handed {data_, size_,
                       [](void* data, void* context) { giveBackStorage(data, reinterpret_cast<size_t>(context)); },
                       reinterpret_cast<void*>(capacity_)};
    data_ = nullptr;
    size_ = capacity_ = 0;
    return handed;
}

uint64_t GrowingBytes::mappedBytes() { return mapped.load(); }

} // namespace tolvan
