#pragma once
// A serial queue on a thread of its own for the channel API's blocking requests. Work runs in
// the order it was queued, one item at a time, so replies come back in the order the
// requests were made; results reach the main thread through MainThread::post.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tolvan {

class ChannelWorkQueue {
public:
    using Work = std::function<void()>;

    // Init, login and the ping after a login: the steps of one session, in order.
    static ChannelWorkQueue& session();
    // Orders, role reports and timed pings.
    static ChannelWorkQueue& background();

    ChannelWorkQueue();
    ~ChannelWorkQueue(); // finishes the item under way, drops the rest
    ChannelWorkQueue(const ChannelWorkQueue&) = delete;
    ChannelWorkQueue& operator=(const ChannelWorkQueue&) = delete;

    void async(Work work);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> work_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tolvan
