#include "base/GrowingBytes.h"

#include "base/KeptPages.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace tolvan {
namespace {

std::atomic<uint64_t> mapped {0};
std::atomic<uint64_t> handed {0};

size_t pageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

size_t wholePages(size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }

bool isMapped(size_t capacity) { return GrowingBytes::kGrowsInPlace && capacity >= GrowingBytes::kMappedFrom; }

// Pages to a new length, moved where the kernel must. ThreadSanitizer does not follow mremap:
// at the addresses pages move or grow to it would still hold what happened there before (a
// finished thread's stack, say) and report our first write as racing with it, so under it
// they grow onto a fresh mapping, which it saw made.
void* remap(void* data, size_t length, size_t newLength)
{
#if defined(__SANITIZE_THREAD__)
    if (newLength > length) {
        void* fresh = mmap(nullptr, newLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (fresh == MAP_FAILED)
            return MAP_FAILED;
        void* moved = mremap(data, length, newLength, MREMAP_MAYMOVE | MREMAP_FIXED, fresh);
        if (moved == MAP_FAILED)
            munmap(fresh, newLength);
        return moved;
    }
#endif
    return mremap(data, length, newLength, MREMAP_MAYMOVE);
}

// Pages to be kept for the next storage, or heap storage (no pages) freed.
void giveBack(void* data, size_t capacity, size_t pagesLength)
{
    if (pagesLength) {
        mapped -= capacity;
        KeptPages::shared().keep({data, pagesLength});
    } else {
        std::free(data);
    }
}

} // namespace

GrowingBytes::GrowingBytes(GrowingBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), pagesLength_(std::exchange(other.pagesLength_, 0))
{
}

GrowingBytes& GrowingBytes::operator=(GrowingBytes&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        pagesLength_ = std::exchange(other.pagesLength_, 0);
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
    else if (capacity_ > (isMapped(size_) ? wholePages(size_) : size_) || pagesLength_ > wholePages(size_))
        resize(size_);
}

void GrowingBytes::release()
{
    giveBack(data_, capacity_, pagesLength_);
    data_ = nullptr;
    size_ = capacity_ = pagesLength_ = 0;
}

// Heap storage grows with realloc; pages with mremap, which moves the pages rather than their
// bytes, or within what they already are. Storage that passes kMappedFrom either way is copied
// once.
void GrowingBytes::resize(size_t capacity)
{
    if (!isMapped(capacity)) {
        void* moved = pagesLength_ ? std::malloc(capacity) : std::realloc(data_, capacity);
        if (!moved)
            throw std::bad_alloc();
        if (pagesLength_) {
            std::memcpy(moved, data_, size_);
            giveBack(data_, capacity_, pagesLength_);
            pagesLength_ = 0;
        }
        data_ = static_cast<uint8_t*>(moved);
        capacity_ = capacity;
        return;
    }
    capacity = wholePages(capacity);
    if (!pagesLength_) {
        toPages(capacity);
        return;
    }
    // Grown past its pages, or shrunk (a growth always passes the capacity): the pages follow;
    // grown within them, they stay.
    if (capacity > pagesLength_ || capacity <= capacity_) {
        // The pages leave their addresses clean: the sanitizer does not follow them.
        ASAN_UNPOISON_MEMORY_REGION(data_, pagesLength_);
        void* moved = remap(data_, pagesLength_, capacity);
        if (moved == MAP_FAILED) {
            ASAN_POISON_MEMORY_REGION(data_ + capacity_, pagesLength_ - capacity_);
            throw std::bad_alloc();
        }
        data_ = static_cast<uint8_t*>(moved);
        pagesLength_ = capacity;
    } else {
        ASAN_UNPOISON_MEMORY_REGION(data_ + capacity_, capacity - capacity_);
    }
    // One step, so that a reader never sees both capacities counted.
    mapped += capacity - capacity_;
    capacity_ = capacity;
}

void GrowingBytes::toPages(size_t capacity)
{
    KeptPages::Region pages = KeptPages::shared().take(capacity);
    if (pages.data && pages.length < capacity) {
        void* grown = remap(pages.data, pages.length, capacity);
        if (grown == MAP_FAILED) {
            munmap(pages.data, pages.length);
            throw std::bad_alloc();
        }
        pages = {grown, capacity};
    } else if (!pages.data) {
        void* made = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (made == MAP_FAILED)
            throw std::bad_alloc();
        pages = {made, capacity};
    }
    // Kept pages longer than the capacity: what passes it waits, poisoned, for growth.
    ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(pages.data) + capacity, pages.length - capacity);
    if (size_)
        std::memcpy(pages.data, data_, size_);
    std::free(data_);
    data_ = static_cast<uint8_t*>(pages.data);
    pagesLength_ = pages.length;
    mapped += capacity;
    capacity_ = capacity;
}

GrowingBytes::HandedOver GrowingBytes::handOver()
{
    // Pages longer than the capacity give back what passes it (shrinking never moves them),
    // so that the capacity, which travels as the context, says how the storage is given back:
    // pages as long as it, or the heap.
    if (pagesLength_ > capacity_) {
        ASAN_UNPOISON_MEMORY_REGION(data_ + capacity_, pagesLength_ - capacity_);
        mremap(data_, pagesLength_, capacity_, 0);
        pagesLength_ = capacity_;
    }
    handed += capacity_;
    HandedOver handedOver {data_, size_,
                           [](void* data, void* context) {
                               const size_t capacity = reinterpret_cast<size_t>(context);
                               handed -= capacity;
                               giveBack(data, capacity, isMapped(capacity) ? capacity : 0);
                           },
                           reinterpret_cast<void*>(capacity_)};
    data_ = nullptr;
    size_ = capacity_ = pagesLength_ = 0;
    return handedOver;
}

uint64_t GrowingBytes::mappedBytes() { return mapped.load(); }

uint64_t GrowingBytes::handedBytes() { return handed.load(); }

} // namespace tolvan
