#pragma once
// Takes over standard error for the headless runner: the runtime's log lines arrive in a
// pipe, script console lines and the version line go to standard output without their
// thread number, everything else goes on to the real standard error. Output lines of the
// runner itself pass through the same lock after the pipe was drained, so standard output
// keeps the order in which things happened on the main thread.

#include <mutex>
#include <string>
#include <thread>

namespace tolvan {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool active() const { return readFd_ >= 0; }
    // Drains the pipe, then prints `line` to standard output.
    void printLine(const std::string& line);
    void drain();

private:
    void readAvailable();
    void handleLine(const std::string& line);
    void readerLoop();

    int readFd_ = -1;
    int realStderr_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::mutex mutex_;
    std::string pending_;
    bool consoleContinuation_ = false;
    std::thread reader_;
};

} // namespace tolvan
