#pragma once
// Who of a page's sockets may hold what of the messages they gather. The sockets report plain
// facts (what each holds now, what it read, whether that ended a message, whether it has
// nothing more to read for now, whether bytes came for it) and ask before they hold more; the
// policy answers each ask with a verdict, and names the sockets that may ask again and those
// that are to fail. A read's bytes cost the page nothing: they land in one buffer that all
// sockets share, so what is decided is what a socket keeps of them, and past the bound whose
// reads of a growing message may take the page's reading time.
// - A message whose length a final frame's header gave is held whole at once; reading the rest
//   of it takes nothing more, so such a socket never waits in the middle of its message. A
//   message whose length is not known yet grows as its fragments come.
// - Within the bound, every ask is granted. Past it, messages held whole go in up to the
//   ceiling, the first that waits first: their room is known and comes back as they end.
//   Those that grow go on one socket at a time, the one whose turn it is: they grow and read
//   only in their turn. A free turn goes to the message begun first whose server is sending
//   (else to the first that waits), so that a socket whose message ended begins its next
//   behind those that waited meanwhile. It keeps the turn until a message of its ends. With
//   nothing more to read for now it lets the turn go while the growing messages hold no
//   more than the bound (the next can then end its own within the ceiling, whatever the
//   others keep), and otherwise only once its server has been silent for its grace: two
//   unfinished messages that each need the room the other holds would leave one to fail.
//   Refused room at the ceiling it keeps the turn, and messages held whole wait behind it,
//   so that the room their ends give back comes to it.
//   A socket that is refused keeps what it read unread and asks again when named (its server
//   is slowed by TCP meanwhile); it is never failed for what others hold.
// - Messages known to end within kSmallMessageBytes are bounded apart (the bound again), so
//   that what pages send most never waits behind large messages; those within kInputBytes
//   are let in whatever others hold, and the others wait their turn in the order they asked
//   when the small messages' bound is passed. Large ones together are held to kCeilingFactor
//   times the bound.
// - When an ask passes its limit and, for large messages, the sockets that are reading a
//   message held whole (bytes came for them that they have not all read yet) do not hold
//   enough to make the room as their messages end, memory is given back by the hoarders: sockets holding part of a
//   message whose server has sent nothing for its grace (kStallGrace, kLargeStallGrace)
//   although they were free to read, the one silent longest first. A socket that is reading,
//   or that waits for its turn or its room, is never one, nor one for which bytes came that
//   the caller has not seen yet (`hasBytes` answers for it before it is named). Only when
//   those do not make room do the sockets that wait holding part of a message of unknown
//   length pay, the one let to hold more longest ago first, once that is kStallGrace ago: they
//   lost their turn and cannot end their messages, while the one asking can end its own. An
//   ask that none of them can make room for waits, and nextCheck() says when a holder would
//   become one.
// The clock is the caller's, so that a table of cases can set it. Main thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tolvan {

class GatheringPolicy {
public:
    using Clock = std::chrono::steady_clock;
    // A message known to end within this size is small: it is bounded apart from large ones.
    static constexpr uint64_t kSmallMessageBytes = 256 * 1024;
    // What one read of a socket takes at most: a socket refused room keeps this much aside at
    // most.
    static constexpr uint64_t kReadBytes = 64 * 1024;
    // A message within this size (input, state, chat) is let in whatever the others hold: it
    // costs the page less than a refused read keeps aside, and a quiet socket's input never
    // waits behind others' floods.
    static constexpr uint64_t kInputBytes = 4 * 1024;
    // Large messages together are held to this many times the bound at most.
    static constexpr uint64_t kCeilingFactor = 2;
    // How long a server may leave its socket's small message unfinished, with nothing more
    // sent, before the socket may be failed to give back what it holds; a socket that waits
    // for the page, its turn or room is not silent.
    static constexpr std::chrono::milliseconds kStallGrace {2000};
    // The same for a large message. It takes its server many writes, and a loaded machine's
    // honest server can leave one socket without bytes for seconds while it feeds others.
    static constexpr std::chrono::milliseconds kLargeStallGrace {10000};

    // `hasBytes` answers whether bytes wait for a socket that reported none: a main loop that
    // was busy may not have told it yet.
    explicit GatheringPolicy(uint64_t bound, std::function<Clock::time_point()> now = Clock::now,
                             std::function<bool(uint64_t socket)> hasBytes = {});

    // The bound follows the largest message the page's sockets take; a wider one names the
    // waiting sockets.
    void setBound(uint64_t bound);
    uint64_t bound() const { return bound_; }

    // What the socket holds now, and whether that is a small message.
    void holds(uint64_t socket, uint64_t bytes, bool small);
    // Bytes came for the socket: its server is sending.
    void readable(uint64_t socket);
    // The socket read `bytes`; they ended a message or not; it has nothing more to read for now
    // (`drained`) or not.
    void didRead(uint64_t socket, uint64_t bytes, bool endedMessage, bool drained);
    // The socket ended, whichever way: what it held is given back.
    void ended(uint64_t socket);
    // Time passed (nextCheck came): the waiting sockets are named to ask again.
    void checkNow();

    struct Verdict {
        bool hold = false;
        // What it may hold: what it asked, or at the limit the least it can go on with.
        uint64_t held = 0;
        // The hoarders that give back what they hold for this ask: they fail (close 1009).
        std::vector<uint64_t> failed;
    };
    // May the socket hold `bytes` in all? `whole` when they hold its message to its end (a
    // final frame's header gave its length); `small` when that end is within kSmallMessageBytes.
    // A message that grows may say the least it can go on with (`least`, 0: all it asks):
    // where `bytes` would pass the limit, it is held to that rather than wait or have others
    // pay for the rest of a doubling it may never fill. Refused, the socket waits until it is
    // named by takeWoken().
    Verdict mayHold(uint64_t socket, uint64_t bytes, bool whole, bool small, uint64_t least = 0);
    // May the socket read now? Past the bound a message that grows goes on only in its turn,
    // reading too: a socket holding part of one reads while the turn is its own (it takes the
    // turn when it is free and the socket is the first that waits for it); otherwise it waits
    // until named by takeWoken(). Others always read: what a read brings is asked for before
    // it is held.
    bool mayRead(uint64_t socket);
    // The waiting sockets that may ask again now, in the order they began to wait: the first
    // of the small and of the large ones, and the one whose turn it is.
    std::vector<uint64_t> takeWoken();
    // When a waiting socket may be served by failing a holder that will have been silent for
    // its grace by then.
    std::optional<Clock::time_point> nextCheck() const;

    uint64_t held() const { return held_; }
    uint64_t heldSmall() const { return heldSmall_; }
    // The socket that grows a message past the bound, if any.
    std::optional<uint64_t> turn() const { return turn_; }
    bool waits(uint64_t socket) const;

private:
    struct Socket {
        uint64_t held = 0;
        bool small = false;
        // Its server had nothing more for it since `drainedAt`, while it was free to read.
        bool drained = false;
        Clock::time_point drainedAt {};
        bool waits = false;
        // The line it waits in: small messages, large ones held whole, or those that grow.
        enum class Queue : uint8_t { Small, Whole, Growing } queue = Queue::Small;
        // It holds part of a message whose length is not known, last let to hold more at
        // `grantedAt`.
        bool growing = false;
        Clock::time_point grantedAt {};
        // When its growing message began, in the order of all that began.
        uint64_t begun = 0;
    };
    uint64_t ceiling() const { return kCeilingFactor * bound_; }
    void count(Socket& socket, uint64_t bytes, bool small);
    static std::chrono::milliseconds grace(const Socket& socket) { return socket.small ? kStallGrace : kLargeStallGrace; }
    bool silent(const Socket& socket) const;
    bool stuck(const Socket& socket) const;
    // What the messages that grow hold together.
    uint64_t heldGrowing() const;
    // Whether the turn is free or its holder may lose it: it has nothing more to read for now,
    // and handing the turn on leaves room for the next holder's message, or it is silent.
    bool turnIdle() const;
    void releaseIdleTurn();
    // The hoarders of the small or the large pool whose holdings together give back `needed`,
    // silent longest first; none when all of them would not.
    std::vector<uint64_t> hoarders(uint64_t asking, bool small, uint64_t needed);
    void stopWaiting(uint64_t id, Socket& socket);
    static Socket::Queue queueOf(bool whole, bool small) { return small ? Socket::Queue::Small : whole ? Socket::Queue::Whole : Socket::Queue::Growing; }
    std::optional<uint64_t> firstWaiter(Socket::Queue queue) const;
    // Whose the turn is once it is free: the growing message begun first whose socket reads or
    // waits, if any.
    std::optional<uint64_t> nextInTurn() const;
    bool mayTakeTurn(uint64_t socket) const;

    uint64_t bound_;
    std::function<Clock::time_point()> now_;
    std::function<bool(uint64_t)> hasBytes_;
    std::unordered_map<uint64_t, Socket> sockets_;
    uint64_t held_ = 0;
    uint64_t heldSmall_ = 0;
    std::optional<uint64_t> turn_;
    uint64_t begun_ = 0;
    // The sockets refused, in the order they began to wait.
    std::deque<uint64_t> waiting_;
    // Something changed that may let the waiting sockets hold what they asked.
    bool wakeAll_ = false;
};

} // namespace tolvan
