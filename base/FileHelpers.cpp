/*
 * Wraps the POSIX file calls so that failures come back as plain return values. Reads and appends
 * go through openFile, which sets the flags and permissions; whole-file writes go to AtomicFile
 * instead. The bundle functions put the resource folder before a relative path and then use the
 * general ones. Saving an image builds on the same pieces: it picks a free name with isRegularFile
 * and writes with writeFileBytes.
 */
#include "base/FileHelpers.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace tolvan {

std::string getResourcePath() { return AppPaths::resourcesDir(); }

FILE* openFile(const char* path, const char* mode)
{
    if (!path || !mode || !*mode)
        return nullptr;
    int flags = 0;
    const bool plus = strchr(mode, '+') != nullptr;
    // Only the first letter and a "+" decide the flags; the whole mode still goes to fdopen. The
    // 0600 counts only when open creates the file, so an existing file keeps its permissions.
    switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
    }
    int fd = open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // The stream owns the descriptor once fdopen succeeds; until then it must be closed here.
    FILE* file = fdopen(fd, mode);
    if (!file)
        close(fd);
    return file;
}

ByteBuffer readFileBytes(const std::string& path, ReadMode mode)
{
    ByteBuffer result;
    FILE* file = openFile(path.c_str(), "rb");
    if (!file)
        return result;
    struct stat info {};
    // Asked of the open descriptor, so the size belongs to the very file being read even if the
    // path is replaced meanwhile. Folders and pipes are refused.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        fclose(file);
        return result;
    }
    const size_t size = size_t(info.st_size);
    const size_t extra = mode == ReadMode::Text ? 1 : 0;
    // An empty file still gets a block of one byte, so data() is non-null for it and null after a
    // failure, though empty() is true for both.
    auto* block = static_cast<uint8_t*>(malloc(size + extra ? size + extra : 1));
    if (!block) {
        fclose(file);
        return result;
    }
    size_t read = 0;
    size_t length = size + extra;
    // A mark takes three bytes, so a shorter file cannot hold one. When it is found, the rest is
    // read over it: a file of the mark and "hi" has size 5, reads 3 + 2 bytes and ends with length
    // 5 - 3 + 1 = 3, the two letters and the NUL.
    if (mode == ReadMode::Text && size > 2) {
        read = fread(block, 1, 3, file);
        if (read == 3 && memcmp(block, "\xEF\xBB\xBF", 3) == 0) {
            read += fread(block, 1, size - 3, file);
            // The text moved over the mark: the stated length is the text's own.
            length = size - 3 + extra;
        } else if (read == 3) {
            read += fread(block + 3, 1, size - 3, file);
        }
    } else {
        read = fread(block, 1, size, file);
    }
    fclose(file);
    // `read` counts the mark as well, so it is compared with the full size; a file that shrank
    // since fstat gives an empty result, not a partial one.
    if (read != size) {
        free(block);
        return result;
    }
    if (mode == ReadMode::Text)
        block[length - 1] = '\0';
    result.adopt(block, length);
    return result;
}

ByteBuffer readBundleFile(const std::string& relativePath, ReadMode mode)
{
    return readFileBytes(getResourcePath() + "/" + relativePath, mode);
}

bool bundleFileExists(const std::string& relativePath) { return isRegularFile(getResourcePath() + "/" + relativePath); }

bool bundleDirExists(const std::string& relativePath) { return isDirectory(getResourcePath() + "/" + relativePath); }

// stat follows symbolic links, so a link to a regular file counts as one.
bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool writeFileBytes(const std::string& path, const void* bytes, size_t length)
{
    if (!bytes && length)
        return false;
    return AtomicFile::write(path, std::string_view(static_cast<const char*>(bytes), bytes ? length : 0));
}

bool appendFileBytes(const std::string& path, const void* bytes, size_t length)
{
    if (!bytes || !length || !isAbsolutePath(path))
        return false;
    FILE* file = openFile(path.c_str(), "a+");
    if (!file)
        return false;
    bool ok = fwrite(bytes, 1, length, file) == length;
    // fwrite may only have filled the stream's buffer, so fclose, which flushes it, has a say in
    // the result. It stands first so that the file is closed even after a failed write.
    return fclose(file) == 0 && ok;
}

// remove() also deletes an empty folder.
bool removeFile(const std::string& path) { return remove(path.c_str()) == 0; }

// An existing file at `to` is replaced; a move to another file system fails.
bool renameFile(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

bool makeDirectories(const std::string& path)
{
    if (isDirectory(path))
        return true;
    std::string target = path;
    if (!target.empty() && target.back() == '/')
        target.pop_back();
    // Walk up to the deepest existing folder, then create the rest parent first.
    std::string existing = target;
    for (;;) {
        size_t slash = existing.rfind('/');
        if (slash == std::string::npos)
            return false;
        existing.resize(slash);
        if (existing.empty() || isDirectory(existing))
            break;
    }
    // With "/a" existing, "/a/b/c" starts at position 2 and makes "/a/b", then "/a/b/c".
    size_t position = existing.size();
    while (position < target.size()) {
        size_t next = target.find('/', position + 1);
        if (next == std::string::npos)
            next = target.size();
        std::string component = target.substr(0, next);
        // The length test skips the empty component of a doubled slash. EEXIST is accepted because
        // another thread or process may make the same folder first.
        if (next > position + 1 && mkdir(component.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        position = next;
    }
    // EEXIST also comes from a plain file of that name, so the end result is checked.
    return isDirectory(target);
}

int64_t fileModificationTime(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return int64_t(info.st_mtime);
}

void saveImageToPhotosAlbum(const void* bytes, size_t length)
{
    // The PNG signature compared below is 8 bytes long.
    if (!bytes || length < 8)
        return;
    const auto* data = static_cast<const uint8_t*>(bytes);
    const char* extension = nullptr;
    if (memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        extension = "png";
    else if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        extension = "jpg";
    if (!extension)
        return;
    const std::string folder = AppPaths::picturesDir();
    if (!AppPaths::ensureDirectory(folder))
        return;
    timeval now {};
    gettimeofday(&now, nullptr);
    tm local {};
    localtime_r(&now.tv_sec, &local);
    char name[64];
    strftime(name, sizeof name, "Game %Y-%m-%d %H-%M-%S", &local);
    std::string base = folder + "/" + name;
    std::string path = base + "." + extension;
    // The name is exact to the second, so a second image saved within it gets " (2)" before the
    // extension.
    for (int i = 2; isRegularFile(path) && i < 1000; ++i)
        path = base + " (" + std::to_string(i) + ")." + extension;
    writeFileBytes(path, bytes, length);
}

} // namespace tolvan
