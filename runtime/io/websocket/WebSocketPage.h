#pragma once
// What the sockets of one page share: the pools of what they hold for it, the policy that
// decides their gathering, and the turns in which they read. A socket's own caps add up over
// many sockets, so three pools are counted for the page as a whole, each what is held now:
// - Waiting: the messages handed to the page and not yet taken, each counted with its size
//   and kMessageOverheadBytes. Past its bound no socket reads until the page takes messages,
//   so that TCP slows the servers down.
// - Gathering: what the sockets hold of messages not yet whole, and the bytes they read and
//   keep aside while they wait for room. Who may keep what of it is GatheringPolicy's to
//   decide: the page hands it the sockets' reports and asks, fails those it names, and names
//   to the sockets that wait when they may ask again.
// - Sending: what waits to be written, and what the page sent while its sockets connect. A
//   send that would pass its bound fails its socket.
// The clocks and the timer are the page's surroundings', so that a simulation can run it.
// Main thread only.

#include "base/FrameTurns.h"
#include "runtime/io/websocket/GatheringPolicy.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tolvan {

class WebSocketPageShare;

class WebSocketPage {
public:
    using Clock = GatheringPolicy::Clock;
    enum Pool { Waiting, Gathering, Sending, kPools };
    // What one message costs beside its payload until the page takes it (its event, its
    // task): a flood of tiny messages is bounded as a flood of large ones is.
    static constexpr uint64_t kMessageOverheadBytes = 256;
    // What the page may have queued for servers that do not read: a send that would pass it
    // fails its socket (close 1006), as browsers close a socket whose send buffer overflows.
    static constexpr uint64_t kMaxQueuedSendBytes = uint64_t(64) << 20;

    // The page's surroundings: its clock, a timer that runs a task at a time, and the clock of
    // the work its reads cost, by which their slice of each frame is measured (the steady
    // clock, the main loop's timer and the main thread's CPU time when empty: a simulation
    // sets all three).
    struct Surroundings {
        std::function<Clock::time_point()> now;
        std::function<void(Clock::time_point, std::function<void()>)> at;
        std::function<Clock::duration()> work;
    };

    explicit WebSocketPage(uint64_t maxMessageBytes, Surroundings surroundings = {});
    ~WebSocketPage();
    WebSocketPage(const WebSocketPage&) = delete;
    WebSocketPage& operator=(const WebSocketPage&) = delete;

    // The largest message the page's sockets take now (the option may change between sockets).
    void setMaxMessageBytes(uint64_t maxMessageBytes);
    uint64_t bound(Pool pool) const;
    uint64_t held(Pool pool) const { return held_[pool]; }

    // A socket that gathers messages of up to `maxMessageBytes`: `askAgain` is called when it
    // may ask again for the room it was refused, `fail` when it is to give back what it holds
    // (close 1009); `hasBytes` answers whether bytes wait for it unread.
    struct Gatherer {
        std::function<void()> askAgain;
        std::function<void()> fail;
        std::function<bool()> hasBytes;
    };
    void join(uint64_t socket, uint64_t maxMessageBytes, Gatherer gatherer);
    // The socket gathers no more (it ended, or the page closed it): what it held is given back.
    void leave(uint64_t socket);
    // Its reports (see GatheringPolicy).
    void arrived(uint64_t socket, uint64_t bytes);
    void drained(uint64_t socket);
    bool ask(uint64_t socket, uint64_t bytes, std::optional<uint64_t> messageBytes);
    void messageEnded(uint64_t socket, uint64_t length);
    const GatheringPolicy& gathering() const { return policy_; }

    // The sockets' reads: each socket with bytes to read joins, and waits while what waits
    // for the page is past its bound.
    FrameTurns& readTurns() { return readTurns_; }

private:
    friend class WebSocketPageShare;
    void change(Pool pool, uint64_t from, uint64_t to);
    // Fails the hoarders the policy names, names the sockets it lets ask again, and sets the
    // check it asks for.
    void follow();

    Surroundings surroundings_;
    uint64_t held_[kPools] = {};
    uint64_t messageBound_;
    GatheringPolicy policy_;
    std::unordered_map<uint64_t, Gatherer> gatherers_;
    // Named to ask again, and not asked yet.
    std::unordered_set<uint64_t> named_;
    bool following_ = false;
    bool followAgain_ = false;
    // The check the policy asked for: when it runs, and its ticket (a check of an older one
    // does nothing).
    std::optional<Clock::time_point> checkAt_;
    uint64_t checkTicket_ = 0;
    // Gone with the page: a check that runs later does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    FrameTurns readTurns_;
};

} // namespace tolvan
