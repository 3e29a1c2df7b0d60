#include "ZipBuilder.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <stdexcept>

namespace tolvan::test {
namespace {

std::string rawDeflate(const std::string& data)
{
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

void buildZip(const std::string& path, const std::vector<ZipEntrySource>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        throw std::runtime_error("cannot create " + path);
    for (const auto& entry : entries) {
        const int method = entry.deflate ? Z_DEFLATED : 0;
        std::string payload = entry.deflate ? rawDeflate(entry.data) : entry.data;
        zip_fileinfo info {};
        // Raw mode writes the bytes as given and takes sizes and CRC from the close call.
        if (zipOpenNewFileInZip2_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                    Z_BEST_COMPRESSION, 1, 0) != ZIP_OK)
            throw std::runtime_error("cannot add " + entry.name);
        if (!payload.empty())
            zipWriteInFileInZip(zip, payload.data(), unsigned(payload.size()));
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), uInt(entry.data.size()));
        zipCloseFileInZipRaw64(zip, entry.declaredSize.value_or(entry.data.size()), crc);
    }
    zipClose(zip, nullptr);
}

} // namespace tolvan::test
