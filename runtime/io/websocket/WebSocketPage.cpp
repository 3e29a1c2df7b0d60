#include "runtime/io/websocket/WebSocketPage.h"

#include "runtime/io/websocket/WebSocketPageShare.h"

#include <algorithm>

namespace tolvan {
namespace {

// What all the page's sockets together may spend reading in one frame before the loop draws
// again.
constexpr auto kReadSlice = std::chrono::microseconds(3000);
// How far ahead of the floods a socket that had little to read stands: a read's chunk.
constexpr uint64_t kReadCredit = 64 * 1024;
// A bound below this would stop reading between every two small messages.
constexpr uint64_t kMinMessageBound = uint64_t(1) << 20;

} // namespace

WebSocketPage::WebSocketPage(uint64_t maxMessageBytes)
    : messageBound_(std::max(maxMessageBytes, kMinMessageBound)),
      policy_(messageBound_, GatheringPolicy::Clock::now,
              [this](uint64_t socket) {
                  const auto found = gatherers_.find(socket);
                  return found != gatherers_.end() && found->second.hasBytes();
              }),
      // Past the bound of what waits for the page no socket reads, and each keeps its turn.
      readTurns_(kReadSlice, kReadCredit, true, [this] { return held_[Waiting] > bound(Waiting); })
{
}

WebSocketPage::~WebSocketPage()
{
    if (checkAt_)
        check_.cancel();
}

void WebSocketPage::setMaxMessageBytes(uint64_t maxMessageBytes)
{
    const uint64_t bound = std::max(maxMessageBytes, kMinMessageBound);
    const bool wider = bound > messageBound_;
    messageBound_ = bound;
    policy_.setBound(bound);
    if (wider)
        readTurns_.wake();
    follow();
}

uint64_t WebSocketPage::bound(Pool pool) const { return pool == Sending ? kMaxQueuedSendBytes : messageBound_; }

void WebSocketPage::join(uint64_t socket, std::function<void()> askAgain, std::function<void()> fail, std::function<bool()> hasBytes)
{
    gatherers_[socket] = {std::move(askAgain), std::move(fail), std::move(hasBytes)};
}

void WebSocketPage::leave(uint64_t socket)
{
    gatherers_.erase(socket);
    policy_.ended(socket);
    follow();
}

void WebSocketPage::readable(uint64_t socket) { policy_.readable(socket); }

void WebSocketPage::didRead(uint64_t socket, uint64_t bytes, bool endedMessage, bool drained)
{
    policy_.didRead(socket, bytes, endedMessage, drained);
    follow();
}

uint64_t WebSocketPage::mayHold(uint64_t socket, uint64_t bytes, uint64_t least, bool whole, bool small)
{
    const GatheringPolicy::Verdict verdict = policy_.mayHold(socket, bytes, whole, small, least);
    for (uint64_t hoarder : verdict.failed) {
        const auto found = gatherers_.find(hoarder);
        if (found == gatherers_.end())
            continue;
        // Failing may end the socket, and with it its entry.
        const std::function<void()> fail = found->second.fail;
        fail();
    }
    follow();
    return verdict.hold ? verdict.held : 0;
}

bool WebSocketPage::mayRead(uint64_t socket)
{
    const bool may = policy_.mayRead(socket);
    follow();
    return may;
}

void WebSocketPage::follow()
{
    for (uint64_t socket : policy_.takeWoken()) {
        const auto found = gatherers_.find(socket);
        if (found == gatherers_.end())
            continue;
        const std::function<void()> askAgain = found->second.askAgain;
        askAgain();
    }
    const std::optional<GatheringPolicy::Clock::time_point> next = policy_.nextCheck();
    if (!next || (checkAt_ && *checkAt_ <= *next))
        return;
    if (checkAt_)
        check_.cancel();
    checkAt_ = next;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*next - GatheringPolicy::Clock::now());
    check_ = MainThread::postDelayed(std::max(delay, std::chrono::milliseconds(1)), [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired())
            return;
        checkAt_.reset();
        policy_.checkNow();
        follow();
    });
}

void WebSocketPage::change(Pool pool, uint64_t from, uint64_t to, const WebSocketPageShare* share)
{
    const bool over = held_[pool] > bound(pool);
    held_[pool] = held_[pool] - from + to;
    if (pool == Gathering) {
        // What a socket keeps aside while it waits for room is its own, a read's chunk at most:
        // counted against the policy's limits, it would keep the room it waits for taken.
        policy_.holds(share->owner(), share->gathered(), share->small());
        follow();
        return;
    }
    // Reads held back go on once what waits for the page is within its bound again.
    if (pool == Waiting && over && held_[pool] <= bound(pool))
        readTurns_.wake();
}

} // namespace tolvan
