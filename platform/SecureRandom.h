#pragma once
// Random bytes from the kernel's cryptographic generator (getrandom(2)), for values a peer
// must not be able to predict or steer: WebSocket masking keys and handshake nonces. Small
// draws are served from a per-thread buffer, so a frame's key costs no system call. Never
// falls back to a weaker generator: without the kernel's, the process stops.

#include <cstddef>
#include <cstdint>

namespace tolvan {

void secureRandomBytes(void* buffer, size_t length);
uint32_t secureRandomUint32();

} // namespace tolvan
