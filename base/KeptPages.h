#pragma once
// Pages of their own that storage gave back, kept for the next storage that needs some: pages
// touched once cost the kernel neither a fault nor clearing when they are used again, as the
// heap's freed storage does not. It keeps kKeptBytes at most, in kKeptRegions regions, the
// newest first: past them the oldest go back to the kernel. Any thread may keep and take.
// Under AddressSanitizer kept pages are poisoned until they are taken: whatever touches storage
// after it was given back (a stale pointer of ours, or of the engine's hand-over) is reported.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tolvan {

class KeptPages {
public:
    // The largest storage the C library's heap keeps for reuse once freed (its mapping
    // threshold grows to that at most), in few regions: a socket's messages tend to be alike.
    static constexpr size_t kKeptBytes = 32 << 20;
    static constexpr size_t kKeptRegions = 8;

    struct Region {
        void* data = nullptr;
        size_t length = 0;
    };

    KeptPages() = default;
    KeptPages(const KeptPages&) = delete;
    KeptPages& operator=(const KeptPages&) = delete;
    ~KeptPages();

    // The one set of the process.
    static KeptPages& shared();

    // Keeps the region (page-aligned, whole pages), or gives it back if it is larger than all
    // that may be kept.
    void keep(Region region);
    // For `wanted` bytes: the shortest region at least as long, else the longest, else none
    // (its data null).
    Region take(size_t wanted);
    // What is kept now.
    uint64_t bytes();

private:
    std::mutex mutex_;
    std::vector<Region> regions_; // the oldest first
    uint64_t bytes_ = 0;
};

} // namespace tolvan
