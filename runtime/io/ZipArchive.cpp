/*
 * Reads a zip package through minizip, from a file or from a byte buffer served by the memory
 * callbacks. Opening walks the directory once to fill index_; later reads look a name up there and
 * jump to its stored position. Both read methods go through readableEntry, which checks the
 * declared size before any data is inflated. The handle has a single current entry, which
 * streamEntry and entriesOverlap move, so a sink must not read from the same archive.
 */
#include "runtime/io/ZipArchive.h"

#include "base/RuntimeLog.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace tolvan {
namespace {

// Deflate cannot expand one compressed byte into more than about 1032 bytes; a declared size
// beyond that is a lie that would make us allocate what the data can never fill.
constexpr uint64_t MaxDeflateRatio = 1032;
// Added on top of the ratio: an entry of 10 compressed bytes may declare up to 10 * 1032 + 1024 =
// 11344 bytes.
constexpr uint64_t DeflateSlack = 1024;

using Stream = ZipArchive::MemoryStream;

// Nothing is opened: the opaque pointer is the MemoryStream itself, and minizip passes it back as
// the stream of the other callbacks.
voidpf ZCALLBACK memoryOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK memoryRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* memory = static_cast<Stream*>(stream);
    // Reads stop at the end of the buffer: with size 100 and position 90, a request for 64 bytes
    // copies 10 and answers 10.
    uint64_t left = memory->position < memory->size ? memory->size - memory->position : 0;
    uLong count = uLong(left < size ? left : size);
    if (count)
        memcpy(buffer, memory->base + memory->position, count);
    memory->position += count;
    return count;
}

uLong ZCALLBACK memoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK memoryTell(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->position; }

long ZCALLBACK memorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* memory = static_cast<Stream*>(stream);
    uint64_t target = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: target = offset; break;
    // The arithmetic is unsigned, so a backward move given as a wrapped offset still lands right:
    // position 100 plus 2^64 - 20 is 80.
    case ZLIB_FILEFUNC_SEEK_CUR: target = memory->position + offset; break;
    case ZLIB_FILEFUNC_SEEK_END: target = memory->size + offset; break;
    default: return -1;
    }
    // The end itself is a valid position, anything beyond fails, and a failed seek leaves the
    // position as it was.
    if (target > memory->size)
        return -1;
    memory->position = target;
    return 0;
}

int ZCALLBACK memoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK memoryError(voidpf, voidpf) { return 0; }

} // namespace

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive() { closeZipArchive(); }

bool ZipArchive::openZipArchive(const std::string& path)
{
    closeZipArchive();
    struct stat info {};
    // A directory or device is turned away here, and the file's size becomes the upper bound for
    // the entries' compressed sizes.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return openWith(unzOpen64(path.c_str()), uint64_t(info.st_size));
}

bool ZipArchive::openZipArchiveFromMemory(ByteBuffer bytes)
{
    closeZipArchive();
    if (bytes.empty())
        return false;
    bytes_ = std::move(bytes);
    // On the heap and owned by the archive, since minizip keeps its address until the handle is
    // closed. The function table can be a local because minizip copies it.
    memoryStream_ = std::make_unique<MemoryStream>();
    memoryStream_->base = bytes_.data();
    memoryStream_->size = bytes_.size();
    zlib_filefunc64_def functions {};
    functions.zopen64_file = memoryOpen;
    functions.zread_file = memoryRead;
    functions.zwrite_file = memoryWrite;
    functions.ztell64_file = memoryTell;
    functions.zseek64_file = memorySeek;
    functions.zclose_file = memoryClose;
    functions.zerror_file = memoryError;
    functions.opaque = memoryStream_.get();
    if (openWith(unzOpen2_64(nullptr, &functions), bytes_.size()))
        return true;
    memoryStream_.reset();
    bytes_.clear();
    return false;
}

// Both ways of opening end here. An archive whose entries were all left out of the index still
// counts as open.
bool ZipArchive::openWith(void* handle, uint64_t archiveSize)
{
    if (!handle)
        return false;
    handle_ = handle;
    archiveSize_ = archiveSize;
    buildIndex();
    return true;
}

void ZipArchive::closeZipArchive()
{
    index_.clear();
    // The handle goes first, because minizip calls the close callback with memoryStream_, which
    // must still exist then.
    if (handle_)
        unzClose(static_cast<unzFile>(handle_));
    handle_ = nullptr;
    archiveSize_ = 0;
    memoryStream_.reset();
    bytes_.clear();
}

bool ZipArchive::isSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    // Whole segments are compared, so "a/../b" is refused while "a..b/c" passes.
    size_t start = 0;
    for (;;) {
        size_t end = name.find('/', start);
        std::string_view segment = std::string_view(name).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (segment == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

void ZipArchive::buildIndex()
{
    auto* zip = static_cast<unzFile>(handle_);
    std::vector<char> name(2048);
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            continue;
        // The reported length leaves out the NUL, so a name of 2048 bytes does not fit and is read
        // again into a larger buffer. The larger buffer is kept for the entries that follow.
        if (info.size_filename >= name.size()) {
            name.resize(info.size_filename + 1);
            if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
                continue;
        }
        // Built from the stated length, not up to the first NUL, so that isSafeEntryName sees a
        // NUL inside the name.
        std::string entryName(name.data(), info.size_filename);
        if (entryName.empty() || entryName.back() == '/')
            continue;
        if (!isSafeEntryName(entryName)) {
            runtimeLog(LogLevel::Warning, "zip entry name refused: %s", entryName.c_str());
            continue;
        }
        // When a name occurs twice, the first entry in directory order wins.
        if (index_.count(entryName))
            continue;
        unz64_file_pos position {};
        if (unzGetFilePos64(zip, &position) != UNZ_OK)
            continue;
        ZipEntryInfo entry;
        entry.directoryOffset = position.pos_in_zip_directory;
        entry.entryNumber = position.num_of_file;
        entry.uncompressedSize = info.uncompressed_size;
        entry.compressedSize = info.compressed_size;
        entry.compressionMethod = uint32_t(info.compression_method);
        entry.dosDateTime = uint32_t(info.dosDate);
        index_.emplace(std::move(entryName), entry);
    }
}

bool ZipArchive::declaredSizeIsPlausible(const ZipEntryInfo& info) const
{
    // The first test also keeps the multiplication below from overflowing for archives of real
    // size. The second leaves room for the extra NUL byte of readEntry and makes its cast to
    // size_t lossless.
    if (info.compressedSize > archiveSize_ || info.uncompressedSize >= SIZE_MAX / 2)
        return false;
    switch (info.compressionMethod) {
    case 0: return info.uncompressedSize == info.compressedSize;
    case Z_DEFLATED: return info.uncompressedSize <= info.compressedSize * MaxDeflateRatio + DeflateSlack;
    default: return false;
    }
}

// The pointer leads into index_ and is good only until the archive is closed or opened again.
const ZipEntryInfo* ZipArchive::readableEntry(const std::string& name) const
{
    auto found = index_.find(name);
    if (!handle_ || found == index_.end())
        return nullptr;
    if (!declaredSizeIsPlausible(found->second)) {
        runtimeLog(LogLevel::Warning, "zip entry %s declares an impossible size", name.c_str());
        return nullptr;
    }
    return &found->second;
}

uint8_t* ZipArchive::readEntry(const std::string& name, size_t& outSize)
{
    // The declared size is checked before anything is allocated.
    const ZipEntryInfo* info = readableEntry(name);
    if (!info)
        return nullptr;
    const size_t size = size_t(info->uncompressedSize);
    // The extra byte holds the NUL and also makes an empty entry a real allocation, so null is
    // left to mean failure.
    auto* data = static_cast<uint8_t*>(malloc(size + 1));
    if (!data)
        return nullptr;
    size_t total = 0;
    const bool read = streamEntry(name, [data, &total](const void* bytes, size_t length) {
        // There is no bounds check here: the copy relies on streamEntry never handing over more
        // than the declared size.
        memcpy(data + total, bytes, length);
        total += length;
        return true;
    });
    if (!read) {
        free(data);
        return nullptr;
    }
    data[size] = 0;
    outSize = size;
    return data;
}

bool ZipArchive::streamEntry(const std::string& name, const std::function<bool(const void* bytes, size_t length)>& sink)
{
    const ZipEntryInfo* info = readableEntry(name);
    if (!info)
        return false;
    auto* zip = static_cast<unzFile>(handle_);
    unz64_file_pos position {info->directoryOffset, info->entryNumber};
    if (unzGoToFilePos64(zip, &position) != UNZ_OK || unzOpenCurrentFilePassword(zip, nullptr) != UNZ_OK)
        return false;
    const uint64_t size = info->uncompressedSize;
    uint64_t total = 0;
    bool failed = false;
    std::vector<uint8_t> slice(64 * 1024);
    while (total < size) {
        // An entry of 150000 bytes is asked for as 65536, 65536 and 18928 bytes.
        const unsigned want = unsigned(std::min<uint64_t>(size - total, slice.size()));
        const int got = unzReadCurrentFile(zip, slice.data(), want);
        // Zero means the data ended before the declared size, a negative value is a read error.
        // The loop is left by break so that the entry is still closed below.
        if (got <= 0 || !sink(slice.data(), size_t(got))) {
            failed = true;
            break;
        }
        total += uint64_t(got);
    }
    // More data than declared means the header lied as well.
    char probe;
    if (!failed && unzReadCurrentFile(zip, &probe, 1) != 0)
        failed = true;
    // The close comes first in the expression so that it runs in every case. It also reports a
    // checksum mismatch, so a sink may have received all the bytes of an entry that still ends in
    // false.
    return unzCloseCurrentFile(zip) == UNZ_OK && !failed && total == size;
}

bool ZipArchive::entriesOverlap(const std::vector<std::string>& names)
{
    if (!handle_)
        return false;
    auto* zip = static_cast<unzFile>(handle_);
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.reserve(names.size());
    // Names should be distinct: one given twice yields two equal spans and counts as an overlap.
    for (const std::string& name : names) {
        auto found = index_.find(name);
        if (found == index_.end())
            continue;
        const ZipEntryInfo& info = found->second;
        unz64_file_pos position {info.directoryOffset, info.entryNumber};
        int method = 0, level = 0;
        // Raw: only the local header is read, nothing is inflated. An entry whose header
        // does not open gives nothing to any read either.
        if (unzGoToFilePos64(zip, &position) != UNZ_OK || unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK)
            continue;
        const uint64_t start = uint64_t(unzGetCurrentFileZStreamPos64(zip));
        unzCloseCurrentFile(zip);
        // Written as a subtraction because start plus size could wrap; the first test keeps the
        // difference from going below zero.
        if (info.compressedSize > archiveSize_ || start > archiveSize_ - info.compressedSize)
            continue; // its data would run past the end: no read gives it
        // An empty entry still takes the place its data starts at, so that entries which
        // share one local header overlap whatever their size.
        spans.emplace_back(start, start + std::max<uint64_t>(info.compressedSize, 1));
    }
    // Once sorted by start, comparing neighbours is enough. 100-150 and 140-200 overlap, while
    // 100-150 and 150-200 only touch.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first < spans[i - 1].second)
            return true;
    }
    return false;
}

std::optional<uint64_t> ZipArchive::plausibleSize(const std::string& name) const
{
    const ZipEntryInfo* info = readableEntry(name);
    return info ? std::optional<uint64_t>(info->uncompressedSize) : std::nullopt;
}

// The size is what the header declares, unchecked, unlike that of plausibleSize. A missing entry
// gives zeros.
PackageEntryInfo ZipArchive::entryInfo(const std::string& name) const
{
    auto found = index_.find(name);
    if (!handle_ || found == index_.end())
        return {};
    return {found->second.uncompressedSize, found->second.dosDateTime};
}

// The names come in the order of the hash map, not that of the archive.
std::vector<std::string> ZipArchive::entryNames() const
{
    std::vector<std::string> names;
    names.reserve(index_.size());
    for (const auto& [name, info] : index_)
        names.push_back(name);
    return names;
}

} // namespace tolvan
