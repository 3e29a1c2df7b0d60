#include "runtime/bootstrap/BootstrapStore.h"

#include "base/RuntimeLog.h"

#include <zlib.h>

namespace tolvan {

bool inflateJsBootstrap(std::string& out, const unsigned char* stored, size_t storedSize, size_t inflatedSize)
{
    out.assign(inflatedSize, '\0');
    uLongf produced = uLongf(inflatedSize);
    const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &produced, stored, uLong(storedSize));
    size_t nuls = 0;
    if (result == Z_OK && produced == inflatedSize) {
        for (char c : out)
            nuls += c == '\0';
    }
    if (result != Z_OK || produced != inflatedSize || nuls != 3 || out.back() != '\0') {
        runtimeLog(LogLevel::Error, "bootstrap store is damaged (zlib %d, %lu of %zu bytes)", result,
                   (unsigned long)produced, inflatedSize);
        out.clear();
        return false;
    }
    return true;
}

bool inflateJsBootstrap(std::string& out)
{
    return inflateJsBootstrap(out, kBootstrapStore, kBootstrapStoredSize, kBootstrapInflatedSize);
}

} // namespace tolvan
