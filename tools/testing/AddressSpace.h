#pragma once
// For tests that run a case in a child process held to the memory it has plus a margin: the
// margin is what the case may take, and a case that takes more fails its allocations.

namespace tolvan::test {

// The process's address space now, in bytes (what RLIMIT_AS counts: the script engine's and
// the GL driver's reservations, mapped font files and the heap alike).
long addressSpaceBytes();
// Holds this process's address space to what it has now plus `marginBytes`.
void holdAddressSpace(long marginBytes);

} // namespace tolvan::test
