#include "runtime/io/websocket/WebSocketPage.h"

#include "platform/MainThread.h"

#include <algorithm>

namespace tolvan {
namespace {

// What all the page's sockets together may spend reading in a 60 Hz frame (a later frame gives
// more) before the loop draws again: the main thread's own work, whatever the machine's load
// adds to the wall clock.
constexpr auto kReadSlice = std::chrono::microseconds(3000);
// How far ahead of the floods a socket that had little to read stands: a read's chunk.
constexpr uint64_t kReadCredit = GatheringPolicy::kReadBytes;
// A bound below this would stop reading between every two small messages.
constexpr uint64_t kMinMessageBound = GatheringPolicy::kMinBound;

WebSocketPage::Surroundings completed(WebSocketPage::Surroundings surroundings)
{
    if (!surroundings.now)
        surroundings.now = WebSocketPage::Clock::now;
    if (!surroundings.at)
        surroundings.at = [](WebSocketPage::Clock::time_point when, std::function<void()> task) {
            const auto delay = std::chrono::ceil<std::chrono::milliseconds>(when - WebSocketPage::Clock::now());
            MainThread::postDelayed(std::max(delay, std::chrono::milliseconds(1)), std::move(task));
        };
    return surroundings;
}

} // namespace

WebSocketPage::WebSocketPage(uint64_t maxMessageBytes, Surroundings surroundings)
    : surroundings_(completed(std::move(surroundings))), messageBound_(std::max(maxMessageBytes, kMinMessageBound)),
      policy_(surroundings_.now,
              [this](uint64_t socket) {
                  const auto found = gatherers_.find(socket);
                  return found != gatherers_.end() && found->second.hasBytes && found->second.hasBytes();
              }),
      // Past the bound of what waits for the page no socket reads, and each keeps its turn.
      readTurns_(kReadSlice, kReadCredit, true, [this] { return held_[Waiting] > bound(Waiting); },
                 {surroundings_.now, surroundings_.work})
{
}

WebSocketPage::~WebSocketPage() = default;

void WebSocketPage::setMaxMessageBytes(uint64_t maxMessageBytes)
{
    const bool over = held_[Waiting] > bound(Waiting);
    messageBound_ = std::max(maxMessageBytes, kMinMessageBound);
    const bool overNow = held_[Waiting] > bound(Waiting);
    if (over != overNow) {
        policy_.setPageHolds(overNow);
        if (!overNow)
            readTurns_.wake();
    }
    follow();
}

uint64_t WebSocketPage::bound(Pool pool) const { return pool == Sending ? kMaxQueuedSendBytes : messageBound_; }

void WebSocketPage::join(uint64_t socket, uint64_t maxMessageBytes, Gatherer gatherer)
{
    gatherers_[socket] = std::move(gatherer);
    policy_.join(socket, maxMessageBytes);
}

void WebSocketPage::leave(uint64_t socket)
{
    gatherers_.erase(socket);
    named_.erase(socket);
    policy_.leave(socket);
    follow();
}

void WebSocketPage::arrived(uint64_t socket, uint64_t bytes) { policy_.arrived(socket, bytes); }

void WebSocketPage::drained(uint64_t socket)
{
    policy_.drained(socket);
    // The room it claimed first may go to those begun after it.
    if (policy_.waiting())
        follow();
}

bool WebSocketPage::ask(uint64_t socket, uint64_t bytes, std::optional<uint64_t> messageBytes)
{
    named_.erase(socket);
    const bool granted = policy_.ask(socket, bytes, messageBytes);
    // A refusal makes a socket wait, and hostile holders may owe it their room; a grant to
    // the first that waited makes the next the first.
    if (policy_.waiting())
        follow();
    // The asker itself may have been failed meanwhile: it keeps nothing more.
    return granted && gatherers_.count(socket) > 0;
}

void WebSocketPage::messageEnded(uint64_t socket, uint64_t length)
{
    policy_.messageEnded(socket, length);
    follow();
}

void WebSocketPage::follow()
{
    // Failing and naming call into the sockets, which may report again: those reports ask for
    // one more round here rather than run one inside this.
    if (following_) {
        followAgain_ = true;
        return;
    }
    following_ = true;
    do {
        followAgain_ = false;
        for (uint64_t socket : policy_.toFail()) {
            const auto found = gatherers_.find(socket);
            if (found == gatherers_.end())
                continue;
            // Failing ends the socket, and with it its entry: it leaves.
            const std::function<void()> fail = found->second.fail;
            fail();
            leave(socket);
        }
        for (uint64_t socket : policy_.mayAskAgain()) {
            const auto found = gatherers_.find(socket);
            if (found == gatherers_.end() || !named_.insert(socket).second)
                continue;
            const std::function<void()> askAgain = found->second.askAgain;
            askAgain();
        }
    } while (followAgain_);
    following_ = false;

    const std::optional<Clock::time_point> next = policy_.nextCheck();
    if (!next || (checkAt_ && *checkAt_ <= *next && *checkAt_ > surroundings_.now()))
        return;
    checkAt_ = next;
    surroundings_.at(*next, [this, alive = std::weak_ptr<bool>(alive_), ticket = ++checkTicket_] {
        if (alive.expired() || ticket != checkTicket_)
            return;
        checkAt_.reset();
        follow();
    });
}

void WebSocketPage::change(Pool pool, uint64_t from, uint64_t to)
{
    const bool over = held_[pool] > bound(pool);
    held_[pool] = held_[pool] - from + to;
    if (pool != Waiting)
        return;
    // Past the bound of what waits for the page no socket is free to read, and none is
    // counted silent; within it again, the reads held back go on.
    const bool overNow = held_[pool] > bound(pool);
    if (over == overNow)
        return;
    policy_.setPageHolds(overNow);
    if (!overNow)
        readTurns_.wake();
    follow();
}

} // namespace tolvan
