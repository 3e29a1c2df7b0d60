// A deterministic simulation of a page's sockets: the real page (its gathering
// policy and its reading turns), the real readers and framers, against
// simulated servers (honest and hostile, whole and fragmented messages, random
// sizes, rates and pauses, ends), a simulated kernel between them (each
// socket's bytes in flight, a window its server cannot pass), a page that takes
// its messages at its own pace, closes sockets and is loaded again, and a
// simulated clock that the reads move. After every step it checks the policy's
// promises: I1  what the sockets hold of unfinished messages stays within the
// ceiling, a socket holds
//     only what came (and a read aside), and the page's pool counts exactly
//     that;
// I2  no honest socket is failed;
// I3  no socket that may ask again waits unnamed, a pool's turn never waits, a
// socket with
//     bytes to read is served within a few frames, and once hostile servers are
//     failed every honest message arrives, whole and in order;
// I4  what the policy would fail is failed at once, and only with a socket of
// its pool waiting; I5  every count reads zero after every end, and the policy
// knows exactly the live sockets. A failure prints its seed; TOLVAN_SEED=N
// replays that schedule alone, TOLVAN_SCHEDULES=N runs N of them.

#include "base/FrameTasks.h"
#include "platform/MainThread.h"
#include "runtime/io/websocket/GatheringPolicy.h"
#include "runtime/io/websocket/WebSocketPage.h"
#include "runtime/io/websocket/WebSocketPageShare.h"
#include "runtime/io/websocket/WebSocketReader.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tolvan;

namespace {

using Clock = GatheringPolicy::Clock;
using Ms = std::chrono::milliseconds;
constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = KiB * KiB;

std::string frameHeader(uint8_t first, uint64_t length)
{
    std::string header(1, char(first));
    if (length < 126) {
        header += char(length);
    } else if (length < 65536) {
        header += char(126);
        header += char(length >> 8);
        header += char(length);
    } else {
        header += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            header += char(length >> shift);
    }
    return header;
}

// What a server does, one action after another.
struct Action {
    enum Kind { Write, Wait, Trickle, Eof } kind = Write;
    // Write: the bytes (a frame's header), then `zeros` bytes of payload.
    // Trickle: `zeros` bytes every `wait`, for ever.
    std::string bytes;
    uint64_t zeros = 0;
    Ms wait { 0 };
    // Write: the first payload byte of a message begins it, the last ends it.
    int64_t begins = -1;
};

// A message its server sends, as the page should hear it.
struct Sent {
    uint64_t size;
    bool small; // announced within 256 KiB when it began
    Clock::time_point firstByte {};
};

class Simulation;

// One socket: its reader, the kernel's bytes in flight between it and its
// server, and the server's script.
class SimSocket : public WebSocketReader::Peer {
public:
    SimSocket(Simulation& sim, uint64_t number, bool honest, uint64_t cap, double bytesPerMs, uint64_t window);
    ~SimSocket() = default;

    // The server plays its script up to `now`.
    void serve(Clock::time_point now);
    std::optional<Clock::time_point> nextAction(Clock::time_point now) const;
    bool kernelHasBytes() const { return inFlight_ > 0; }

    Read readSome(uint8_t* into, size_t most) override;
    void watchForBytes() override { watching = true; }
    void stopWatching() override { watching = false; }
    bool hasBytes() override { return inFlight_ > 0 || (eof_ && actions_.empty()); }
    void answer(const uint8_t*, size_t) override { }
    void received(WebSocketFramer::Incoming incoming) override;
    void faulted(int code, const std::string& text) override;
    void mustGiveBackRoom() override;
    void ended() override { end("its server went away"); }
    void broke(const std::string& error) override { end(error); }
    void readHandled() override { }

    void end(const std::string& why);
    // The page closes the socket: it hears no more, and its server has a while to
    // go.
    void closeByPage(Clock::time_point now);

    Simulation& sim;
    const uint64_t number;
    const bool honest;
    const double bytesPerMs;
    const uint64_t window;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::unique_ptr<WebSocketReader> reader;
    std::deque<Action> actions_;
    std::vector<Sent> sent;
    size_t heard = 0;
    bool watching = false;
    bool done = false;
    bool failed = false;
    bool closedByPage = false;
    Clock::time_point closedAt {};
    std::string endedBecause;
    Clock::time_point endedAt {};
    // Payload bytes it was handed and bytes it read.
    uint64_t handed = 0;
    uint64_t read = 0;
    Clock::time_point lastHeard {};
    Clock::duration longestSilence {};

private:
    void put(const std::string& bytes, uint64_t zeros);

    struct Segment {
        std::string bytes;
        uint64_t zeros = 0;
    };
    std::deque<Segment> kernel_;
    uint64_t inFlight_ = 0;
    bool eof_ = false;
    Clock::time_point readyAt_ {};
    Clock::time_point lastWrite_ {};
    double credit_ = 0;
};

class Simulation {
public:
    explicit Simulation(uint64_t seed) : random(seed), seed(seed) { reload(); }
    ~Simulation() { unload(); }

    void reload()
    {
        unload();
        page = std::make_shared<WebSocketPage>(1,
            WebSocketPage::Surroundings { [this] { return now; },
                [this](Clock::time_point when, std::function<void()> task) { timers.emplace(when, std::move(task)); },
                // A read's cost moves the one clock: it is all work.
                [this] { return now.time_since_epoch(); } });
        waitingShare = std::make_unique<WebSocketPageShare>(page, WebSocketPage::Waiting);
    }

    // Every socket goes with the page: nothing it held stays counted.
    void unload()
    {
        if (!page)
            return;
        sockets.clear();
        queue.clear();
        waitingShare.reset();
        MainThread::runPending();
        runFrameTasks();
        if (!(page->held(WebSocketPage::Gathering) == 0 && page->held(WebSocketPage::Waiting) == 0 && page->gathering().held() == 0
                && page->gathering().known() == 0 && page->readTurns().remembered() == 0))
            fail("I5: a page whose sockets all went still counts " + std::to_string(page->held(WebSocketPage::Gathering)) + " gathered, "
                + std::to_string(page->gathering().known()) + " known");
        timers.clear();
        page.reset();
    }

    SimSocket& open(bool honest, uint64_t cap, double bytesPerMs, uint64_t window)
    {
        sockets.push_back(std::make_unique<SimSocket>(*this, ++opened, honest, cap, bytesPerMs, window));
        return *sockets.back();
    }

    // One step: time passes to the next thing that happens, the servers write,
    // the page's timer and loop run, the page takes messages, and the promises
    // are checked.
    void step(Ms most)
    {
        Clock::time_point next = now + most;
        for (const auto& socket : sockets)
            if (const std::optional<Clock::time_point> at = socket->nextAction(now))
                next = std::min(next, *at);
        if (!timers.empty())
            next = std::min(next, timers.begin()->first + timerLag);
        now = std::max(now, next);
        for (const auto& socket : sockets)
            if (!socket->done)
                socket->serve(now);
        for (size_t i = 0; i < sockets.size(); ++i) {
            SimSocket& socket = *sockets[i];
            if (socket.watching && socket.hasBytes() && !socket.done)
                socket.reader->readable();
        }
        // The main loop: the reads move the clock, and timers that come due run as it goes.
        do {
            while (!timers.empty() && timers.begin()->first + timerLag <= now) {
                auto task = std::move(timers.begin()->second);
                timers.erase(timers.begin());
                task();
            }
            MainThread::runPending();
            runFrameTasks();
            MainThread::runPending();
        } while (!timers.empty() && timers.begin()->first + timerLag <= now);
        take();
        for (const auto& socket : sockets)
            if (socket->closedByPage && !socket->done && now - socket->closedAt >= Ms(5000))
                socket->end("the close wait passed");
        checkStep();
    }

    // The page takes what its pace allows.
    void take()
    {
        if (now < busyUntil)
            return;
        uint64_t taken = 0;
        while (!queue.empty() && taken < takesPerStep) {
            taken += queue.front();
            waitingShare->remove(queue.front() + WebSocketPage::kMessageOverheadBytes);
            queue.pop_front();
        }
    }

    // The state of every socket, for a failure's message.
    std::string describe() const
    {
        std::ostringstream text;
        const GatheringPolicy& policy = page->gathering();
        text << " | held " << policy.held(GatheringPolicy::Pool::Small) << "/" << policy.held(GatheringPolicy::Pool::Large) << " turns "
             << policy.turn(GatheringPolicy::Pool::Small).value_or(0) << "/" << policy.turn(GatheringPolicy::Pool::Large).value_or(0)
             << " waiting " << page->held(WebSocketPage::Waiting);
        for (const auto& socket : sockets)
            text << " | #" << socket->number << " serial " << socket->reader->serial() << (socket->honest ? " honest" : " hostile")
                 << (socket->done ? " done(" + socket->endedBecause + ")" : "") << (socket->closedByPage ? " closed" : "") << " heard "
                 << socket->heard << "/" << socket->sent.size() << " gathered " << socket->reader->gathered() << " aside "
                 << socket->reader->aside() << (socket->reader->waitsForRoom() ? " waits" : "") << (socket->reader->inLine() ? " inline" : "")
                 << (socket->watching ? " watching" : "") << " kernel " << (socket->kernelHasBytes() ? "bytes" : "empty") << " actions "
                 << socket->actions_.size() << (policy.hostile(socket->reader->serial()) ? " hostile-now" : "");
        return text.str();
    }

    void fail(const std::string& what)
    {
        if (failure.empty())
            failure = what + " at " + std::to_string(std::chrono::duration_cast<Ms>(now - start).count()) + " ms";
    }

    void checkStep()
    {
        const GatheringPolicy& policy = page->gathering();
        const uint64_t bound = policy.bound();
        if (policy.held() > policy.ceiling() || policy.held(GatheringPolicy::Pool::Large) > 3 * bound + bound / 8
            || policy.held(GatheringPolicy::Pool::Small) > bound + GatheringPolicy::kSmallMessageBytes)
            fail("I1: the pools hold " + std::to_string(policy.held(GatheringPolicy::Pool::Small)) + " small and "
                + std::to_string(policy.held(GatheringPolicy::Pool::Large)) + " large past the ceiling of bound " + std::to_string(bound));
        uint64_t counted = 0;
        size_t gathering = 0;
        bool inLine = false;
        const bool holding = page->held(WebSocketPage::Waiting) > page->bound(WebSocketPage::Waiting);
        for (const auto& socket : sockets) {
            const WebSocketReader& reader = *socket->reader;
            counted += reader.gathered() + reader.aside();
            if (!reader.stopped() && !socket->closedByPage)
                ++gathering;
            if (reader.aside() > WebSocketReader::kReadChunk)
                fail("I1: a socket keeps more than a read aside");
            // However it ended, a socket keeps nothing: no bytes, no storage.
            if (reader.stopped() && reader.storage() + reader.gathered() + reader.aside() > 0)
                fail("I5: socket " + std::to_string(socket->number) + ", ended (" + socket->endedBecause + "), keeps "
                    + std::to_string(reader.gathered()) + " bytes in " + std::to_string(reader.storage()) + " of storage");
            if (reader.gathered() + socket->handed > socket->read)
                fail("I1: socket " + std::to_string(socket->number) + " holds more than came");
            if (socket->honest && socket->failed)
                fail("I2: honest socket " + std::to_string(socket->number) + " failed: " + socket->endedBecause);
            inLine = inLine || reader.inLine();
        }
        // The turns go on while anyone stands in line and the page does not hold.
        stalledSteps = inLine && !holding && reads == 0 ? stalledSteps + 1 : 0;
        reads = 0;
        if (stalledSteps >= 5)
            fail("I3: sockets stood in line five steps and none read");
        if (counted != page->held(WebSocketPage::Gathering))
            fail("I1: the page counts " + std::to_string(page->held(WebSocketPage::Gathering)) + " gathered, its sockets hold "
                + std::to_string(counted));
        for (uint64_t serial : policy.mayAskAgain())
            for (const auto& socket : sockets)
                if (socket->reader->serial() == serial && socket->reader->waitsForRoom())
                    fail("I3: socket " + std::to_string(socket->number) + " may ask again and waits unnamed");
        for (const GatheringPolicy::Pool pool : { GatheringPolicy::Pool::Small, GatheringPolicy::Pool::Large })
            if (const std::optional<uint64_t> turn = policy.turn(pool))
                for (const auto& socket : sockets)
                    if (socket->reader->serial() == *turn && socket->reader->waitsForRoom())
                        fail("I3: socket " + std::to_string(socket->number) + ", its pool's turn, waits for room");
        // (A loop that runs its timers late fails them late.)
        if (!policy.toFail().empty() && timerLag == Clock::duration {}) {
            std::string who;
            for (uint64_t id : policy.toFail())
                who += " " + std::to_string(id);
            const auto next = policy.nextCheck();
            who += " next check " + (next ? std::to_string(std::chrono::duration_cast<Ms>(*next - start).count()) : std::string("none"));
            for (const auto& [when, task] : timers)
                who += " timer " + std::to_string(std::chrono::duration_cast<Ms>(when - start).count());
            fail("I4: a hostile socket the policy would fail was not:" + who);
        }
        if (policy.known() != gathering)
            fail("I5: the policy knows " + std::to_string(policy.known()) + " sockets, " + std::to_string(gathering) + " gather");
    }

    std::mt19937_64 random;
    const uint64_t seed;
    const Clock::time_point start = Clock::time_point {} + std::chrono::hours(1);
    Clock::time_point now = start;
    std::multimap<Clock::time_point, std::function<void()>> timers;
    std::shared_ptr<WebSocketPage> page;
    std::unique_ptr<WebSocketPageShare> waitingShare;
    std::vector<std::unique_ptr<SimSocket>> sockets;
    std::deque<uint64_t> queue;
    uint64_t takesPerStep = 64 * MiB;
    Clock::time_point busyUntil {};
    uint64_t opened = 0;
    // Reads since the last step, and the steps in a row in which sockets stood in line and
    // none read.
    uint64_t reads = 0;
    int stalledSteps = 0;
    // What one read costs the loop: the reads' slice of a frame is spent on it. A slow machine
    // reads a few chunks a frame, and bytes wait in the kernel meanwhile.
    Clock::duration perRead = std::chrono::microseconds(5);
    // How late the main loop runs its timers: a long frame of the game's delays them.
    Clock::duration timerLag {};
    Clock::duration readCost(size_t bytes) const { return perRead + std::chrono::nanoseconds(bytes / 2); }
    std::string failure;
};

SimSocket::SimSocket(Simulation& sim, uint64_t number, bool honest, uint64_t cap, double bytesPerMs, uint64_t window)
    : sim(sim), number(number), honest(honest), bytesPerMs(bytesPerMs), window(window)
{
    reader = std::make_unique<WebSocketReader>(sim.page, cap, *this, alive);
    reader->start();
    reader->startFraming(nullptr, 0);
    readyAt_ = lastWrite_ = lastHeard = sim.now;
}

void SimSocket::put(const std::string& bytes, uint64_t zeros)
{
    if (!kernel_.empty() && kernel_.back().zeros == 0 && bytes.empty())
        kernel_.back().zeros = zeros;
    else if (!bytes.empty() || zeros > 0)
        kernel_.push_back({ bytes, zeros });
    inFlight_ += bytes.size() + zeros;
}

std::optional<Clock::time_point> SimSocket::nextAction(Clock::time_point now) const
{
    if (done || actions_.empty() || inFlight_ >= window)
        return std::nullopt;
    // One writing goes on in small steps; one that waits acts when its wait ends.
    return readyAt_ > now ? readyAt_ : now + Ms(100);
}

void SimSocket::serve(Clock::time_point now)
{
    if (now < readyAt_)
        return;
    // What its rate lets it write since it last could, never past the window.
    credit_ += bytesPerMs * double(std::chrono::duration_cast<std::chrono::microseconds>(now - std::max(lastWrite_, readyAt_)).count())
        / 1000.0;
    lastWrite_ = now;
    while (!actions_.empty() && now >= readyAt_) {
        Action& action = actions_.front();
        if (action.kind == Action::Wait) {
            readyAt_ = now + action.wait;
            actions_.pop_front();
            credit_ = 0;
            break;
        }
        if (action.kind == Action::Eof) {
            eof_ = true;
            actions_.pop_front();
            break;
        }
        if (action.kind == Action::Trickle) {
            if (inFlight_ + action.zeros > window)
                break;
            put({}, action.zeros);
            readyAt_ = now + action.wait;
            credit_ = 0;
            break;
        }
        const uint64_t room = inFlight_ >= window ? 0 : window - inFlight_;
        uint64_t can = std::min<uint64_t>(room, uint64_t(credit_));
        if (can == 0)
            break;
        if (!action.bytes.empty()) {
            // A header goes whole.
            if (action.bytes.size() > can && can < room)
                break;
            credit_ -= double(action.bytes.size());
            can -= std::min<uint64_t>(can, action.bytes.size());
            put(action.bytes, 0);
            action.bytes.clear();
        }
        const uint64_t zeros = std::min(can, action.zeros);
        if (zeros > 0 && action.begins >= 0 && sent[size_t(action.begins)].firstByte == Clock::time_point {})
            sent[size_t(action.begins)].firstByte = now;
        put({}, zeros);
        credit_ -= double(zeros);
        action.zeros -= zeros;
        if (action.zeros > 0 || !action.bytes.empty())
            break;
        actions_.pop_front();
    }
    if (actions_.empty() || inFlight_ >= window)
        credit_ = 0;
}

// The payloads are zeros: the buffer reads share is zeroed once, and only where headers were
// written is it zeroed again (a byte's worth of work for each, not a read's).
struct ZeroedBuffer {
    const uint8_t* buffer = nullptr;
    std::vector<size_t> written;
};

WebSocketReader::Peer::Read SimSocket::readSome(uint8_t* into, size_t most)
{
    if (inFlight_ == 0)
        return eof_ && actions_.empty() ? Read {Read::End} : Read {Read::Nothing};
    static ZeroedBuffer zeroed;
    if (zeroed.buffer != into) {
        std::memset(into, 0, WebSocketReader::kReadChunk);
        zeroed = {into, {}};
    }
    size_t count = 0;
    while (count < most && !kernel_.empty()) {
        Segment& segment = kernel_.front();
        const size_t fromBytes = std::min(segment.bytes.size(), most - count);
        std::memcpy(into + count, segment.bytes.data(), fromBytes);
        for (size_t at = count; at < count + fromBytes; ++at)
            zeroed.written.push_back(at);
        segment.bytes.erase(0, fromBytes);
        count += fromBytes;
        const size_t fromZeros = size_t(std::min<uint64_t>(segment.zeros, most - count));
        const auto zeroAt = [&](size_t at) {
            if (at >= count && at < count + fromZeros) {
                into[at] = 0;
                return true;
            }
            return false;
        };
        zeroed.written.erase(std::remove_if(zeroed.written.begin(), zeroed.written.end(), zeroAt), zeroed.written.end());
        segment.zeros -= fromZeros;
        count += fromZeros;
        if (segment.bytes.empty() && segment.zeros == 0)
            kernel_.pop_front();
    }
    inFlight_ -= count;
    read += count;
    ++sim.reads;
    sim.now += sim.readCost(count);
    return {Read::Bytes, count};
}

void SimSocket::received(WebSocketFramer::Incoming incoming)
{
    if (incoming.kind == WebSocketFramer::Close) {
        end("its server closed");
        return;
    }
    if (incoming.kind != WebSocketFramer::Text && incoming.kind != WebSocketFramer::Binary)
        return;
    const uint64_t size = incoming.payload.size();
    handed += size;
    if (honest) {
        if (heard >= sent.size() || sent[heard].size != size)
            sim.fail(
                "I3: honest socket " + std::to_string(number) + " heard a message of " + std::to_string(size) + " bytes out of its order");
        longestSilence = std::max(longestSilence, sim.now - lastHeard);
    }
    ++heard;
    lastHeard = sim.now;
    sim.queue.push_back(size);
    sim.waitingShare->add(size + WebSocketPage::kMessageOverheadBytes);
}

void SimSocket::faulted(int code, const std::string& text)
{
    if (honest)
        sim.fail("an honest server broke the protocol: " + text + " (" + std::to_string(code) + ")");
    end(text);
}

void SimSocket::mustGiveBackRoom()
{
    failed = true;
    end("failed for room");
}

void SimSocket::end(const std::string& why)
{
    if (done)
        return;
    done = true;
    endedBecause = why;
    endedAt = sim.now;
    watching = false;
    reader->stop();
}

void SimSocket::closeByPage(Clock::time_point now)
{
    if (done || closedByPage)
        return;
    closedByPage = true;
    closedAt = now;
    reader->discardMessages();
}

// ---- Scripts ----

// An honest server's message: whole or in fragments, at the server's rate, with
// pauses in a large one (each under the longest pause, and at least the pace's
// bytes apart).
void sendHonest(SimSocket& socket, std::mt19937_64& random, uint64_t size, bool fragmented, bool pauses)
{
    const auto below = [&](uint64_t n) { return n ? uint64_t(random() % n) : 0; };
    const bool small = !fragmented && size <= GatheringPolicy::kSmallMessageBytes;
    socket.sent.push_back({ size, small });
    const int64_t index = int64_t(socket.sent.size() - 1);
    const uint64_t fragment = fragmented ? 1 + below(128 * KiB) : size;
    uint64_t at = 0;
    do {
        const uint64_t length = std::min(fragment, size - at);
        const bool last = at + length == size;
        Action frame { Action::Write, frameHeader(uint8_t((last ? 0x80 : 0) | (at == 0 ? 0x2 : 0x0)), length), length };
        frame.begins = index;
        // A pause within the payload, only in a large message and after the pace's
        // bytes.
        if (pauses && !small && length > 2 * GatheringPolicy::kPaceBytes && below(3) == 0) {
            const uint64_t before = GatheringPolicy::kPaceBytes + below(length - 2 * GatheringPolicy::kPaceBytes);
            Action first = frame;
            first.zeros = before;
            socket.actions_.push_back(first);
            socket.actions_.push_back({ Action::Wait, {}, 0, Ms(500 + below(6500)) });
            frame.bytes.clear();
            frame.zeros = length - before;
        }
        socket.actions_.push_back(frame);
        at += length;
    } while (at < size);
}

enum class Hostility { Trickle, Silent, Fed, Holder, SmallUnfinished, SlowSmall, Dropped, Broken };

void sendHostile(SimSocket& socket, std::mt19937_64& random, Hostility way, uint64_t cap)
{
    const auto below = [&](uint64_t n) { return n ? uint64_t(random() % n) : 0; };
    switch (way) {
    case Hostility::Trickle: // a final frame announced large, a few bytes now and
        // then
        socket.actions_.push_back({ Action::Write, frameHeader(0x82, cap), 1 + below(64 * KiB) });
        socket.actions_.push_back({ Action::Trickle, {}, 1 + below(10), Ms(1000 + below(9000)) });
        break;
    case Hostility::Silent: // the header and a part, then nothing
        socket.actions_.push_back({ Action::Write, frameHeader(0x82, cap), 1 + below(cap / 2) });
        break;
    case Hostility::Fed: // a message begun in a frame that is not its last, fed
        // 10 bytes at a time
        socket.actions_.push_back({ Action::Write, frameHeader(0x02, cap / 2), 10 });
        socket.actions_.push_back({ Action::Trickle, {}, 10, Ms(5000 + 4000 * below(2)) });
        break;
    case Hostility::Holder: // holds most of a message past the longest pause,
        // ends it, begins the next
        for (int round = 0; round < 3; ++round) {
            const uint64_t held = GatheringPolicy::kPaceBytes + below(cap - GatheringPolicy::kPaceBytes);
            socket.actions_.push_back({ Action::Write, frameHeader(0x02, held), held });
            socket.actions_.push_back({ Action::Wait, {}, 0, Ms(8500 + below(2000)) });
            socket.actions_.push_back({ Action::Write, frameHeader(0x80, 1), 1 });
        }
        socket.actions_.push_back({ Action::Write, frameHeader(0x02, cap / 2), cap / 4 });
        break;
    case Hostility::SmallUnfinished: // a small frame but its last byte
        socket.actions_.push_back(
            { Action::Write, frameHeader(0x82, GatheringPolicy::kSmallMessageBytes), GatheringPolicy::kSmallMessageBytes - 1 });
        break;
    case Hostility::SlowSmall: // a small message a byte every 0.3 to 1.9 s
        socket.actions_.push_back({ Action::Write, frameHeader(0x82, 200 * KiB), 1 });
        socket.actions_.push_back({ Action::Trickle, {}, 1, Ms(300 + below(1600)) });
        break;
    case Hostility::Dropped: // a part of a message, then the connection goes
        socket.actions_.push_back({ Action::Write, frameHeader(0x02, cap / 2), below(cap / 2) });
        socket.actions_.push_back({ Action::Eof });
        break;
    case Hostility::Broken: // a part of a message, then a frame past the cap
        socket.actions_.push_back({ Action::Write, frameHeader(0x02, cap / 2), below(cap / 2) });
        socket.actions_.push_back({ Action::Write, frameHeader(0x00, uint64_t(1) << 62), 0 });
        break;
    }
}

// One random schedule: a few sockets of honest and hostile servers, a page of
// its own pace, sockets opened later, closed by the page, a reload; then a
// while with no new hostility, after which every honest message must have come.
std::string runSchedule(uint64_t seed)
{
    Simulation sim(seed);
    std::mt19937_64& random = sim.random;
    const auto below = [&](uint64_t n) { return n ? uint64_t(random() % n) : 0; };
    const uint64_t cap = below(8) == 0 ? 2 * MiB : MiB;
    sim.takesPerStep = below(3) == 0 ? 256 * KiB : 64 * MiB;
    // A busy machine reads a few chunks a frame: bytes wait in the kernels meanwhile, and many
    // small messages fill their bound.
    const bool busy = below(5) == 0;
    if (busy)
        sim.perRead = std::chrono::microseconds(300 + below(2700));
    else if (below(3) == 0)
        sim.perRead = std::chrono::microseconds(50 + below(650));
    const auto openOne = [&] {
        const bool honest = below(3) != 0;
        // An honest server keeps the pace, and ends a small message within its
        // time.
        const double rate = honest ? 256.0 + double(below(4096)) : 1.0 + double(below(4096));
        SimSocket& socket = sim.open(honest, cap, rate, 64 * KiB + below(4 * MiB));
        if (honest) {
            const size_t messages = 1 + below(3);
            for (size_t i = 0; i < messages; ++i) {
                const uint64_t size = below(busy ? 12 : 4) == 0 ? 1 + below(cap) : 1 + below(GatheringPolicy::kSmallMessageBytes);
                sendHonest(socket, random, size, below(3) == 0, below(2) == 0);
            }
        } else {
            sendHostile(socket, random, Hostility(below(8)), cap);
        }
    };
    const size_t first = busy ? 6 + below(10) : 2 + below(below(2) == 0 ? 5 : 12);
    for (size_t i = 0; i < first; ++i)
        openOne();
    const int steps = 40 + int(below(100));
    for (int step = 0; step < steps && sim.failure.empty(); ++step) {
        sim.step(Ms(16 + below(300)));
        const uint64_t event = below(100);
        if (event < 3)
            openOne();
        else if (event < 4 && !sim.sockets.empty())
            sim.sockets[below(sim.sockets.size())]->closeByPage(sim.now);
        else if (event < 6)
            sim.busyUntil = sim.now + Ms(below(3000));
        else if (event == 6 && below(4) == 0) {
            sim.reload();
            for (size_t i = 0; i < 1 + below(3); ++i)
                openOne();
        }
    }
    // Past every grace: whatever hostile servers do, every honest message has
    // come.
    const Clock::time_point settled = sim.now + Ms(90000);
    while (sim.now < settled && sim.failure.empty())
        sim.step(Ms(250));
    for (const auto& socket : sim.sockets)
        if (socket->honest && !socket->done && !socket->closedByPage)
            if (socket->heard != socket->sent.size())
                sim.fail(sim.describe() + " I3: honest socket " + std::to_string(socket->number) + " heard " + std::to_string(socket->heard) + " of its "
                    + std::to_string(socket->sent.size()) + " messages");
    sim.unload();
    return sim.failure;
}

// ---- The cases that broke the rules before ----


// A message of `size` in `fragment`s (0: whole), with a pause of `pause` in its middle.
void sendMessage(SimSocket& socket, uint64_t size, uint64_t fragment, Ms pause = Ms(0))
{
    socket.sent.push_back({size, fragment == 0 && size <= GatheringPolicy::kSmallMessageBytes});
    const int64_t index = int64_t(socket.sent.size() - 1);
    fragment = fragment ? fragment : size;
    bool paused = pause.count() == 0;
    for (uint64_t at = 0; at < size || size == 0;) {
        const uint64_t length = std::min(fragment, size - at);
        const bool last = at + length == size;
        Action frame {Action::Write, frameHeader(uint8_t((last ? 0x80 : 0) | (at == 0 ? 0x2 : 0x0)), length), length};
        frame.begins = index;
        if (!paused && at + length >= size / 2) {
            frame.zeros = size / 2 - at;
            socket.actions_.push_back(frame);
            socket.actions_.push_back({Action::Wait, {}, 0, pause});
            frame.bytes.clear();
            frame.zeros = length - (size / 2 - at);
            paused = true;
        }
        socket.actions_.push_back(frame);
        at += length;
        if (size == 0)
            break;
    }
}

void gap(SimSocket& socket, Ms wait) { socket.actions_.push_back({Action::Wait, {}, 0, wait}); }

// Pong frames of 125 bytes, some `bytes` of them in all.
std::string pongs(uint64_t bytes)
{
    std::string frames;
    while (frames.size() < bytes)
        frames += frameHeader(0x8A, 125) + std::string(125, '\0');
    return frames;
}

struct Group {
    const char* name;
    int sockets;
    bool honest;
    std::function<void(SimSocket&, std::mt19937_64&)> script;
    double bytesPerMs = 100000; // 100 MB/s, a local server's pace
};

// Opens each group's sockets, plays them for `length`, then waits for every honest message:
// every honest socket hears all its messages, none is failed, and none goes 15 s without one.
std::string runRow(uint64_t cap, const std::vector<Group>& groups, Ms length, Clock::duration perRead, std::string* figures)
{
    Simulation sim(7);
    sim.perRead = perRead;
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    std::vector<std::pair<const Group*, SimSocket*>> members;
    for (const Group& group : groups)
        for (int i = 0; i < group.sockets; ++i) {
            SimSocket& socket = sim.open(group.honest, cap, group.bytesPerMs, 4 * MiB);
            group.script(socket, sim.random);
            members.emplace_back(&group, &socket);
        }
    const Clock::time_point until = sim.now + length;
    while (sim.now < until && sim.failure.empty())
        sim.step(Ms(16));
    const auto waiting = [&] {
        return std::any_of(sim.sockets.begin(), sim.sockets.end(),
                           [](const auto& socket) { return socket->honest && !socket->done && socket->heard < socket->sent.size(); });
    };
    const Clock::time_point settled = sim.now + Ms(60000);
    while (sim.now < settled && sim.failure.empty() && waiting())
        sim.step(Ms(16));
    Clock::duration longest {};
    int hostileFailed = 0;
    for (const auto& socket : sim.sockets) {
        if (!socket->honest) {
            hostileFailed += socket->failed;
            continue;
        }
        if (socket->heard != socket->sent.size())
            sim.fail("honest socket " + std::to_string(socket->number) + " heard " + std::to_string(socket->heard) + " of "
                     + std::to_string(socket->sent.size()));
        longest = std::max(longest, socket->longestSilence);
    }
    if (longest >= Ms(15000))
        sim.fail("an honest socket went " + std::to_string(std::chrono::duration_cast<Ms>(longest).count()) + " ms without a message");
    *figures = "longest honest silence " + std::to_string(std::chrono::duration_cast<Ms>(longest).count()) + " ms, hostile failed "
        + std::to_string(hostileFailed);
    for (const Group& group : groups) {
        Clock::duration groupLongest {};
        for (const auto& [of, socket] : members)
            if (of == &group)
                groupLongest = std::max(groupLongest, socket->longestSilence);
        *figures += "; " + std::string(group.name) + " " + std::to_string(std::chrono::duration_cast<Ms>(groupLongest).count()) + " ms";
    }
    sim.unload();
    return sim.failure;
}

// The simulation is one thread's: the sanitizers' builds, many times slower, check fewer
// schedules and, of the cases, not the pages of a hundred sockets: the plain build checks
// them all.
#if defined(__SANITIZE_THREAD__)
constexpr uint64_t kSchedules = 300;
constexpr bool kLargePages = false;
#elif defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kSchedules = 2000;
constexpr bool kLargePages = true;
#else
constexpr uint64_t kSchedules = 10000;
constexpr bool kLargePages = true;
#endif

class GatheringSimulationTest : public testing::Test {
protected:
    void SetUp() override { openFrameTasks(); }
    void TearDown() override { closeFrameTasks(); }
};

TEST_F(GatheringSimulationTest, EveryPromiseHoldsOverRandomSchedules)
{
    // Messages of a MiB come and go by the thousand: kept in the heap, they cost no page
    // faults each time.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const char* replay = std::getenv("TOLVAN_SEED");
    const char* count = std::getenv("TOLVAN_SCHEDULES");
    const uint64_t first = replay ? std::strtoull(replay, nullptr, 10) : 1;
    const uint64_t last = replay ? first : first + (count ? std::strtoull(count, nullptr, 10) : kSchedules) - 1;
    for (uint64_t seed = first; seed <= last; ++seed) {
        const std::string failure = runSchedule(seed);
        ASSERT_EQ(failure, "") << "replay with TOLVAN_SEED=" << seed;
    }
}

} // namespace

namespace {

// The pages that failed or starved honest sockets, or let hostile servers stop every large
// message, each a fixed row: sizes as they were, the pauses drawn from a fixed seed.
TEST_F(GatheringSimulationTest, TheCasesThatBrokeTheRulesBeforeKeepThem)
{
    const auto honestGroup = [](const char* name, int sockets, int messages, uint64_t size, uint64_t fragment, Ms pauseFrom = Ms(0),
                                Ms pauseTo = Ms(0), Ms between = Ms(0)) {
        return Group {name, sockets, true, [=](SimSocket& socket, std::mt19937_64& random) {
                          for (int i = 0; i < messages; ++i) {
                              const Ms pause = pauseTo > pauseFrom ? pauseFrom + Ms(random() % (pauseTo - pauseFrom).count()) : Ms(0);
                              sendMessage(socket, size, fragment, pause);
                              if (between.count())
                                  gap(socket, between);
                          }
                      }};
    };
    // A hundred sockets, 25 of them in fragments. Paused, a large message holds what came of
    // it for its pause: the 60 MiB ones are fewer, so that what the paused messages hold
    // together stays within what the page may gather (see the bench's note).
    const auto mixed = [&](int whole60, int fragments20, Ms from, Ms to) {
        return std::vector<Group> {honestGroup("1 KB texts", 60 - whole60 - fragments20, 30, 1000, 0, Ms(0), Ms(0), Ms(100)),
                                   honestGroup("100 KB whole", 25, 5, 100 * KiB, 0, Ms(0), Ms(0), Ms(1000)),
                                   honestGroup("1 MiB in fragments", 25 - fragments20, 3, MiB, 64 * KiB, from, to),
                                   honestGroup("20 MiB in fragments", fragments20, 2, 20 * MiB, 64 * KiB, from, to),
                                   honestGroup("60 MiB whole", whole60, 1, 60 * MiB, 0, from, to)};
    };
    const auto hostile = [](const char* name, int sockets, std::function<void(SimSocket&)> script, double bytesPerMs = 1000) {
        return Group {name, sockets, false, [script](SimSocket& socket, std::mt19937_64&) { script(socket); }, bytesPerMs};
    };
    // What a read costs where the page reads at the runner's pace, some 35 MiB/s: there the
    // order of the line, not the reading, decides who waits.
    const Clock::duration runnersRead = std::chrono::microseconds(300);
    struct Row {
        const char* label;
        uint64_t cap;
        std::vector<Group> groups;
        Ms length;
        Clock::duration perRead = std::chrono::microseconds(5);
    } rows[] = {
        {"sockets of mixed sizes whose servers pause 3-8 s in each message", 64 * MiB, mixed(2, 5, Ms(3000), Ms(7900)), Ms(20000)},
        {"sockets of mixed sizes whose servers go on steadily", 64 * MiB, mixed(10, 10, Ms(0), Ms(0)), Ms(20000)},
        {"fragments one every 300 ms beside whole messages under a 1 MiB cap", MiB,
         {Group {"paced fragments", 2, true,
                 [](SimSocket& socket, std::mt19937_64&) {
                     for (int message = 0; message < 5; ++message) {
                         socket.sent.push_back({1000000, false});
                         for (uint64_t at = 0; at < 1000000; at += 64 * KiB) {
                             const uint64_t length = std::min<uint64_t>(64 * KiB, 1000000 - at);
                             Action frame {Action::Write, frameHeader(uint8_t((at + length == 1000000 ? 0x80 : 0) | (at == 0 ? 2 : 0)), length),
                                           length};
                             frame.begins = int64_t(socket.sent.size() - 1);
                             socket.actions_.push_back(frame);
                             gap(socket, Ms(300));
                         }
                     }
                 }},
          honestGroup("whole", 1, 20, 1000000, 0)},
         Ms(10000)},
        {"two 40 MiB messages in fragments beside 40 MiB whole", 64 * MiB,
         {honestGroup("fragmented", 2, 4, 40 * MiB, 64 * KiB), honestGroup("whole", 1, 4, 40 * MiB, 0)}, Ms(20000)},
        {"announced 60 MiB frames trickled a byte every 5 s beside large messages", 64 * MiB,
         {hostile("tricklers", 2,
                  [](SimSocket& socket) {
                      socket.actions_.push_back({Action::Write, frameHeader(0x82, 60 * MiB), 1});
                      socket.actions_.push_back({Action::Trickle, {}, 1, Ms(5000)});
                  }),
          honestGroup("40 MiB whole", 1, 3, 40 * MiB, 0), honestGroup("20 MiB in fragments", 1, 3, 20 * MiB, 64 * KiB),
          honestGroup("1 MiB whole", 1, 10, MiB, 0)},
         Ms(30000)},
        {"ten announced 60 MiB frames gone silent beside large messages", 64 * MiB,
         {hostile("silent", 10, [](SimSocket& socket) { socket.actions_.push_back({Action::Write, frameHeader(0x82, 60 * MiB), 1}); }),
          honestGroup("40 MiB whole", 1, 3, 40 * MiB, 0), honestGroup("20 MiB in fragments", 1, 3, 20 * MiB, 64 * KiB),
          honestGroup("1 MiB whole", 1, 10, MiB, 0)},
         Ms(30000)},
        {"a message fed 10 bytes every 5 or 9 s, never ended, beside fragmented messages and texts in two fragments", 64 * MiB,
         {hostile("fed", 1,
                  [](SimSocket& socket) {
                      socket.actions_.push_back({Action::Write, frameHeader(0x02, 10), 10});
                      for (int i = 0; i < 20; ++i) {
                          socket.actions_.push_back({Action::Wait, {}, 0, Ms(i % 2 ? 9000 : 5000)});
                          socket.actions_.push_back({Action::Write, frameHeader(0x00, 10), 10});
                      }
                  }),
          honestGroup("8 MiB in fragments", 10, 3, 8 * MiB, 64 * KiB), honestGroup("1,000-byte texts in two fragments", 2, 50, 1000, 500, Ms(0), Ms(0), Ms(100)),
          honestGroup("40 MiB whole", 2, 2, 40 * MiB, 0)},
         Ms(30000)},
        {"servers that hold 40 MiB of a message 9 s and begin the next at once, beside 20 MiB fragmented", 64 * MiB,
         {Group {"holders", 2, false,
                 [](SimSocket& socket, std::mt19937_64&) {
                     for (int round = 0; round < 4; ++round) {
                         socket.actions_.push_back({Action::Write, frameHeader(0x02, 40 * MiB), 40 * MiB});
                         socket.actions_.push_back({Action::Wait, {}, 0, Ms(9000)});
                         socket.actions_.push_back({Action::Write, frameHeader(0x80, 1), 1});
                     }
                 }},
          honestGroup("20 MiB in fragments", 2, 4, 20 * MiB, 64 * KiB)},
         Ms(40000)},
        {"256 KiB frames trickled a byte every 1.9 s beside small messages under a 1 MiB cap", MiB,
         {hostile("trickled", 5,
                  [](SimSocket& socket) {
                      socket.actions_.push_back({Action::Write, frameHeader(0x82, 256 * KiB), 1});
                      socket.actions_.push_back({Action::Trickle, {}, 1, Ms(1900)});
                  }),
          honestGroup("8 KiB texts", 2, 100, 8 * KiB, 0, Ms(0), Ms(0), Ms(100)),
          honestGroup("100 KB texts", 2, 100, 100000, 0, Ms(0), Ms(0), Ms(100))},
         Ms(20000)},
        // Begun first, they hold the turn and most of the others' band, which the honest fill;
        // 2 s later each sends its last 60,000 bytes, refused room, and falls silent: they wait
        // holding room with nothing unread, and go together, not one grace after another.
        {"twenty 60 MiB messages begun with 6.7 MiB each that go silent waiting for room, beside 8 MiB and 20 MiB in fragments", 64 * MiB,
         {hostile("silent holders", 20,
                  [](SimSocket& socket) {
                      socket.actions_.push_back({Action::Write, frameHeader(0x02, 60 * MiB), 6700 * KiB});
                      gap(socket, Ms(2000));
                      socket.actions_.push_back({Action::Write, {}, 60000});
                  },
                  100000),
          Group {"8 MiB in fragments", 2, true,
                 [](SimSocket& socket, std::mt19937_64&) {
                     gap(socket, Ms(500));
                     for (int i = 0; i < 4; ++i)
                         sendMessage(socket, 8 * MiB, 64 * KiB);
                 }},
          Group {"20 MiB in fragments", 2, true,
                 [](SimSocket& socket, std::mt19937_64&) {
                     gap(socket, Ms(500));
                     for (int i = 0; i < 3; ++i)
                         sendMessage(socket, 20 * MiB, 64 * KiB);
                 }}},
         Ms(30000)},
        // Their last messages were 1,009 bytes, so the next, of no announced length, counts as
        // short: begun first, with a frame of 3 MiB, they fill the short band, and then send 66,000
        // bytes of pongs every 7 s and nothing of their message.
        {"messages counted short kept at the pace by pongs beside 4 MiB whole messages and 1 MiB in fragments", 64 * MiB,
         {hostile("pong-paced", 3,
                  [](SimSocket& socket) {
                      socket.actions_.push_back({Action::Write, frameHeader(0x82, 1009), 1009});
                      socket.actions_.push_back({Action::Write, frameHeader(0x02, 3 * MiB), 3 * MiB});
                      for (int i = 0; i < 20; ++i) {
                          gap(socket, Ms(7000));
                          socket.actions_.push_back({Action::Write, pongs(66000), 0});
                      }
                  },
                  100000),
          Group {"4 MiB whole", 2, true,
                 [](SimSocket& socket, std::mt19937_64&) {
                     gap(socket, Ms(500));
                     for (int i = 0; i < 5; ++i)
                         sendMessage(socket, 4 * MiB, 0);
                 }},
          Group {"1 MiB in fragments", 2, true,
                 [](SimSocket& socket, std::mt19937_64&) {
                     gap(socket, Ms(500));
                     for (int i = 0; i < 5; ++i)
                         sendMessage(socket, MiB, 64 * KiB);
                 }}},
         Ms(30000)},
        {"twenty 60 MiB messages in fragments that break, beside 8 MiB whole messages and 200 KB texts", 64 * MiB,
         {hostile("broken", 20,
                  [](SimSocket& socket) {
                      for (uint64_t at = 0; at < 60 * MiB; at += 64 * KiB)
                          socket.actions_.push_back({Action::Write, frameHeader(at == 0 ? 0x02 : 0x00, 64 * KiB), 64 * KiB});
                      socket.actions_.push_back({Action::Write, frameHeader(0x88, 0), 0});
                  },
                  100000),
          honestGroup("8 MiB whole", 1, 20, 8 * MiB, 0), honestGroup("200 KB texts", 1, 40, 200000, 0, Ms(0), Ms(0), Ms(100))},
         Ms(40000), runnersRead},
    };
    for (const Row& row : rows) {
        int sockets = 0;
        for (const Group& group : row.groups)
            sockets += group.sockets;
        if (!kLargePages && sockets > 50)
            continue;
        std::string figures;
        EXPECT_EQ(runRow(row.cap, row.groups, row.length, row.perRead, &figures), "") << row.label;
        std::printf("%s: %s\n", row.label, figures.c_str());
    }
}

// A socket whose server trickles under the pace, named hostile inside its own ask while
// others wait (the loop's timer, late behind a long frame, has not failed it yet), ends then
// and there: its framer keeps nothing after, and the page counts only what the others hold.
TEST_F(GatheringSimulationTest, ASocketFailedInsideItsOwnAskKeepsNothing)
{
    std::string failure;
    {
        Simulation sim(1);
        sim.timerLag = Ms(5000);
        SimSocket& trickler = sim.open(false, MiB, 1000, 4 * MiB);
        trickler.actions_.push_back({Action::Write, frameHeader(0x02, 512 * KiB), 10});
        trickler.actions_.push_back({Action::Trickle, {}, 10, Ms(6000)});
        // Two servers that fill most of the others' band and then keep the pace, and one
        // whose message finds the band full.
        for (int i = 0; i < 2; ++i) {
            SimSocket& paced = sim.open(true, MiB, 100000, 4 * MiB);
            const uint64_t size = MiB - 1;
            paced.sent.push_back({size, false});
            gap(paced, Ms(100));
            Action first {Action::Write, frameHeader(0x82, size), 800 * KiB};
            first.begins = 0;
            paced.actions_.push_back(first);
            for (uint64_t at = 800 * KiB; at < size; at += 64 * KiB) {
                gap(paced, Ms(6000));
                paced.actions_.push_back({Action::Write, {}, std::min<uint64_t>(64 * KiB, size - at)});
            }
        }
        SimSocket& whole = sim.open(true, MiB, 100000, 4 * MiB);
        gap(whole, Ms(200));
        sendMessage(whole, MiB - 1, 0);
        while (sim.now - sim.start < Ms(60000) && sim.failure.empty())
            sim.step(Ms(16));
        if (!trickler.failed || trickler.endedAt - sim.start >= Ms(12500))
            sim.fail("the trickler was not failed inside its own ask, before the late timer: " + trickler.endedBecause);
        uint64_t kept = 0;
        for (const auto& socket : sim.sockets)
            kept += socket->reader->gathered() + socket->reader->aside();
        if (trickler.reader->storage() != 0 || kept != sim.page->held(WebSocketPage::Gathering))
            sim.fail("after the ending the trickler keeps " + std::to_string(trickler.reader->storage()) + " bytes of storage, the page counts "
                     + std::to_string(sim.page->held(WebSocketPage::Gathering)) + " gathered of " + std::to_string(kept));
        for (const auto& socket : sim.sockets)
            if (socket->honest && socket->heard != socket->sent.size())
                sim.fail("honest socket " + std::to_string(socket->number) + " heard " + std::to_string(socket->heard) + " of "
                         + std::to_string(socket->sent.size()));
        sim.unload();
        failure = sim.failure;
    }
    EXPECT_EQ(failure, "");
}

} // namespace
