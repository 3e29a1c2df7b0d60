#pragma once
// The running transfers of one Network on libcurl's multi interface, driven by a network
// thread of its own. The main thread hands tasks over with commands; the network thread
// writes their bodies and headers, and each task reports its progress and its end to its
// Network. Cancelling waits until the network thread has let go of the task, so the main
// thread may delete it right after.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tolvan {

class HttpTask;

// What every transfer of one Network shares.
struct TransferSettings {
    // The largest body kept in memory and the largest download into a file, counted as
    // delivered (after any content coding is undone): a transfer past its cap fails.
    int64_t maxMemoryBodyBytes = int64_t(256) << 20;
    int64_t maxDownloadBytes = int64_t(2) << 30;
    // Where the cookies of the game's requests are kept between runs (mode 0600); in
    // memory only when empty.
    std::string cookieFile;
    // Sent with every request that does not name its own.
    std::string userAgent;
    std::string acceptLanguage;
};

class NetworkTransfers {
public:
    NetworkTransfers();
    ~NetworkTransfers();
    NetworkTransfers(const NetworkTransfers&) = delete;
    NetworkTransfers& operator=(const NetworkTransfers&) = delete;

    // Starts the network thread; transfers run from then until `close`.
    void open(const TransferSettings& settings = {});
    void close();
    bool running() const { return running_; }

    // Main thread. `start` prepares the task and hands it to the network thread.
    void start(HttpTask& task);
    // Suspends every transfer that can be resumed without sending anything twice (GET and
    // HEAD); POST, PUT and uploads run on.
    void pauseAll();
    void resumeAll();
    void cancel(HttpTask& task);
    void cancelAll();

private:
    struct Command {
        enum Type { Start, PauseAll, ResumeAll, Cancel, CancelAll } type;
        HttpTask* task = nullptr;
        uint64_t sequence = 0;
    };
    struct Worker;

    uint64_t send(Command command);
    void waitFor(uint64_t sequence);
    void run();

    bool running_ = false;
    std::unique_ptr<Worker> worker_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<Command> commands_;
    uint64_t sent_ = 0;
    uint64_t processed_ = 0;
    bool quit_ = false;
};

} // namespace tolvan
