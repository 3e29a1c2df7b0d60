#pragma once
// What the sockets of one page share: the pools of what they hold for it, the policy that
// decides their gathering, and the turns in which they read. A socket's own caps add up over
// many sockets, so three pools are counted for the page as a whole, each what is held now:
// - Waiting: the messages handed to the page and not yet taken, each counted with its size
//   and kMessageOverheadBytes. Past its bound no socket reads until the page takes messages,
//   so that TCP slows the servers down.
// - Gathering: what the sockets hold of messages not yet whole, and the bytes they read and
//   keep while they wait for room. Who may hold what of it is GatheringPolicy's to decide:
//   the page hands it the sockets' reports and asks, fails those it names, and names to the
//   sockets that wait when they may ask again.
// - Sending: what waits to be written, and what the page sent while its sockets connect. A
//   send that would pass its bound fails its socket.
// The first two bounds follow the largest message the sockets take. Main thread only.

#include "base/FrameTurns.h"
#include "platform/MainThread.h"
#include "runtime/io/websocket/GatheringPolicy.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace tolvan {

class WebSocketPageShare;

class WebSocketPage {
public:
    enum Pool { Waiting, Gathering, Sending, kPools };
    // What one message costs beside its payload until the page takes it (its event, its
    // task): a flood of tiny messages is bounded as a flood of large ones is.
    static constexpr uint64_t kMessageOverheadBytes = 256;
    // What the page may have queued for servers that do not read: a send that would pass it
    // fails its socket (close 1006), as browsers close a socket whose send buffer overflows.
    static constexpr uint64_t kMaxQueuedSendBytes = uint64_t(64) << 20;

    explicit WebSocketPage(uint64_t maxMessageBytes);
    ~WebSocketPage();
    WebSocketPage(const WebSocketPage&) = delete;
    WebSocketPage& operator=(const WebSocketPage&) = delete;

    // The largest message the page's sockets take now (the option may change between sockets).
    void setMaxMessageBytes(uint64_t maxMessageBytes);
    uint64_t bound(Pool pool) const;
    uint64_t held(Pool pool) const { return held_[pool]; }

    // A socket that gathers: `askAgain` is called when it may ask again for the room it was
    // refused, `fail` when it is to give back what it holds (close 1009); `hasBytes` answers
    // whether bytes wait for it that it has not been told of yet.
    void join(uint64_t socket, std::function<void()> askAgain, std::function<void()> fail, std::function<bool()> hasBytes);
    // The socket ended, whichever way.
    void leave(uint64_t socket);
    // Its reports (see GatheringPolicy).
    void readable(uint64_t socket);
    void didRead(uint64_t socket, uint64_t bytes, bool endedMessage, bool drained);
    // What the socket may hold in all of what it gathers, `bytes` or at least `least`; 0 when
    // it is to wait. The hoarders the policy names fail first.
    uint64_t mayHold(uint64_t socket, uint64_t bytes, uint64_t least, bool whole, bool small);
    // Whether the socket may read now (see GatheringPolicy::mayRead); refused, it is named
    // to ask again.
    bool mayRead(uint64_t socket);
    const GatheringPolicy& gathering() const { return policy_; }

    // The sockets' reads: each socket with bytes to read joins, and waits while what waits
    // for the page is past its bound.
    FrameTurns& readTurns() { return readTurns_; }

private:
    friend class WebSocketPageShare;
    void change(Pool pool, uint64_t from, uint64_t to, const WebSocketPageShare* share);
    // Names the sockets the policy lets ask again, and sets the check the policy asks for.
    void follow();

    uint64_t held_[kPools] = {};
    uint64_t messageBound_;
    GatheringPolicy policy_;
    struct Gatherer {
        std::function<void()> askAgain;
        std::function<void()> fail;
        std::function<bool()> hasBytes;
    };
    std::unordered_map<uint64_t, Gatherer> gatherers_;
    // The check the policy asked for, and when it runs.
    MainThread::Delayed check_;
    std::optional<GatheringPolicy::Clock::time_point> checkAt_;
    // Gone with the page: a check that runs later does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    FrameTurns readTurns_;
};

} // namespace tolvan
