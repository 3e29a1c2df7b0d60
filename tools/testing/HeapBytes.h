#pragma once
// What the process holds allocated now, whichever allocator: a sanitizer's keeps freed blocks
// resident for a while, so the resident peak would count churn as growth, and allocates beside
// the C library's, whose counts then stand still. Storage reserved counts in full, written to
// or not, and so do the pages of base/GrowingBytes.

#include <cstdint>

namespace tolvan::test {

uint64_t liveHeapBytes();

} // namespace tolvan::test
