#include "runtime/io/websocket/GatheringPolicy.h"

#include <algorithm>

namespace tolvan {

GatheringPolicy::GatheringPolicy(std::function<Clock::time_point()> now, std::function<bool(uint64_t)> hasBytes)
    : now_(std::move(now)), hasBytes_(std::move(hasBytes))
{
}

void GatheringPolicy::join(uint64_t id, uint64_t maxMessageBytes)
{
    Socket& socket = sockets_[id];
    // The bound never narrows: a turn may hold up to its own cap, which the others' band and
    // the ceiling are made for.
    bound_ = std::max(bound_, maxMessageBytes);
    updatePause(socket);
}

void GatheringPolicy::leave(uint64_t id)
{
    const auto found = sockets_.find(id);
    if (found == sockets_.end())
        return;
    const Pool pool = found->second.pool;
    endMessage(id, found->second);
    sockets_.erase(found);
    passTurn(pools_[index(pool)]);
}

GatheringPolicy::Clock::time_point GatheringPolicy::ownTime(const Socket& socket) const
{
    return (socket.pausedSince ? *socket.pausedSince : now_()) - socket.pausedFor;
}

void GatheringPolicy::updatePause(Socket& socket)
{
    if (paused(socket) == socket.pausedSince.has_value())
        return;
    const Clock::time_point now = now_();
    if (socket.pausedSince) {
        socket.pausedFor += now - *socket.pausedSince;
        socket.pausedSince.reset();
    } else {
        socket.pausedSince = now;
    }
}

void GatheringPolicy::arrived(uint64_t id, uint64_t bytes)
{
    const auto found = sockets_.find(id);
    if (found == sockets_.end() || bytes == 0)
        return;
    Socket& socket = found->second;
    const Clock::time_point own = ownTime(socket);
    socket.drained = false;
    socket.lastBytes = now_();
    socket.windowBytes += bytes;
    // A window that saw the pace's bytes ends there, and the next begins.
    if (socket.windowBytes >= kPaceBytes) {
        socket.windowStart = own;
        socket.windowBytes = 0;
    }
}

void GatheringPolicy::drained(uint64_t id)
{
    const auto found = sockets_.find(id);
    if (found == sockets_.end())
        return;
    Socket& socket = found->second;
    socket.drained = true;
    if (socket.claims && !socket.waits) {
        socket.claims = false;
        pools_[index(socket.pool)].claiming.erase(claimPlace(id, socket));
    }
    if (socket.inMessage)
        passTurn(pools_[index(socket.pool)]);
}

std::optional<uint64_t> GatheringPolicy::turnOf(const PoolState& pool) const
{
    if (pool.turn)
        return pool.turn;
    return pool.messages.empty() ? std::nullopt : std::optional<uint64_t>(pool.messages.begin()->second);
}

void GatheringPolicy::passTurn(PoolState& pool)
{
    const std::optional<uint64_t> turn = turnOf(pool);
    if (!turn || pool.waiting.empty())
        return;
    Socket* from = nullptr;
    if (const auto found = sockets_.find(*turn); found != sockets_.end())
        from = &found->second;
    if (!from || from->waits || !from->drained || (hasBytes_ && hasBytes_(*turn)))
        return;
    const auto [begun, to] = *pool.waiting.begin();
    const Socket* next = find(to);
    if (!next)
        return;
    // What the others hold once the turn passes: the message it passes from among them at what
    // it holds (the most it may take of the band without a claim from now on), the next one not.
    const uint64_t nextShort = shortNow(*next) ? next->held : 0;
    const uint64_t shortHeld = pool.shortHeld - nextShort;
    const uint64_t longHeld = pool.held - next->held - shortHeld;
    if (&pool == &pools_[index(Pool::Small)]) {
        if (pool.held - next->held > band(Pool::Small))
            return;
    } else {
        const uint64_t unknownHeld = pool.unknownHeld - unknownBy(*next);
        if (shortHeld > shortBand() || longHeld > band(Pool::Large) || unknownHeld > unknownBand())
            return;
    }
    pool.turn = to;
}

void GatheringPolicy::beginMessage(uint64_t id, Socket& socket, std::optional<uint64_t> messageBytes)
{
    const Pool pool = poolOf(messageBytes);
    const uint64_t expected = expectedLength(socket, messageBytes);
    socket.inMessage = true;
    socket.pool = pool;
    socket.expected = expected;
    socket.shortClass = isShort(pool, expected);
    socket.known = messageBytes || socket.lastLength;
    socket.begun = ++begun_;
    socket.held = 0;
    const Clock::time_point own = ownTime(socket);
    socket.lastBytes = now_();
    socket.windowStart = own;
    socket.windowBytes = 0;
    socket.firstByte = own;
    pools_[index(pool)].messages.emplace(socket.begun, id);
}

void GatheringPolicy::stopWaiting(uint64_t id, Socket& socket)
{
    if (!socket.waits)
        return;
    pools_[index(socket.pool)].waiting.erase({socket.begun, id});
    socket.waits = false;
    socket.wanted = 0;
    updatePause(socket);
}

bool GatheringPolicy::grants(uint64_t id, uint64_t bytes, std::optional<uint64_t> messageBytes) const
{
    const auto found = sockets_.find(id);
    if (found == sockets_.end())
        return false;
    const Socket& socket = found->second;
    const PoolState& pool = pools_[index(socket.inMessage ? socket.pool : poolOf(messageBytes))];
    // A message not begun yet begins after all others: it is the turn only of an empty pool.
    if (pool.messages.empty())
        return true;
    const uint64_t turn = *turnOf(pool);
    if (turn == id)
        return true;
    // The ask's kind counts what the message would hold: one that outgrows its short length
    // asks as a long one. A message begun keeps the class it was given (see Socket).
    const uint64_t held = socket.inMessage ? socket.held : 0;
    const Pool kind = socket.inMessage ? socket.pool : poolOf(messageBytes);
    const bool notShort = socket.inMessage ? !staysShort(socket, held + bytes)
                                           : !isShort(kind, std::max(expectedLength(socket, messageBytes), bytes));
    const uint64_t expected = socket.inMessage ? socket.expected : expectedLength(socket, messageBytes);
    const bool known = socket.inMessage ? socket.known : messageBytes || socket.lastLength;
    const uint64_t length = known && held + bytes <= expected ? 0 : 1;
    const ClaimPlace place {notShort, length, socket.inMessage ? socket.begun : begun_ + 1, id};
    const ClaimPlace* claim = firstClaim(pool, notShort);
    if (claim && std::get<3>(*claim) != id && *claim < place)
        return false;
    // The others' room: short messages have a band of their own beside the long ones'.
    const Socket* turnSocket = find(turn);
    const uint64_t turnHeld = turnSocket ? turnSocket->held : 0;
    const uint64_t shortHeld = pool.shortHeld - (turnSocket && shortNow(*turnSocket) ? turnHeld : 0);
    const uint64_t longHeld = pool.held - turnHeld - shortHeld;
    if (!notShort)
        return shortHeld + bytes <= shortBand();
    const uint64_t ownShort = socket.inMessage && shortNow(socket) ? held : 0;
    if (kind == Pool::Large && (!known || held + bytes > expected)) {
        const uint64_t others = pool.unknownHeld - (turnSocket ? unknownBy(*turnSocket) : 0) - (socket.inMessage ? unknownBy(socket) : 0);
        if (others + held + bytes > unknownBand())
            return false;
    }
    return longHeld + ownShort + bytes <= band(kind);
}

const GatheringPolicy::ClaimPlace* GatheringPolicy::firstClaim(const PoolState& pool, bool notShort) const
{
    if (pool.messages.empty())
        return nullptr;
    const uint64_t turn = *turnOf(pool);
    for (auto at = pool.claiming.lower_bound({notShort, 0, 0, 0}); at != pool.claiming.end() && std::get<0>(*at) == notShort; ++at)
        if (std::get<3>(*at) != turn)
            return &*at;
    return nullptr;
}

void GatheringPolicy::claim(uint64_t id, Socket& socket, PoolState& pool)
{
    if (socket.claims)
        return;
    socket.claims = true;
    pool.claiming.insert(claimPlace(id, socket));
}

bool GatheringPolicy::ask(uint64_t id, uint64_t bytes, std::optional<uint64_t> messageBytes)
{
    const auto found = sockets_.find(id);
    if (found == sockets_.end())
        return false;
    Socket& socket = found->second;
    const bool granted = grants(id, bytes, messageBytes);
    if (!socket.inMessage)
        beginMessage(id, socket, messageBytes);
    PoolState& pool = pools_[index(socket.pool)];
    if (!granted) {
        // Refused for growing past its short length, it is long from now on, and waits and
        // claims as one: short messages do not wait behind it.
        if (socket.shortClass && !staysShort(socket, socket.held + bytes)) {
            if (socket.claims)
                pool.claiming.erase(claimPlace(id, socket));
            pool.shortHeld -= socket.held;
            socket.shortClass = false;
            pool.unknownHeld += unknownBy(socket);
            if (socket.claims)
                pool.claiming.insert(claimPlace(id, socket));
        }
        if (!socket.waits) {
            socket.waits = true;
            pool.waiting.emplace(socket.begun, id);
            updatePause(socket);
        }
        claim(id, socket, pool);
        socket.wanted = bytes;
        passTurn(pool);
        return false;
    }
    stopWaiting(id, socket);
    // A claim's place counts what its message holds.
    if (socket.claims)
        pool.claiming.erase(claimPlace(id, socket));
    if (shortNow(socket))
        pool.shortHeld -= socket.held;
    pool.unknownHeld -= unknownBy(socket);
    socket.held += bytes;
    pool.held += bytes;
    socket.shortClass = staysShort(socket, socket.held);
    if (shortNow(socket))
        pool.shortHeld += socket.held;
    pool.unknownHeld += unknownBy(socket);
    if (socket.claims)
        pool.claiming.insert(claimPlace(id, socket));
    return true;
}

void GatheringPolicy::messageEnded(uint64_t id, uint64_t length)
{
    const auto found = sockets_.find(id);
    if (found == sockets_.end())
        return;
    const Pool pool = found->second.pool;
    endMessage(id, found->second);
    found->second.lastLength = length;
    passTurn(pools_[index(pool)]);
}

void GatheringPolicy::endMessage(uint64_t id, Socket& socket)
{
    if (!socket.inMessage)
        return;
    stopWaiting(id, socket);
    PoolState& pool = pools_[index(socket.pool)];
    pool.held -= socket.held;
    if (shortNow(socket))
        pool.shortHeld -= socket.held;
    pool.unknownHeld -= unknownBy(socket);
    pool.messages.erase({socket.begun, id});
    if (pool.turn == id)
        pool.turn.reset();
    if (socket.claims)
        pool.claiming.erase(claimPlace(id, socket));
    socket.claims = false;
    socket.held = 0;
    socket.inMessage = false;
}

void GatheringPolicy::setPageHolds(bool holds)
{
    if (holds == pageHolds_)
        return;
    pageHolds_ = holds;
    for (auto& [id, socket] : sockets_)
        updatePause(socket);
}

std::vector<uint64_t> GatheringPolicy::mayAskAgain() const
{
    // Every waiting socket whose ask would be granted now: the turn, the first of each kind
    // that claims room, and those of a kind whose claims stand behind them.
    std::vector<uint64_t> ids;
    for (const PoolState& pool : pools_)
        for (const auto& [begun, id] : pool.waiting)
            if (const Socket* socket = find(id); socket && grants(id, socket->wanted, std::nullopt))
                ids.push_back(id);
    return ids;
}

GatheringPolicy::Clock::time_point GatheringPolicy::paceDeadline(const Socket& socket) const
{
    Clock::time_point due = socket.windowStart + kPaceWindow;
    if (socket.pool == Pool::Small)
        due = std::min(due, socket.firstByte + kSmallMessageTime);
    return due;
}

bool GatheringPolicy::late(const Socket& socket) const
{
    if (!socket.inMessage || socket.held == 0)
        return false;
    // Silence counts on the wall clock, waiting or not: a server that sent nothing since has
    // nothing to wait for (what it sends waits unread, and then it is not hostile).
    if (now_() >= socket.lastBytes + kLongestPause + kLateMargin)
        return true;
    return !paused(socket) && ownTime(socket) >= paceDeadline(socket) + kLateMargin;
}

bool GatheringPolicy::hostile(uint64_t id) const
{
    const auto found = sockets_.find(id);
    return found != sockets_.end() && late(found->second) && !(hasBytes_ && hasBytes_(id));
}

std::vector<uint64_t> GatheringPolicy::toFail() const
{
    std::vector<std::pair<uint64_t, uint64_t>> failed;
    for (const PoolState& pool : pools_) {
        if (pool.waiting.empty())
            continue;
        // Another than the socket itself waits.
        for (const auto& [begun, id] : pool.messages)
            if (hostile(id) && (pool.waiting.size() > 1 || !pool.waiting.count({begun, id})))
                failed.emplace_back(begun, id);
    }
    std::sort(failed.begin(), failed.end());
    std::vector<uint64_t> ids;
    for (const auto& [begun, id] : failed)
        ids.push_back(id);
    return ids;
}

std::optional<GatheringPolicy::Clock::time_point> GatheringPolicy::nextCheck() const
{
    std::optional<Clock::time_point> next;
    for (const PoolState& pool : pools_) {
        if (pool.waiting.empty())
            continue;
        for (const auto& [begun, id] : pool.messages) {
            const Socket* found = find(id);
            if (!found || found->held == 0)
                continue;
            const Socket& socket = *found;
            // The pace on the wall clock: its own runs with it while it is free. One already late
            // waits only for its unread bytes, which it reports as it reads them.
            for (const std::optional<Clock::time_point> due :
                 {std::optional<Clock::time_point>(socket.lastBytes + kLongestPause + kLateMargin),
                  paused(socket) ? std::nullopt : std::optional<Clock::time_point>(paceDeadline(socket) + kLateMargin + socket.pausedFor)})
                if (due && *due > now_() && (!next || *due < *next))
                    next = due;
        }
    }
    return next;
}

const GatheringPolicy::Socket* GatheringPolicy::find(uint64_t id) const
{
    const auto found = sockets_.find(id);
    return found == sockets_.end() ? nullptr : &found->second;
}

std::optional<uint64_t> GatheringPolicy::turn(Pool pool) const { return turnOf(pools_[index(pool)]); }

std::optional<uint64_t> GatheringPolicy::begun(uint64_t id) const
{
    const auto found = sockets_.find(id);
    return found != sockets_.end() && found->second.inMessage ? std::optional<uint64_t>(found->second.begun) : std::nullopt;
}

bool GatheringPolicy::waits(uint64_t id) const
{
    const auto found = sockets_.find(id);
    return found != sockets_.end() && found->second.waits;
}

} // namespace tolvan
