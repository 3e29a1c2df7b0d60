#include "runtime/io/websocket/GatheringPolicy.h"

#include <algorithm>
#include <tuple>

namespace tolvan {

GatheringPolicy::GatheringPolicy(uint64_t bound, std::function<Clock::time_point()> now, std::function<bool(uint64_t)> hasBytes)
    : bound_(bound), now_(std::move(now)), hasBytes_(std::move(hasBytes))
{
}

void GatheringPolicy::setBound(uint64_t bound)
{
    if (bound > bound_)
        wakeAll_ = true;
    bound_ = bound;
}

void GatheringPolicy::count(Socket& socket, uint64_t bytes, bool small)
{
    if (bytes < socket.held)
        wakeAll_ = true;
    held_ = held_ - socket.held + bytes;
    heldSmall_ = heldSmall_ - (socket.small ? socket.held : 0) + (small ? bytes : 0);
    socket.held = bytes;
    socket.small = small;
}

void GatheringPolicy::holds(uint64_t id, uint64_t bytes, bool small)
{
    // A socket that ended and gives back its last count is not known again.
    const auto found = sockets_.find(id);
    if (found != sockets_.end())
        count(found->second, bytes, small);
    else if (bytes > 0)
        count(sockets_[id], bytes, small);
}

void GatheringPolicy::readable(uint64_t id)
{
    if (const auto found = sockets_.find(id); found != sockets_.end())
        found->second.drained = false;
}

void GatheringPolicy::didRead(uint64_t id, uint64_t bytes, bool endedMessage, bool drained)
{
    Socket& socket = sockets_[id];
    // Silent from the read that found nothing more: a later read of nothing keeps the time.
    if (drained && (!socket.drained || bytes > 0))
        socket.drainedAt = now_();
    socket.drained = drained;
    if (endedMessage)
        socket.growing = false;
    if (turn_ == id && (endedMessage || (drained && turnIdle()))) {
        turn_.reset();
        wakeAll_ = true;
    }
}

uint64_t GatheringPolicy::heldGrowing() const
{
    uint64_t held = 0;
    for (const auto& [id, socket] : sockets_)
        if (socket.growing && !socket.small)
            held += socket.held;
    return held;
}

bool GatheringPolicy::turnIdle() const
{
    if (!turn_)
        return true;
    const Socket& holder = sockets_.at(*turn_);
    if (!holder.drained || holder.waits)
        return false;
    // A message that grows can only end in its turn. While the growing messages hold no more
    // than the bound, the next holder can always grow its own to the cap within the ceiling,
    // whatever the others keep meanwhile; past it, a holder whose server pauses keeps the
    // turn, since handing it on would leave two unfinished messages that each need the room
    // the other holds, and one of them would have to fail. A holder silent for its grace
    // lets it go: it is a hoarder, the first to pay when the next needs room.
    return heldGrowing() <= bound_ || silent(holder);
}

void GatheringPolicy::releaseIdleTurn()
{
    if (turn_ && turnIdle()) {
        turn_.reset();
        wakeAll_ = true;
    }
}

void GatheringPolicy::ended(uint64_t id)
{
    const auto found = sockets_.find(id);
    if (found == sockets_.end())
        return;
    count(found->second, 0, false);
    stopWaiting(id, found->second);
    if (turn_ == id) {
        turn_.reset();
        wakeAll_ = true;
    }
    sockets_.erase(found);
}

void GatheringPolicy::checkNow()
{
    if (!waiting_.empty())
        wakeAll_ = true;
}

bool GatheringPolicy::waits(uint64_t id) const
{
    const auto found = sockets_.find(id);
    return found != sockets_.end() && found->second.waits;
}

void GatheringPolicy::stopWaiting(uint64_t id, Socket& socket)
{
    if (!socket.waits)
        return;
    socket.waits = false;
    // Another socket may now be the first to wait.
    wakeAll_ = true;
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), id));
}

std::optional<uint64_t> GatheringPolicy::firstWaiter(Socket::Queue queue) const
{
    for (uint64_t id : waiting_)
        if (sockets_.at(id).queue == queue)
            return id;
    return std::nullopt;
}

std::optional<uint64_t> GatheringPolicy::nextInTurn() const
{
    // A message whose server has nothing for it now would hold the turn idle.
    std::optional<uint64_t> next;
    uint64_t first = 0;
    for (const auto& [id, socket] : sockets_) {
        if (!socket.growing || socket.small || socket.held == 0 || (socket.drained && !socket.waits))
            continue;
        if (!next || socket.begun < first) {
            next = id;
            first = socket.begun;
        }
    }
    return next;
}

bool GatheringPolicy::mayTakeTurn(uint64_t id) const
{
    if (const std::optional<uint64_t> next = nextInTurn())
        return *next == id;
    const std::optional<uint64_t> first = firstWaiter(Socket::Queue::Growing);
    return !first || *first == id;
}

bool GatheringPolicy::silent(const Socket& socket) const
{
    return socket.held > 0 && socket.drained && !socket.waits && now_() - socket.drainedAt >= grace(socket);
}

bool GatheringPolicy::stuck(const Socket& socket) const
{
    // Its wait is the page's doing, not its server's pace: no load makes it longer.
    return socket.held > 0 && socket.growing && socket.waits && now_() - socket.grantedAt >= kStallGrace;
}

std::vector<uint64_t> GatheringPolicy::hoarders(uint64_t asking, bool small, uint64_t needed)
{
    // While sockets that are reading messages held whole hold enough of the large ones, their
    // ends make the room: nobody pays (a message that grows has no end in sight). A large message takes its server many writes, and under load an
    // honest server's socket can go without bytes for seconds while its neighbours get
    // theirs, so silence alone does not make it the one to pay. A small message comes in a
    // write or two: waiting on others' reads would only let the next unfinished one in.
    uint64_t moving = 0;
    // The silent ones first, longest first; then those stuck waiting with part of a message.
    std::vector<std::tuple<bool, Clock::time_point, uint64_t>> candidates;
    for (auto& [id, socket] : sockets_) {
        if (id == asking || socket.small != small || socket.held == 0)
            continue;
        if (silent(socket) && hasBytes_ && hasBytes_(id))
            socket.drained = false; // its server sent after all: it is reading
        if (silent(socket))
            candidates.emplace_back(false, socket.drainedAt, id);
        else if (stuck(socket))
            candidates.emplace_back(true, socket.grantedAt, id);
        else if (!socket.waits && !socket.drained && !socket.growing)
            moving += socket.held;
    }
    if (!small && moving >= needed)
        return {};
    std::sort(candidates.begin(), candidates.end());
    std::vector<uint64_t> chosen;
    uint64_t freed = 0;
    for (const auto& [waiting, since, id] : candidates) {
        if (freed >= needed)
            break;
        chosen.push_back(id);
        freed += sockets_.at(id).held;
    }
    if (freed < needed)
        chosen.clear();
    return chosen;
}

GatheringPolicy::Verdict GatheringPolicy::mayHold(uint64_t id, uint64_t bytes, bool whole, bool small, uint64_t least)
{
    least = least == 0 ? bytes : std::min(least, bytes);
    releaseIdleTurn();
    Socket& socket = sockets_[id];
    Verdict verdict;
    const uint64_t others = held_ - socket.held;
    const uint64_t othersSmall = heldSmall_ - (socket.small ? socket.held : 0);
    const uint64_t othersLarge = others - othersSmall;
    // Small messages are bounded apart; large ones share the ceiling, one at a time past the
    // bound.
    const uint64_t limit = small ? bound_ : ceiling();
    const uint64_t sharing = small ? othersSmall : othersLarge;
    const bool pastBound = !small && othersLarge + bytes > bound_;
    const bool input = small && bytes <= kInputBytes;
    // Those that wait go first: a socket that ends a message and begins the next in one read
    // would otherwise take again the room it gave back.
    const std::optional<uint64_t> first = firstWaiter(queueOf(whole, small));
    // ...but the growing message whose turn is next goes before them, or it would wait for
    // the first of them, which waits for its turn to pass.
    bool granted = input || !first || *first == id || (!whole && !small && !turn_ && nextInTurn() == id);
    if (pastBound && !whole) {
        granted = turn_ ? *turn_ == id : mayTakeTurn(id);
        // The turn is its own whether or not the room is there yet: refused at the ceiling,
        // it keeps the turn, so that the room messages held whole give back as they end comes
        // to it rather than to their sockets' next messages, and the sockets stuck with part
        // of a message pay for it. Without a holder at the ceiling, growing messages would
        // wait for good, holding what they have, while whole ones take the room in turn.
        if (granted)
            turn_ = id;
    }
    // ...and those held whole let the turn's holder have the room it waits for first.
    else if (pastBound && turn_ && *turn_ != id && waits(*turn_))
        granted = false;
    if (granted && !input && sharing + bytes > limit) {
        if (sharing + least <= limit) {
            bytes = least;
        } else {
            verdict.failed = hoarders(id, small, sharing + least - limit);
            granted = !verdict.failed.empty();
            bytes = least;
        }
    }
    if (!granted) {
        if (!socket.waits) {
            socket.waits = true;
            waiting_.push_back(id);
        }
        socket.queue = queueOf(whole, small);
        return verdict;
    }
    for (uint64_t failed : verdict.failed)
        ended(failed);
    stopWaiting(id, socket);
    count(socket, bytes, small);
    if (!whole && !socket.growing)
        socket.begun = ++begun_;
    socket.growing = !whole;
    socket.grantedAt = now_();
    // A message held whole needs nothing more; one that grows gathers on past the bound
    // alone.
    if (pastBound && !whole)
        turn_ = id;
    else if (turn_ == id && whole) {
        turn_.reset();
        wakeAll_ = true;
    }
    verdict.hold = true;
    verdict.held = bytes;
    return verdict;
}

bool GatheringPolicy::mayRead(uint64_t id)
{
    releaseIdleTurn();
    const auto found = sockets_.find(id);
    if (found == sockets_.end())
        return true;
    Socket& socket = found->second;
    if (!socket.growing || socket.held == 0 || socket.small || held_ - heldSmall_ <= bound_ || turn_ == id) {
        stopWaiting(id, socket);
        return true;
    }
    // A message that grows past the bound without its turn can only read towards room it
    // will ask for and wait for: its reads would take the page's reading time from the
    // socket whose turn it is and from messages held whole, which end.
    if (!turn_ && mayTakeTurn(id)) {
        turn_ = id;
        stopWaiting(id, socket);
        return true;
    }
    if (!socket.waits) {
        socket.waits = true;
        waiting_.push_back(id);
    }
    socket.queue = Socket::Queue::Growing;
    return false;
}

std::vector<uint64_t> GatheringPolicy::takeWoken()
{
    if (!wakeAll_)
        return {};
    wakeAll_ = false;
    // Those behind the first of their kind would only wait again (and the one whose turn it
    // is may stand behind those it holds back).
    std::vector<uint64_t> woken;
    for (const Socket::Queue queue : {Socket::Queue::Small, Socket::Queue::Whole, Socket::Queue::Growing})
        if (const std::optional<uint64_t> first = firstWaiter(queue))
            woken.push_back(*first);
    // ...and the one whose turn it is, or whose it is next once it is free.
    const std::optional<uint64_t> turn = turn_ ? turn_ : nextInTurn();
    if (turn && waits(*turn) && std::find(woken.begin(), woken.end(), *turn) == woken.end())
        woken.push_back(*turn);
    std::sort(woken.begin(), woken.end(), [&](uint64_t a, uint64_t b) {
        return std::find(waiting_.begin(), waiting_.end(), a) < std::find(waiting_.begin(), waiting_.end(), b);
    });
    return woken;
}

std::optional<GatheringPolicy::Clock::time_point> GatheringPolicy::nextCheck() const
{
    if (waiting_.empty())
        return std::nullopt;
    const Clock::time_point now = now_();
    std::optional<Clock::time_point> next;
    for (const auto& [id, socket] : sockets_) {
        if (socket.held == 0 || (socket.waits ? !socket.growing : !socket.drained))
            continue;
        const Clock::time_point due = (socket.waits ? socket.grantedAt + kStallGrace : socket.drainedAt + grace(socket));
        if (due > now && (!next || due < *next))
            next = due;
    }
    return next;
}

} // namespace tolvan
