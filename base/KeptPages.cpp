#include "base/KeptPages.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

namespace tolvan {
namespace {

// Pages back to the kernel with their poison lifted: the sanitizer keeps what it knows of an
// address past munmap, and the next mapping there would read as poisoned.
void unmap(const KeptPages::Region& region)
{
    ASAN_UNPOISON_MEMORY_REGION(region.data, region.length);
    munmap(region.data, region.length);
}

} // namespace

KeptPages& KeptPages::shared()
{
    // Never destroyed: storage may come back from a thread still running when the process ends.
    static KeptPages* pages = new KeptPages;
    return *pages;
}

KeptPages::~KeptPages()
{
    for (const Region& region : regions_)
        unmap(region);
}

void KeptPages::keep(Region region)
{
    if (region.length > kKeptBytes) {
        unmap(region);
        return;
    }
    ASAN_POISON_MEMORY_REGION(region.data, region.length);
    std::vector<Region> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        regions_.push_back(region);
        bytes_ += region.length;
        size_t oldest = 0;
        while (bytes_ > kKeptBytes || regions_.size() - oldest > kKeptRegions) {
            bytes_ -= regions_[oldest].length;
            dropped.push_back(regions_[oldest++]);
        }
        regions_.erase(regions_.begin(), regions_.begin() + long(oldest));
    }
    for (const Region& gone : dropped)
        unmap(gone);
}

KeptPages::Region KeptPages::take(size_t wanted)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (regions_.empty())
        return {};
    size_t best = 0;
    for (size_t at = 1; at < regions_.size(); ++at) {
        const size_t length = regions_[at].length, bestLength = regions_[best].length;
        const bool fits = length >= wanted, bestFits = bestLength >= wanted;
        if (fits != bestFits ? fits : fits ? length < bestLength : length > bestLength)
            best = at;
    }
    const Region region = regions_[best];
    regions_.erase(regions_.begin() + long(best));
    bytes_ -= region.length;
    ASAN_UNPOISON_MEMORY_REGION(region.data, region.length);
    return region;
}

uint64_t KeptPages::bytes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

} // namespace tolvan
