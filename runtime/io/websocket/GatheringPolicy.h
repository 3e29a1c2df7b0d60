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
// I3  An honest socket's message ends within the time the messages of its pool begun before
//     it take to end, plus the grace of each hostile one among them, plus its own server's.
// I4  A socket failed for room broke the honest pace while free to read; a hostile socket
//     keeps its room no longer than its grace once another socket of its pool waits.
// I5  Every count reads zero after every end; a socket that left has no entry.
//
// The rules. Messages are small (a final frame announced their end within kSmallMessageBytes
// when they began) or large, each kind in its own pool. In each pool:
// R1  The message begun first, the pool's turn, is always granted; the others while what
//     those of their kind hold together stays within their band, and no message of their kind
//     begun before them claims room: one refused whose server's bytes are not all read yet.
//     Small messages are of one kind, band B. Large ones are of two, each with a band of its
//     own: short messages (at most B/8 long: the length a final frame announced, or else the
//     socket's last message's, B for its first, or what it holds if more), band B/8; the
//     others, band 2B, so that two of the largest messages may stand paused beside the turn.
//     So freed room goes to the messages begun first until their servers pause, rather than a
//     little to each that waits, and neither kind takes the other's room. A message's class is
//     fixed when it begins and changes only as it outgrows a short length, never with the
//     bound, which grows when a socket of a larger cap joins (the host may change the option at
//     any time): the ceiling and bands of the larger bound hold from then on.
// R2  Bytes that end a message need no room: only what stays past a read is asked for.
// R3  A hostile socket holding room is failed while any other socket of its pool waits.
// Why they keep the guarantees. The others of a pool hold at most 2B + B/8 and B (R1), and the
// turn at most its own message: a cap (at most B) for a large one, kSmallMessageBytes for a
// small one; so the pools hold 3B + B/8 and B + 256 KiB (I1). When the turn passes, it passes to
// the next begun, whose holding leaves the others' bands: R1 stays true. The turn never waits:
// the message begun first ends at its server's pace, or, hostile, is failed at its grace once
// another waits (R3), and the next begun is the turn; so each message's wait ends once those
// begun before it ended, and then it ends at its own pace (I3). Besides, a short message waits
// only for short ones, however many long ones began before it; one refused for growing past its
// short length is long from that ask on, and waits and claims among the long ones, so that the
// short ones do not wait behind it. Failing asks nothing but
// hostility (I2, I4). A refused socket is named again when its ask would be granted. Holders
// whose servers fell silent together are failed together, those that wait among them too: a
// wait does not stop the silence, so none becomes silent only once the holders before it
// were failed, one grace after another.
// Main thread only.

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
        // The length of its last message, once one ended.
        std::optional<uint64_t> lastLength;
        // When its message's bytes last came, on the wall clock.
        Clock::time_point lastBytes {};
        // Its pace, on its own clock, which runs only while it is free to read.
        Clock::duration pausedFor {};
        std::optional<Clock::time_point> pausedSince;
        Clock::time_point windowStart {};
        uint64_t windowBytes = 0;
        Clock::time_point firstByte {};
    };
    // A claim's place: whether its message is not short, when it began, its socket.
    using ClaimPlace = std::tuple<uint64_t, uint64_t, uint64_t>;
    struct PoolState {
        uint64_t held = 0;
        // The messages by when they began, those that wait, and those that claim room first,
        // short ones before the others.
        std::set<std::pair<uint64_t, uint64_t>> messages;
        std::set<std::pair<uint64_t, uint64_t>> waiting;
        std::set<ClaimPlace> claiming;
        // What its short messages hold.
        uint64_t shortHeld = 0;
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
    bool staysShort(const Socket& socket, uint64_t held) const { return socket.shortClass && isShort(socket.pool, held); }
    // The socket's entry, or none: a verdict never throws for an id it does not know.
    const Socket* find(uint64_t id) const;
    static ClaimPlace claimPlace(uint64_t id, const Socket& socket) { return {!shortNow(socket), socket.begun, id}; }
    // The first of the pool's messages of a kind (short, or not) that claim room, but for its
    // turn: its claim holds nobody back.
    const ClaimPlace* firstClaim(const PoolState& pool, bool notShort) const;
    void claim(uint64_t id, Socket& socket, PoolState& pool);
    Clock::time_point ownTime(const Socket& socket) const;
    bool paused(const Socket& socket) const { return socket.waits || pageHolds_; }
    void updatePause(Socket& socket);
    // When the socket's own clock reaches the limit of its pace (not of its pauses).
    Clock::time_point paceDeadline(const Socket& socket) const;
    bool late(const Socket& socket) const;
    void beginMessage(uint64_t id, Socket& socket, Pool pool, uint64_t expected);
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
