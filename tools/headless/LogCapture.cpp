#include "tools/headless/LogCapture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tolvan {
namespace {

// ":<thread>:<name>:<text>" with the thread number dropped: "<name>:<text>".
bool splitLogLine(const std::string& line, std::string& rest)
{
    if (line.size() < 3 || line[0] != ':')
        return false;
    const size_t second = line.find(':', 1);
    if (second == std::string::npos)
        return false;
    for (size_t i = 1; i < second; ++i)
        if (line[i] < '0' || line[i] > '9')
            return false;
    rest = line.substr(second + 1);
    return true;
}

void writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += size_t(written);
    }
}

} // namespace

LogCapture::LogCapture()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0 || pipe2(wakeFds_, O_CLOEXEC) != 0)
        return;
    // Room for bursts: a writer blocks only when the reader falls far behind.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fflush(stderr);
    realStderr_ = dup(STDERR_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    readFd_ = fds[0];
    setvbuf(stdout, nullptr, _IOLBF, 0);
    reader_ = std::thread([this] { readerLoop(); });
}

LogCapture::~LogCapture()
{
    if (readFd_ < 0)
        return;
    fflush(stderr);
    dup2(realStderr_, STDERR_FILENO);
    const char stop = 1;
    (void)!write(wakeFds_[1], &stop, 1);
    reader_.join();
    drain();
    {
        std::lock_guard lock(mutex_);
        if (!pending_.empty())
            handleLine(pending_);
        pending_.clear();
    }
    close(readFd_);
    close(realStderr_);
    close(wakeFds_[0]);
    close(wakeFds_[1]);
    fflush(stdout);
}

void LogCapture::readerLoop()
{
    pollfd fds[2] = {{readFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    while (true) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            std::lock_guard lock(mutex_);
            readAvailable();
        }
    }
}

void LogCapture::readAvailable()
{
    char buffer[8192];
    while (true) {
        const ssize_t count = read(readFd_, buffer, sizeof buffer);
        if (count <= 0)
            break;
        pending_.append(buffer, size_t(count));
    }
    size_t start = 0;
    for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
        handleLine(pending_.substr(start, end - start));
    pending_.erase(0, start);
}

void LogCapture::handleLine(const std::string& line)
{
    std::string rest;
    if (splitLogLine(line, rest)) {
        consoleContinuation_ = rest.rfind("JS:", 0) == 0;
        if (consoleContinuation_) {
            fprintf(stdout, "%s\n", rest.c_str());
            return;
        }
        static const char version[] = "ALWAYS:TolvanRuntimeVersion:";
        if (rest.rfind(version, 0) == 0) {
            fprintf(stdout, "%s\n", rest.c_str() + strlen("ALWAYS:"));
            return;
        }
    } else if (consoleContinuation_) {
        // The further lines of a multi-line console message.
        fprintf(stdout, "%s\n", line.c_str());
        return;
    }
    writeAll(realStderr_, line + "\n");
}

void LogCapture::drain()
{
    if (readFd_ < 0)
        return;
    std::lock_guard lock(mutex_);
    readAvailable();
}

void LogCapture::printLine(const std::string& line)
{
    if (readFd_ < 0) {
        fprintf(stdout, "%s\n", line.c_str());
        return;
    }
    std::lock_guard lock(mutex_);
    readAvailable();
    consoleContinuation_ = false;
    fprintf(stdout, "%s\n", line.c_str());
}

} // namespace tolvan
