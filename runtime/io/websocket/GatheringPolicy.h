#pragma once
// Who of a page's sockets may keep what of the messages they gather. Sockets report facts (a
// socket joined with its cap, its server's bytes came, a message ended, it needs room for more
// of its message, it left; the page holds all reads) and the policy answers with verdicts: an
// ask is granted or waits, the waiting sockets that may ask again, the sockets to fail (close
// 1009). Verdicts are read from the state and change nothing. The clock is the caller's.
//
// An honest server keeps to this pace: its messages are within the cap; a message once begun
// comes at kPaceBytes or more in every kPaceWindow with pauses under kLongestPause, and ends
// (its own bytes: the payload of its frames; pings, pongs and headers between them are not);
// a message that ends within kSmallMessageBytes ends within kSmallMessageTime of its first
// byte. The window and a small message's time count only while the socket is free to read (not
// waiting for room, the page not holding); its pauses count on the wall clock, waiting or not,
// since a server that sends leaves bytes unread for a socket that does not read. Nothing
// counts against a socket while bytes wait unread for it. A socket that breaks the pace by
// kLateMargin (a pause of the longest and that margin, a window that ends short of the bytes
// by that margin or more, a small message that has not ended by its time and the margin) is
// hostile: an honest server whose bytes the network delays by less is not.
//
// Guarantees, with B the bound (the largest cap of the page's sockets, 1 MiB at least):
// I1  What the sockets hold of unfinished messages stays within ceiling() = 4B + B/8 +
//     256 KiB, and a socket holds only what its server sent (plus, outside the policy, one read
//     aside): an announced length reserves nothing.
// I2  No honest socket is ever failed: only hostile ones are, and only while another waits.
// I3  An honest socket's message of a known length (announced, or no longer than its socket's
//     last) that is not the first of its socket ends within one grace (kLongestPause and
//     kLateMargin) and the time the page takes to read what the others of its pool hold and its
//     own (at most 3B + B/8), plus its own server's time and what messages of a known length
//     begun before it hold while their servers pause inside the pace: a bound that does not
//     grow with how many messages of unknown length began before it, nor with how many hostile
//     ones did. Any message ends within the time the messages of its pool
//     begun before it take to end, plus the grace of each hostile one among them, plus its own
//     server's; a message whose server pauses does not hold the others back longer than that.
// I4  A socket failed for room broke the honest pace while free to read; a hostile socket
//     keeps its room no longer than its grace once another socket of its pool waits.
// I5  Every count reads zero after every end; a socket that left has no entry.
// What no rule can promise: a socket's first message of no announced length cannot be told
// from a hostile one that will break or fall silent after B bytes. The page holds at most
// 3B + B/8 of large messages, and a message is handed on whole, so while N such messages
// that began before it wait, at most four can be read at once and each must be read to its end
// or shown silent (a grace) before its room is free; whatever the order among them, some one of
// them is last, and the wait of the last grows with N. I3 therefore bounds a socket's next
// message, whose length its last one told; its first waits with the others of unknown length.
// Likewise servers inside the pace may keep what they hold for as long as the pace allows (a
// message of B bytes at kPaceBytes per kPaceWindow lasts hours): those that hold the whole
// ceiling leave nothing to anyone, so the bound counts what they hold.
//
// The rules. Messages are small (a final frame announced their end within kSmallMessageBytes
// when they began) or large, each kind in its own pool. In each pool:
// R1  The pool's turn is always granted: the message begun first, or the one the turn passed
//     to (R4). The others are granted while what those of their kind hold together stays within
//     their band, and no message of their kind that stands before them claims room: one refused
//     whose server's bytes are not all read yet. Claims of messages of a length told (announced,
//     or no longer than their socket's last) stand before those of an unknown length (a
//     socket's first of no announced length, or one that outgrew what it told), each in the
//     order they began. Small messages are of one
//     kind, band B. Large ones are of two, each with a band of its own: short messages (their
//     expected length at most B/8: the length a final frame announced, or else the socket's
//     last message's, B for its first), band B/8; the others, band 2B, so that two of the
//     largest messages may stand paused beside the turn. A message's class is fixed when it
//     begins and changes only through its own asks: one that outgrows its expected length is
//     long from then on, so a socket that told a short length does not keep the short band
//     with a long message; never with the bound, which grows when a socket of a larger cap
//     joins (the host may change the option at any time): the ceiling and bands of the larger
//     bound hold from then on.
// R2  Bytes that end a message need no room: only what stays past a read is asked for.
// R3  A hostile socket holding room is failed while any other socket of its pool waits.
// R4  Of the long band, the messages of unknown length (a socket's first of no announced
//     length, and any that outgrew its expected length) hold at most B together, beside the
//     turn: however many of them began, and however little each holds, the messages of a known
//     length keep the other B. And when the turn's server has sent nothing more (all it sent is
//     read) while another waits, the turn passes to the message begun first of those that wait,
//     where what the turn's message holds fits the others' bands beside them.
// Why they keep the guarantees. The others of a pool hold at most 2B + B/8 and B (R1, R4 only
// narrows it, and passes the turn only where the message it passes from fits the bands), and
// the turn at most its own message: a cap (at most B) for a large one, kSmallMessageBytes for a
// small one; so the pools hold 3B + B/8 and B + 256 KiB (I1). When the turn ends it goes to the
// message begun first; the turn never waits: its message ends at its server's pace, or, hostile,
// is failed at its grace once another waits (R3), or its server pauses and the turn passes to
// the first that waits (R4); so each message's wait ends once those begun before it ended or
// paused, and then it ends at its own pace (the last part of I3). A message of a known length
// L: those of unknown length never hold more than B of the long band (R4), so the others of a
// known length hold the rest; its claim stands before every message of unknown length (R1), so
// what they free is its first after those of a known length begun before it; the messages of a known length that hold
// room end at their servers' pace, or pause inside it (counted in the bound), or are hostile and
// are failed together within one grace once it waits (R3: a holder's silence counts while it
// waits too, so they fall silent together, not one after another); then it is granted and read
// at the page's pace (the first part of I3). A short message waits only for short ones, however
// many long ones began before it; one refused for growing past its expected length is long from
// that ask on, and waits and claims among the long ones, so that the short ones do not wait
// behind it. Failing asks nothing but hostility (I2, I4). A refused socket is named again when
// its ask would be granted.
// Main thread only.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tolvan {

class GatheringPolicy {
public:
    using Clock = std::chrono::steady_clock;
    enum class Pool : uint8_t { Small, Large };

    static constexpr uint64_t kMinBound = uint64_t(1) << 20;
    static constexpr uint64_t kSmallMessageBytes = 256 * 1024;
    // What one read of a socket takes at most.
    static constexpr uint64_t kReadBytes = 64 * 1024;
    // The honest pace.
    static constexpr uint64_t kPaceBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds kPaceWindow {10000};
    static constexpr std::chrono::milliseconds kLongestPause {8000};
    static constexpr std::chrono::milliseconds kSmallMessageTime {2000};
    // How far past the pace a socket must be to be hostile: the network may delay an honest
    // server's bytes after a pause just under the longest by this much.
    static constexpr std::chrono::milliseconds kLateMargin {1000};

    // `hasBytes` answers whether bytes wait unread for a socket (its kernel has some).
    explicit GatheringPolicy(std::function<Clock::time_point()> now = Clock::now, std::function<bool(uint64_t socket)> hasBytes = {});

    // Reports. Those of a socket that has not joined, or has left, are not heard.
    void join(uint64_t socket, uint64_t maxMessageBytes);
    void leave(uint64_t socket);
    // Its server's message bytes came: `bytes` of payload read (control frames and frame
    // headers are not a message's bytes and are not told).
    void arrived(uint64_t socket, uint64_t bytes);
    // It read all its server has sent for now.
    void drained(uint64_t socket);
    // The socket's message needs `bytes` more room past this read; `messageBytes` is the
    // message's whole size where a final frame announced it. Granted (the socket holds them),
    // or refused: the socket waits, reads nothing more, and asks again once named by
    // mayAskAgain(). The first ask of a message begins it.
    bool ask(uint64_t socket, uint64_t bytes, std::optional<uint64_t> messageBytes);
    // Its message of `length` bytes ended (handed on): what it held is given back. A message
    // may end without ever asking: it came whole within a read.
    void messageEnded(uint64_t socket, uint64_t length);
    // The page holds every read (what waits for it is past its bound): no socket is free.
    void setPageHolds(bool holds);

    // Verdicts.
    // Whether the ask would be granted now.
    bool grants(uint64_t socket, uint64_t bytes, std::optional<uint64_t> messageBytes) const;
    // The waiting sockets whose ask would be granted now.
    std::vector<uint64_t> mayAskAgain() const;
    // The hostile sockets that hold room while another of their pool waits.
    std::vector<uint64_t> toFail() const;
    // When a socket holding room of a pool with a waiter would become hostile, if none waits
    // for its bytes meanwhile: the time to look at toFail() again.
    std::optional<Clock::time_point> nextCheck() const;

    uint64_t bound() const { return bound_; }
    uint64_t ceiling() const { return 4 * bound_ + bound_ / 8 + kSmallMessageBytes; }
    uint64_t held() const { return pools_[0].held + pools_[1].held; }
    uint64_t held(Pool pool) const { return pools_[index(pool)].held; }
    // The socket whose message of the pool began first.
    std::optional<uint64_t> turn(Pool pool) const;
    // When the socket's message began, in the order of all that began, if it gathers one.
    std::optional<uint64_t> begun(uint64_t socket) const;
    bool waits(uint64_t socket) const;
    // Whether any socket waits.
    bool waiting() const { return !pools_[0].waiting.empty() || !pools_[1].waiting.empty(); }
    bool hostile(uint64_t socket) const;
    // The sockets with an entry.
    size_t known() const { return sockets_.size(); }

private:
    struct Socket {
        // The message it gathers, from its first ask to its end.
        bool inMessage = false;
        Pool pool = Pool::Large;
        uint64_t begun = 0;
        uint64_t held = 0;
        // Refused: what it asked for.
        bool waits = false;
        uint64_t wanted = 0;
        // It was refused, and has not read all its server sent since: it claims room before the
        // messages of its kind begun after it.
        bool claims = false;
        // The length that makes it short or not: announced, or its socket's last message's.
        uint64_t expected = 0;
        // Whether its message counts as short: set when it begins and changed only by its own
        // asks, never by the bound, so that what the short ones hold and where its claim stands
        // are debited and erased as they were credited and filed.
        bool shortClass = false;
        // Whether the length expected of its message was known when it began: announced, or its
        // socket's last message's.
        bool known = false;
        // The length of its last message, once one ended.
        std::optional<uint64_t> lastLength;
        // It read all its server sent, and nothing came since.
        bool drained = false;
        // When its message's bytes last came, on the wall clock.
        Clock::time_point lastBytes {};
        // Its pace, on its own clock, which runs only while it is free to read.
        Clock::duration pausedFor {};
        std::optional<Clock::time_point> pausedSince;
        Clock::time_point windowStart {};
        uint64_t windowBytes = 0;
        Clock::time_point firstByte {};
    };
    // A claim's place: whether its message is not short, whether its length is unknown (see
    // claimLength), when it began, its socket.
    using ClaimPlace = std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>;
    struct PoolState {
        uint64_t held = 0;
        // The messages by when they began, those that wait, and those that claim room first,
        // short ones before the others.
        std::set<std::pair<uint64_t, uint64_t>> messages;
        std::set<std::pair<uint64_t, uint64_t>> waiting;
        std::set<ClaimPlace> claiming;
        // What its short messages hold.
        uint64_t shortHeld = 0;
        // What its long messages of unknown length hold (see unknownBy).
        uint64_t unknownHeld = 0;
        // The turn, once it passed from the message begun first; else that message is.
        std::optional<uint64_t> turn;
    };
    static size_t index(Pool pool) { return pool == Pool::Small ? 0 : 1; }
    static Pool poolOf(std::optional<uint64_t> messageBytes)
    {
        return messageBytes && *messageBytes <= kSmallMessageBytes ? Pool::Small : Pool::Large;
    }
    // What the others than the turn may hold together: of small messages, a bound; of large
    // ones, the short ones an eighth of it and the others twice.
    uint64_t band(Pool pool) const { return pool == Pool::Small ? bound_ : 2 * bound_; }
    uint64_t shortBand() const { return bound_ / 8; }
    // What the long messages of unknown length but the turn may hold together.
    uint64_t unknownBand() const { return bound_; }
    // The length that makes a message of the socket short or not.
    uint64_t expectedLength(const Socket& socket, std::optional<uint64_t> messageBytes) const
    {
        return messageBytes ? *messageBytes : socket.lastLength.value_or(bound_);
    }
    // A large message is short that fits its kind's band.
    bool isShort(Pool pool, uint64_t length) const { return pool == Pool::Large && length <= shortBand(); }
    // Whether the message the socket gathers counts as short.
    static bool shortNow(const Socket& socket) { return socket.inMessage && socket.shortClass; }
    // Whether a message of the socket stays short once it holds `held`: one that outgrows its
    // short length counts as a long one from then on.
    bool staysShort(const Socket& socket, uint64_t held) const
    {
        return socket.shortClass && held <= socket.expected && isShort(socket.pool, held);
    }
    // What a long message of unknown length holds: one whose length was not known when it began,
    // or that outgrew it. Such messages (a socket's first of no announced length, a liar's) may
    // hold no more than a bound of the long band together, so that however many of them began,
    // the messages of a known length keep the rest.
    static uint64_t unknownBy(const Socket& socket)
    {
        return socket.inMessage && !socket.shortClass && (!socket.known || socket.held > socket.expected) ? socket.held : 0;
    }
    // Where a message stands among those that claim room: those of a length told (and not
    // outgrown) before those of an unknown length.
    static uint64_t claimLength(const Socket& socket) { return socket.known && socket.held <= socket.expected ? 0 : 1; }
    // The socket's entry, or none: a verdict never throws for an id it does not know.
    const Socket* find(uint64_t id) const;
    static ClaimPlace claimPlace(uint64_t id, const Socket& socket) { return {!shortNow(socket), claimLength(socket), socket.begun, id}; }
    // The first of the pool's messages of a kind (short, or not) that claim room, but for its
    // turn: its claim holds nobody back.
    const ClaimPlace* firstClaim(const PoolState& pool, bool notShort) const;
    void claim(uint64_t id, Socket& socket, PoolState& pool);
    // The pool's turn: the message it passed to, or the one begun first.
    std::optional<uint64_t> turnOf(const PoolState& pool) const;
    // Passes the pool's turn from a message whose server sent nothing more to the message begun
    // first of those that wait, where what the first holds fits the others' band.
    void passTurn(PoolState& pool);
    Clock::time_point ownTime(const Socket& socket) const;
    bool paused(const Socket& socket) const { return socket.waits || pageHolds_; }
    void updatePause(Socket& socket);
    // When the socket's own clock reaches the limit of its pace (not of its pauses).
    Clock::time_point paceDeadline(const Socket& socket) const;
    bool late(const Socket& socket) const;
    void beginMessage(uint64_t id, Socket& socket, std::optional<uint64_t> messageBytes);
    void stopWaiting(uint64_t id, Socket& socket);
    // Gives back what the socket's message held.
    void endMessage(uint64_t id, Socket& socket);

    std::function<Clock::time_point()> now_;
    std::function<bool(uint64_t)> hasBytes_;
    uint64_t bound_ = kMinBound;
    std::unordered_map<uint64_t, Socket> sockets_;
    PoolState pools_[2];
    uint64_t begun_ = 0;
    bool pageHolds_ = false;
};

} // namespace tolvan
