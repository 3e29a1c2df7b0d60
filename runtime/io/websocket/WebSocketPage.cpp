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
      // Past the bound of what waits for the page no socket reads, and each keeps its turn.
      readTurns_(kReadSlice, kReadCredit, true, [this] { return held_[Waiting] > bound(Waiting); })
{
}

void WebSocketPage::setMaxMessageBytes(uint64_t maxMessageBytes)
{
    const uint64_t bound = std::max(maxMessageBytes, kMinMessageBound);
    const bool wider = bound > messageBound_;
    messageBound_ = bound;
    if (wider) {
        readTurns_.wake();
        rejoinAll();
    }
}

uint64_t WebSocketPage::bound(Pool pool) const { return pool == Sending ? kMaxQueuedSendBytes : messageBound_; }

bool WebSocketPage::mayRead(const WebSocketPageShare& gathering, bool small, std::function<void()> rejoin)
{
    if (held_[Gathering] <= bound(Gathering) || gathering.bytes() == 0 || (small && heldSmall_ <= bound(Gathering)))
        return true;
    if (!gatherer_) {
        gatherer_ = &gathering;
        gathererRead_ = 0;
    }
    if (gatherer_ == &gathering)
        return true;
    if (std::none_of(heldBack_.begin(), heldBack_.end(), [&](const HeldBack& back) { return back.share == &gathering; }))
        heldBack_.push_back({&gathering, std::move(rejoin)});
    return false;
}

void WebSocketPage::didRead(const WebSocketPageShare& gathering, uint64_t bytes, bool endedMessage, bool drained)
{
    if (gatherer_ != &gathering)
        return;
    gathererRead_ += bytes;
    // A gatherer that waits for its server would hold the turn for as long as that server
    // likes: one whose message never ends, for good. (Not one of small messages, which end
    // within what their header announced: floods of them that passed the turn at every
    // short read would each stand as a quiet one in the page's delivery.)
    if ((drained && !gathering.small()) || (endedMessage && gathererRead_ >= bound(Gathering)))
        passGathering();
}

bool WebSocketPage::mayGather(const WebSocketPageShare& gathering, uint64_t gathered) const
{
    // Small messages are bounded apart, and not counted against the ceiling.
    const uint64_t others = held_[Gathering] - heldSmall_ - (gathering.small() ? 0 : gathering.bytes());
    const uint64_t ceiling = kCeilingFactor * bound(Gathering);
    return others <= ceiling && gathered <= ceiling - others;
}

void WebSocketPage::passGathering()
{
    gatherer_ = nullptr;
    if (heldBack_.empty())
        return;
    HeldBack next = std::move(heldBack_.front());
    heldBack_.pop_front();
    gatherer_ = next.share;
    gathererRead_ = 0;
    next.rejoin();
}

void WebSocketPage::rejoinAll()
{
    std::deque<HeldBack> all = std::move(heldBack_);
    heldBack_.clear();
    for (HeldBack& back : all)
        back.rejoin();
}

void WebSocketPage::change(Pool pool, Count from, Count to, const WebSocketPageShare* share)
{
    const bool over = held_[pool] > bound(pool);
    held_[pool] = held_[pool] - from.bytes + to.bytes;
    if (pool == Sending)
        return;
    // Reads held back go on once the bound frees, once the small messages are within it again,
    // or once the socket that gathered on past it gathers nothing more (it stopped, or went).
    bool freed = over && held_[pool] <= bound(pool);
    if (pool == Gathering) {
        const bool smallOver = heldSmall_ > bound(pool);
        heldSmall_ = heldSmall_ - (from.small ? from.bytes : 0) + (to.small ? to.bytes : 0);
        freed = freed || (smallOver && heldSmall_ <= bound(pool));
    }
    if (pool == Gathering && to.bytes == 0) {
        // It gathers nothing: it stopped, or went, or has no bytes held back.
        std::erase_if(heldBack_, [&](const HeldBack& back) { return back.share == share; });
        if (gatherer_ == share)
            passGathering();
    }
    if (freed) {
        readTurns_.wake();
        if (pool == Gathering)
            rejoinAll();
    }
}

} // namespace tolvan
