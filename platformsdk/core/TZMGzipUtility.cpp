#include "platformsdk/core/TZMGzipUtility.h"

#include "base/RuntimeLog.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace tolvan {

std::optional<std::string> TZMGzipUtility::gzipData(std::string_view bytes)
{
    if (bytes.empty()) {
        runtimeLog(LogLevel::Error, "gzip: there is nothing to compress");
        return std::nullopt;
    }
    if (bytes.size() > UINT_MAX / 2) {
        runtimeLog(LogLevel::Error, "gzip: input too large (%zu bytes)", bytes.size());
        return std::nullopt;
    }
    z_stream stream {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    int status = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) {
        runtimeLog(LogLevel::Error, "gzip: deflateInit2 failed: %s", stream.msg ? stream.msg : zError(status));
        return std::nullopt;
    }
    // One allocation: 1% plus 21 bytes covers text, and zlib's own bound covers input that
    // does not compress (small random bytes need a little more than 1% plus 21).
    size_t room = std::max<size_t>(size_t(double(bytes.size()) * 1.01 + 21), deflateBound(&stream, uLong(bytes.size())));
    std::string out(room, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    do {
        status = deflate(&stream, Z_FINISH);
    } while (status == Z_OK);
    if (status != Z_STREAM_END) {
        runtimeLog(LogLevel::Error, "gzip: deflate failed: %s", stream.msg ? stream.msg : zError(status));
        deflateEnd(&stream);
        return std::nullopt;
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::optional<std::string> TZMGzipUtility::uncompressZippedData(std::string_view bytes, size_t maxBytes)
{
    if (bytes.empty())
        return std::string();
    if (bytes.size() > UINT_MAX / 2)
        return std::nullopt;
    z_stream stream {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    // 32 + 15: a gzip or a zlib header, whichever comes.
    if (inflateInit2(&stream, 47) != Z_OK)
        return std::nullopt;
    // Doubling keeps the copies linear in the output; the cap keeps a small bomb small.
    const size_t limit = std::min<size_t>(maxBytes, UINT_MAX);
    std::string out(std::min(limit, std::max<size_t>(bytes.size() * 2, 64)), '\0');
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.total_out >= out.size()) {
            if (out.size() >= limit) {
                runtimeLog(LogLevel::Error, "gzip: expanded data larger than %zu bytes", limit);
                break;
            }
            out.resize(std::min(limit, out.size() * 2));
        }
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
        stream.avail_out = uInt(out.size() - stream.total_out);
        status = inflate(&stream, Z_SYNC_FLUSH);
    }
    size_t written = stream.total_out;
    if (inflateEnd(&stream) != Z_OK || status != Z_STREAM_END)
        return std::nullopt;
    out.resize(written);
    return out;
}

} // namespace tolvan
