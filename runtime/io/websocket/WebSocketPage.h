#pragma once
// What the sockets of one page share: the bounds on what they hold for it, and the turns in
// which they read. A socket's own caps add up over many sockets, so three pools are bounded
// for the page as a whole:
// - Waiting: the messages handed to the page and not yet taken, each counted with
//   kMessageOverheadBytes. Past its bound no socket reads until the page takes messages, so
//   that TCP slows the servers down.
// - Gathering: the messages being gathered from their frames. Past its bound a socket reads
//   while it gathers nothing (one read adds one chunk at most); while its message is known
//   to end within kSmallMessageBytes and the small messages together are within the bound;
//   or while it is the gatherer: the first socket to find the bound passed, until a message
//   of its ends once it has read the bound's worth in its turn, or, gathering a large one,
//   until it has nothing more to read for now. The sockets held back leave the reading
//   turns; the gatherer's turn then goes to the first of them, which joins the turns again,
//   so that the messages of every socket arrive in turn, and all join again once the bound
//   frees; a gatherer that let its turn go waits behind them when it has bytes again. (A
//   turn of a bound's worth rather than of one message: sockets that took turns message by
//   message would each stand as a quiet one in the page's delivery.) A large message that
//   never ends so holds back only its own socket. What the sockets that let their turn go
//   keep gathered still counts, and twice the bound is the most the pool holds of large
//   messages (kCeilingFactor).
// - Sending: what waits to be written, and what the page sent while its sockets connect. A
//   send that would pass its bound fails its socket.
// The first two bounds follow the largest message the sockets take; the sockets' reads wait
// in the page's turns while a bound holds them back and go on when it frees. Main thread only.

#include "base/FrameTurns.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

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
    // A message the header announced whole within this size is read past the gathering
    // bound while the small ones together are within it: what a page's sockets send most
    // (input, state, chat) is never held back by another socket's large message, whether or
    // not that one ever ends.
    static constexpr uint64_t kSmallMessageBytes = 256 * 1024;
    // Messages that never end each keep what they gathered when their socket lets the
    // gatherer's turn go, and many of them would add up without end: a read that would take
    // what the gathering pool holds of large messages past this many times its bound fails
    // its socket (close 1009), as a message past the socket's own cap does, and what it
    // gathered is let go. Small messages neither fail by it nor count against it: the bound
    // holds them apart, and a quiet socket's input is not to fail, nor to decide which large
    // message does, for what others hold. So the pool holds three times its bound at most,
    // beside a chunk a socket.
    static constexpr uint64_t kCeilingFactor = 2;

    explicit WebSocketPage(uint64_t maxMessageBytes);
    WebSocketPage(const WebSocketPage&) = delete;
    WebSocketPage& operator=(const WebSocketPage&) = delete;

    // The largest message the page's sockets take now (the option may change between sockets).
    void setMaxMessageBytes(uint64_t maxMessageBytes);
    uint64_t bound(Pool pool) const;
    uint64_t held(Pool pool) const { return held_[pool]; }
    // Whether a socket that gathers what `gathering` counts may read now (see Gathering);
    // `small` when its message is known to end within kSmallMessageBytes. When it may not,
    // `rejoin` is called once it may try again (the gatherer's turn came to it, or the bound
    // freed), unless it gathers nothing before.
    bool mayRead(const WebSocketPageShare& gathering, bool small, std::function<void()> rejoin);
    // The socket that gathers what `gathering` counts read `bytes`, and ended a message in
    // them or not, and has nothing more to read for now (`drained`) or not: the gatherer's
    // turn may go to another.
    void didRead(const WebSocketPageShare& gathering, uint64_t bytes, bool endedMessage, bool drained);
    // Whether the socket that gathers what `gathering` counts may hold `gathered` in all now
    // (see kCeilingFactor).
    bool mayGather(const WebSocketPageShare& gathering, uint64_t gathered) const;
    // The sockets' reads: each socket with bytes to read joins, and waits while a bound
    // holds it back.
    FrameTurns& readTurns() { return readTurns_; }

private:
    friend class WebSocketPageShare;
    struct Count {
        uint64_t bytes;
        // What the bytes gather is a small message (see kSmallMessageBytes).
        bool small;
    };
    void change(Pool pool, Count from, Count to, const WebSocketPageShare* share);
    // The gatherer's turn goes to the first socket held back, if any.
    void passGathering();
    // Every socket held back tries again.
    void rejoinAll();

    uint64_t held_[kPools] = {};
    // What the gathering pool holds of small messages.
    uint64_t heldSmall_ = 0;
    uint64_t messageBound_;
    // The socket that gathers on past the gathering bound, and what it read in its turn.
    const WebSocketPageShare* gatherer_ = nullptr;
    uint64_t gathererRead_ = 0;
    struct HeldBack {
        const WebSocketPageShare* share;
        std::function<void()> rejoin;
    };
    // The sockets the gathering bound holds back, in the order it did.
    std::deque<HeldBack> heldBack_;
    FrameTurns readTurns_;
};

} // namespace tolvan
