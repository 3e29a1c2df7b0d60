#include "platform/SecureRandom.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace tolvan {
namespace {

// Fills the whole buffer: getrandom may answer fewer bytes than asked (past 256 bytes) or be
// interrupted by a signal before the pool is ready.
void fillFromKernel(uint8_t* buffer, size_t length)
{
    while (length > 0) {
        const ssize_t got = getrandom(buffer, length, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            g_error("The system's random generator failed: %s", g_strerror(errno));
        }
        buffer += got;
        length -= size_t(got);
    }
}

constexpr size_t kPoolBytes = 256;

struct Pool {
    uint8_t bytes[kPoolBytes];
    size_t used = kPoolBytes;

    ~Pool() { explicit_bzero(bytes, sizeof bytes); }
};

} // namespace

void secureRandomBytes(void* buffer, size_t length)
{
    auto* out = static_cast<uint8_t*>(buffer);
    // Large draws go straight to the kernel; small ones come from the pool.
    if (length > kPoolBytes / 4) {
        fillFromKernel(out, length);
        return;
    }
    thread_local Pool pool;
    if (kPoolBytes - pool.used < length) {
        fillFromKernel(pool.bytes, kPoolBytes);
        pool.used = 0;
    }
    std::memcpy(out, pool.bytes + pool.used, length);
    // What was handed out is not kept.
    explicit_bzero(pool.bytes + pool.used, length);
    pool.used += length;
}

uint32_t secureRandomUint32()
{
    uint32_t value;
    secureRandomBytes(&value, sizeof value);
    return value;
}

} // namespace tolvan
