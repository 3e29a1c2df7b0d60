#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan {

bool AtomicFile::write(const std::string& path, std::string_view bytes, unsigned mode)
{
    return writeStreamed(path, [bytes](const Sink& sink) { return sink(bytes.data(), bytes.size()); }, mode);
}

bool AtomicFile::writeStreamed(const std::string& path, const std::function<bool(const Sink&)>& produce, unsigned mode)
{
    if (path.empty() || path.back() == '/')
        return false;
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    fchmod(fd, mode);

    bool ok = true;
    const Sink sink = [fd, &ok](const void* bytes, size_t length) {
        const char* cursor = static_cast<const char*>(bytes);
        while (ok && length > 0) {
            ssize_t written = ::write(fd, cursor, length);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            cursor += written;
            length -= size_t(written);
        }
        return ok;
    };
    ok = produce(sink) && ok;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0)
        return true;
    unlink(temp.c_str());
    return false;
}

} // namespace tolvan
