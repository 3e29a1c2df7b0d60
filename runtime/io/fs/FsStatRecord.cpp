#include "runtime/io/fs/FsStatRecord.h"

#include "runtime/io/FileTool.h"
#include "runtime/io/fs/FsJson.h"
#include "runtime/io/fs/VirtualPath.h"

#include <ctime>
#include <sys/stat.h>

namespace tolvan {
namespace {

constexpr int64_t kPackageEntryMode = 0100600; // 33152: a regular file, read and write for its owner

// MS-DOS date and time as the archive stores them, in the archiver's local time.
int64_t dosDateTimeToSeconds(uint32_t dos)
{
    if (!dos)
        return 0;
    struct tm parts {};
    parts.tm_year = int((dos >> 25) & 0x7f) + 80;
    parts.tm_mon = int((dos >> 21) & 0x0f) - 1;
    parts.tm_mday = int((dos >> 16) & 0x1f);
    parts.tm_hour = int((dos >> 11) & 0x1f);
    parts.tm_min = int((dos >> 5) & 0x3f);
    parts.tm_sec = int(dos & 0x1f) * 2;
    parts.tm_isdst = -1;
    const time_t seconds = mktime(&parts);
    return seconds == time_t(-1) ? 0 : int64_t(seconds);
}

std::optional<FsStatRecord> statDisk(const std::string& diskPath)
{
    struct stat info {};
    if (stat(diskPath.c_str(), &info) != 0)
        return std::nullopt;
    FsStatRecord record;
    record.mode = int64_t(info.st_mode);
    record.size = int64_t(info.st_size);
    record.lastAccessedTime = int64_t(info.st_atim.tv_sec);
    record.lastModifiedTime = int64_t(info.st_mtim.tv_sec);
    record.isDir = S_ISDIR(info.st_mode) ? 1 : 0;
    return record;
}

} // namespace

std::string FsStatRecord::toJson() const
{
    FsJson json;
    json.startObject();
    json.member("mode", mode);
    json.member("size", size);
    json.member("lastAccessedTime", lastAccessedTime);
    json.member("lastModifiedTime", lastModifiedTime);
    json.member("isDir", int64_t(isDir));
    json.endObject();
    return json.text();
}

std::optional<FsStatRecord> makeStatRecord(const VirtualPath& path)
{
    const std::string& given = path.path;
    if (given.size() >= 3 && given.compare(given.size() - 3, 3, ".js") == 0)
        return std::nullopt;
    if (path.inPackage()) {
        const PackageEntryInfo entry = FileTool::getPackageEntryInfo(path.path);
        FsStatRecord record;
        record.mode = kPackageEntryMode;
        record.size = int64_t(entry.size);
        record.lastAccessedTime = record.lastModifiedTime = dosDateTimeToSeconds(entry.dosDateTime);
        return record;
    }
    if (path.isFile() || path.isDirectory())
        return statDisk(path.diskPath);
    return std::nullopt;
}

} // namespace tolvan
