// A deterministic simulation of a page's sockets: the real page (its gathering policy and its
// reading turns), the real readers and framers, against simulated servers (honest and hostile,
// whole and fragmented messages, random sizes, rates and pauses, pongs, ends), a simulated
// kernel between them (each socket's bytes in flight, a window its server cannot pass), a page
// that takes its messages at its own pace, closes sockets and is loaded again, and a simulated
// clock that the reads move. After every step it checks the promises by the world alone: what
// each server wrote and when, what the readers and framers hold, what the page was handed and
// when; never the policy's counts or verdicts.
// I1  What the sockets hold of unfinished messages stays within the ceiling of the largest cap
//     of the page's sockets, a socket holds only what came (and a read aside), and the page's
//     pool counts exactly that.
// I2  No honest socket is failed.
// I3  Sockets that stand in line to read are read, and once hostile servers are failed every
//     honest message arrives, whole and in order.
// I4  A socket that holds part of a message, has nothing unread and whose server sent none of
//     the message's bytes for the longest pause and its margin does not keep its room while
//     another socket of its kind (small or large, as its server announced) waits for room.
// I5  A socket keeps nothing, not even storage, after any end; every count reads zero when the
//     page goes, and the policy keeps an entry for each socket that gathers and none else.
// The generator reaches the edges: near the ceiling, honest servers at the pace's limit,
// holders that fall silent together, turns kept by pongs, gamed classes, caps that grow.
// A failure prints its seed; TOLVAN_SEED=N replays that schedule alone, TOLVAN_SCHEDULES=N
// runs N of them (from TOLVAN_FIRST_SEED), TOLVAN_DESCRIBE=1 adds every socket's state to a
// failure, TOLVAN_ROW=TEXT runs the fixed rows whose label has TEXT alone. Each run prints
// how far its schedules reached.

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
#include <set>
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

// Pong frames of 125 bytes, some `bytes` of them in all.
std::string pongs(uint64_t bytes)
{
    std::string frames;
    while (frames.size() < bytes)
        frames += frameHeader(0x8A, 125) + std::string(125, '\0');
    return frames;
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

// The longest an honest socket whose next message is no longer than its last goes without one:
// one grace of hostile holders (the longest pause and its margin) and the reads of the room
// before it, with what the page's timers and steps add.
constexpr Clock::duration kLongestSilence = std::chrono::milliseconds(15000);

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
    // Whether the message its reader is at was announced small when it began (whole within
    // 256 KiB), as its server wrote it.
    bool atSmall() const { return heard < smallByMessage.size() && smallByMessage[heard]; }
    // Nothing waits in its kernel to be read: no bytes, nor the end of the connection.
    bool kernelEmpty() const { return inFlight_ == 0 && !(eof_ && actions_.empty()); }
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
    const uint64_t cap;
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
    // Its messages come back to back, none longer than the one before: once it heard one, it
    // goes no longer than kLongestSilence without the next, however many began before it.
    bool judgedBySilence = false;
    // What its server wrote: of each message begun, whether it was announced small; and when
    // the reader last read bytes of a message's payload (pongs and headers are not).
    std::vector<bool> smallByMessage;
    Clock::time_point lastPayloadRead {};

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
        bound = GatheringPolicy::kMinBound;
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
        bound = std::max(bound, cap);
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

    // The promises, judged by the world: what the servers wrote and when, what the readers and
    // framers hold, what the page was handed; never the policy's counts or verdicts.
    void checkStep()
    {
        // I1: the bound is the largest cap of the page's sockets (1 MiB at least).
        const uint64_t ceiling = 4 * bound + bound / 8 + GatheringPolicy::kSmallMessageBytes;
        uint64_t counted = 0;
        uint64_t gatheredNow = 0;
        size_t gathering = 0;
        bool inLine = false;
        const bool holding = waitingBytes() > page->bound(WebSocketPage::Waiting);
        for (const auto& socket : sockets) {
            const WebSocketReader& reader = *socket->reader;
            counted += reader.gathered() + reader.aside();
            gatheredNow += reader.gathered();
            if (!reader.stopped() && !socket->closedByPage)
                ++gathering;
            if (reader.aside() > WebSocketReader::kReadChunk)
                fail("I1: a socket keeps more than a read aside");
            if (reader.gathered() + socket->handed > socket->read)
                fail("I1: socket " + std::to_string(socket->number) + " holds more than came");
            // However it ended, a socket keeps nothing: no bytes, no storage.
            if (reader.stopped() && reader.storage() + reader.gathered() + reader.aside() > 0)
                fail("I5: socket " + std::to_string(socket->number) + ", ended (" + socket->endedBecause + "), keeps "
                    + std::to_string(reader.gathered()) + " bytes in " + std::to_string(reader.storage()) + " of storage");
            if (socket->honest && socket->failed)
                fail("I2: honest socket " + std::to_string(socket->number) + " failed: " + socket->endedBecause);
            inLine = inLine || reader.inLine();
            refusedRoom = refusedRoom || reader.waitsForRoom();
            failedOne = failedOne || socket->failed;
        }
        if (gatheredNow > ceiling)
            fail("I1: the sockets hold " + std::to_string(gatheredNow) + " of unfinished messages past the ceiling " + std::to_string(ceiling));
        nearest = std::max(nearest, double(gatheredNow) / double(ceiling));
        // I4: a socket that holds room, has nothing unread and whose server sent none of its
        // message's bytes for the longest pause and its margin is failed once another of its kind
        // waits.
        size_t waitingOfKind[2] = {};
        for (const auto& socket : sockets)
            if (!socket->done && !socket->closedByPage && socket->reader->waitsForRoom())
                ++waitingOfKind[socket->atSmall()];
        for (const auto& holder : sockets) {
            if (holder->done || holder->closedByPage || holder->reader->gathered() == 0 || !holder->kernelEmpty()
                || now - holder->lastPayloadRead < GatheringPolicy::kLongestPause + GatheringPolicy::kLateMargin + kSlack)
                continue;
            if (waitingOfKind[holder->atSmall()] > (holder->reader->waitsForRoom() ? 1u : 0u))
                fail("I4: socket " + std::to_string(holder->number) + (holder->honest ? " (honest)" : "") + " holds "
                    + std::to_string(holder->reader->gathered()) + " and its server sent nothing for "
                    + std::to_string(std::chrono::duration_cast<Ms>(now - holder->lastPayloadRead).count())
                    + " ms while another of its kind waits for room" + (std::getenv("TOLVAN_DESCRIBE") ? describe() : ""));
        }
        // I3: the turns go on while anyone stands in line and the page does not hold.
        stalledSteps = inLine && !holding && reads == 0 ? stalledSteps + 1 : 0;
        reads = 0;
        if (stalledSteps >= 5)
            fail("I3: sockets stood in line five steps and none read");
        if (counted != page->held(WebSocketPage::Gathering))
            fail("I1: the page counts " + std::to_string(page->held(WebSocketPage::Gathering)) + " gathered, its sockets hold "
                + std::to_string(counted));
        // I5: the policy keeps an entry for each socket that gathers, and none else.
        if (page->gathering().known() != gathering)
            fail("I5: the policy knows " + std::to_string(page->gathering().known()) + " sockets, " + std::to_string(gathering) + " gather" + (std::getenv("TOLVAN_DESCRIBE") ? describe() : ""));
    }

    // What waits for the page to take it: the messages handed to it, each with its overhead.
    uint64_t waitingBytes() const
    {
        uint64_t bytes = 0;
        for (uint64_t size : queue)
            bytes += size + WebSocketPage::kMessageOverheadBytes;
        return bytes;
    }

    // What the world allows the page's timers and reads beyond a limit: a step's reads.
    static constexpr Clock::duration kSlack = std::chrono::milliseconds(250);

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
    // The largest cap of the page's sockets, 1 MiB at least.
    uint64_t bound = GatheringPolicy::kMinBound;
    // How far the schedule reached: a socket refused room, one failed, the nearest to the
    // ceiling the sockets came.
    bool refusedRoom = false;
    bool failedOne = false;
    double nearest = 0;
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
    : sim(sim), number(number), honest(honest), cap(cap), bytesPerMs(bytesPerMs), window(window)
{
    reader = std::make_unique<WebSocketReader>(sim.page, cap, *this, alive);
    reader->start();
    reader->startFraming(nullptr, 0);
    readyAt_ = lastWrite_ = lastHeard = lastPayloadRead = sim.now;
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
            // A text or binary frame begins a message: small if final within 256 KiB.
            const uint8_t first = uint8_t(action.bytes[0]);
            if ((first & 0x0F) == 0x1 || (first & 0x0F) == 0x2) {
                uint64_t length = uint8_t(action.bytes[1]) & 0x7F;
                if (length >= 126) {
                    const size_t size = length == 126 ? 2 : 8;
                    length = 0;
                    for (size_t i = 0; i < size; ++i)
                        length = (length << 8) | uint8_t(action.bytes[2 + i]);
                }
                smallByMessage.push_back((first & 0x80) && length <= GatheringPolicy::kSmallMessageBytes);
            }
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
    std::set<size_t> written;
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
            if (into[at] != 0)
                zeroed.written.insert(at);
        segment.bytes.erase(0, fromBytes);
        count += fromBytes;
        const size_t fromZeros = size_t(std::min<uint64_t>(segment.zeros, most - count));
        const auto from = zeroed.written.lower_bound(count);
        const auto to = zeroed.written.lower_bound(count + fromZeros);
        for (auto at = from; at != to; ++at)
            into[*at] = 0;
        zeroed.written.erase(from, to);
        segment.zeros -= fromZeros;
        count += fromZeros;
        if (fromZeros > 0)
            lastPayloadRead = sim.now;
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
        if (judgedBySilence && heard > 0 && !closedByPage && sim.now - lastHeard > kLongestSilence)
            sim.fail("I3: honest socket " + std::to_string(number) + ", its messages no longer than its last, heard none for "
                     + std::to_string(std::chrono::duration_cast<Ms>(sim.now - lastHeard).count()) + " ms"
                     + (std::getenv("TOLVAN_DESCRIBE") ? sim.describe() : ""));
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
            socket.actions_.push_back({ Action::Wait, {}, 0, Ms(500 + below(7400)) });
            frame.bytes.clear();
            frame.zeros = length - before;
        }
        socket.actions_.push_back(frame);
        at += length;
    } while (at < size);
}

enum class Hostility { Trickle, Silent, Fed, Holder, SmallUnfinished, SlowSmall, Dropped, Broken, PongPaced, kCount };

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
    case Hostility::PongPaced: { // a short message, so that the next counts as short; the next
        // begun in a frame that is not its last, then only pongs, 66,000 bytes every 7 s
        socket.actions_.push_back({ Action::Write, frameHeader(0x82, 1009), 1009 });
        const uint64_t length = cap / 16 + below(cap / 4);
        socket.actions_.push_back({ Action::Write, frameHeader(0x02, length), length });
        for (int i = 0; i < 40; ++i) {
            socket.actions_.push_back({ Action::Wait, {}, 0, Ms(7000) });
            socket.actions_.push_back({ Action::Write, pongs(66000), 0 });
        }
        break;
    }
    case Hostility::kCount:
        break;
    }
}

// One random schedule: a few sockets of honest and hostile servers, a page of
// its own pace, sockets opened later, closed by the page, a reload; then a
// while with no new hostility, after which every honest message must have come.
// How far the schedules reached.
struct Reach {
    uint64_t schedules = 0;
    uint64_t refusedRoom = 0;
    uint64_t failedOne = 0;
    uint64_t nearCeiling = 0;
};

std::string runSchedule(uint64_t seed, Reach& reach)
{
    Simulation sim(seed);
    std::mt19937_64& random = sim.random;
    const auto below = [&](uint64_t n) { return n ? uint64_t(random() % n) : 0; };
    uint64_t cap = below(8) == 0 ? 2 * MiB : MiB;
    sim.takesPerStep = below(3) == 0 ? 256 * KiB : 64 * MiB;
    // A busy machine reads a few chunks a frame: bytes wait in the kernels meanwhile, and many
    // small messages fill their bound.
    const bool busy = below(5) == 0;
    if (busy)
        sim.perRead = std::chrono::microseconds(300 + below(2700));
    else if (below(3) == 0)
        sim.perRead = std::chrono::microseconds(50 + below(650));
    // The edges, one a schedule for half of them: many large messages begun at once beside small
    // ones that hold their room a while (near the ceiling); holders that fall silent together;
    // honest servers at the pace's limit; turns kept by pongs, their class gamed, beside short
    // messages; and in a quarter, sockets of a larger cap that join later.
    enum class Edge { None, Crowd, SilentTogether, AtThePace, PongPaced, CrowdAfter } edge = below(2) == 0 ? Edge(1 + below(5)) : Edge::None;
    const bool capGrows = below(4) == 0;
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
            sendHostile(socket, random, Hostility(below(size_t(Hostility::kCount))), cap);
        }
    };
    switch (edge) {
    case Edge::None:
        break;
    case Edge::Crowd:
        for (size_t i = 0, n = 6 + below(9); i < n; ++i) {
            SimSocket& socket = sim.open(true, cap, 256.0 + double(below(2048)), 2 * MiB + below(4 * MiB));
            for (size_t m = 0, messages = 1 + below(3); m < messages; ++m)
                sendHonest(socket, random, cap - below(cap / 4), below(2) == 0, true);
        }
        for (size_t i = 0, n = 6 + below(10); i < n; ++i) {
            SimSocket& socket = sim.open(true, cap, 160.0 + double(below(200)), 4 * MiB);
            for (size_t m = 0, messages = 1 + below(4); m < messages; ++m)
                sendHonest(socket, random, 128 * KiB + below(128 * KiB), false, false);
        }
        break;
    case Edge::SilentTogether:
        for (size_t i = 0, n = 3 + below(10); i < n; ++i) {
            SimSocket& socket = sim.open(false, cap, 100000, 4 * MiB);
            const uint64_t first = cap / 8 + below(cap / 2);
            socket.actions_.push_back({Action::Write, frameHeader(0x02, cap), first});
            if (below(2) == 0) {
                socket.actions_.push_back({Action::Wait, {}, 0, Ms(1000 + below(1000))});
                socket.actions_.push_back({Action::Write, {}, std::min(cap - first, below(64 * KiB))});
            }
        }
        break;
    case Edge::AtThePace:
        // Fragments of 64 KiB with pauses of 7 to 7.9 s between them, and a server that sends
        // 64 KiB in 9.5 s without a pause (each ends well within the schedule).
        for (size_t i = 0, n = 1 + below(4); i < n; ++i) {
            SimSocket& socket = sim.open(true, cap, 100000, 4 * MiB);
            const uint64_t size = 3 * GatheringPolicy::kPaceBytes + below(3 * GatheringPolicy::kPaceBytes);
            socket.sent.push_back({size, false});
            for (uint64_t at = 0; at < size; at += GatheringPolicy::kPaceBytes) {
                const uint64_t length = std::min(GatheringPolicy::kPaceBytes, size - at);
                Action frame {Action::Write, frameHeader(uint8_t((at + length == size ? 0x80 : 0) | (at == 0 ? 0x2 : 0)), length), length};
                frame.begins = int64_t(socket.sent.size() - 1);
                socket.actions_.push_back(frame);
                if (at + length < size)
                    socket.actions_.push_back({Action::Wait, {}, 0, Ms(7000 + below(900))});
            }
        }
        {
            SimSocket& slow = sim.open(true, cap, double(GatheringPolicy::kPaceBytes) / 9500.0, 4 * MiB);
            sendHonest(slow, random, 3 * GatheringPolicy::kPaceBytes + below(2 * GatheringPolicy::kPaceBytes), false, false);
        }
        break;
    case Edge::CrowdAfter: {
        // Honest sockets heard once, then many large messages begun before their next: fresh
        // ones of no announced length that fall silent holding room, break or go, each of them
        // as long as a cap; the honest next is no longer than its last.
        sim.perRead = std::chrono::microseconds(5);
        sim.takesPerStep = 64 * MiB;
        for (size_t i = 0, n = 1 + below(2); i < n; ++i) {
            SimSocket& socket = sim.open(true, cap, 4096.0 + double(below(4096)), 4 * MiB);
            socket.judgedBySilence = true;
            const uint64_t size = cap / 8 + 1 + below(cap / 2);
            for (int m = 0; m < 8; ++m)
                sendHonest(socket, random, size, true, false);
        }
        for (size_t i = 0, n = 4 + below(12); i < n; ++i) {
            SimSocket& socket = sim.open(false, cap, 100000, 4 * MiB);
            socket.actions_.push_back({Action::Wait, {}, 0, Ms(1000 + below(1000))});
            const uint64_t given = cap - 1 - below(cap / 8);
            socket.actions_.push_back({Action::Write, frameHeader(0x02, given), given});
            const uint64_t way = below(3);
            if (way == 1)
                socket.actions_.push_back({Action::Write, below(2) ? frameHeader(0x88, 0) : frameHeader(0x83, 0), 0});
            else if (way == 2)
                socket.actions_.push_back({Action::Eof});
        }
        break;
    }
    case Edge::PongPaced:
        for (size_t i = 0, n = 1 + below(4); i < n; ++i)
            sendHostile(sim.open(false, cap, 100000, 4 * MiB), random, Hostility::PongPaced, cap);
        // Short messages, announced or not.
        for (size_t i = 0, n = 2 + below(4); i < n; ++i) {
            SimSocket& socket = sim.open(true, cap, 1024.0 + double(below(4096)), 4 * MiB);
            for (size_t m = 0, messages = 2 + below(4); m < messages; ++m)
                sendHonest(socket, random, GatheringPolicy::kSmallMessageBytes + 1 + below(cap / 8), below(2) == 0, false);
        }
        break;
    }
    const size_t first = busy ? 6 + below(10) : 2 + below(below(2) == 0 ? 5 : 12);
    for (size_t i = 0; i < first; ++i)
        openOne();
    const int steps = 40 + int(below(100));
    for (int step = 0; step < steps && sim.failure.empty(); ++step) {
        sim.step(Ms(16 + below(300)));
        const uint64_t event = below(100);
        if (event < 3) {
            // A socket of a larger cap joins: the page's bound grows while messages gather.
            if (capGrows && below(2) == 0)
                cap = std::min<uint64_t>(cap * 2, 8 * MiB);
            openOne();
        }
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
    ++reach.schedules;
    reach.refusedRoom += sim.refusedRoom;
    reach.failedOne += sim.failedOne;
    reach.nearCeiling += sim.nearest >= 0.9;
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

// `bytes` of a binary message in 64 KiB fragments, none final: what comes after decides how it ends.
void sendUnfinished(SimSocket& socket, uint64_t bytes)
{
    for (uint64_t at = 0; at < bytes; at += 64 * KiB)
        socket.actions_.push_back({Action::Write, frameHeader(at == 0 ? 0x02 : 0x00, 64 * KiB), 64 * KiB});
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
    const char* from = std::getenv("TOLVAN_FIRST_SEED");
    const uint64_t first = replay ? std::strtoull(replay, nullptr, 10) : from ? std::strtoull(from, nullptr, 10) : 1;
    const uint64_t last = replay ? first : first + (count ? std::strtoull(count, nullptr, 10) : kSchedules) - 1;
    Reach reach;
    for (uint64_t seed = first; seed <= last; ++seed) {
        const std::string failure = runSchedule(seed, reach);
        ASSERT_EQ(failure, "") << "replay with TOLVAN_SEED=" << seed;
    }
    std::printf("%llu schedules: %llu refused room, %llu failed a socket, %llu came within 10%% of the ceiling\n",
                (unsigned long long)reach.schedules, (unsigned long long)reach.refusedRoom, (unsigned long long)reach.failedOne,
                (unsigned long long)reach.nearCeiling);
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
    };
    std::vector<Row> rows = {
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
        // Begun a second after the honest sockets' first messages, they hold the turn and the
        // band of messages of unknown length; 2 s later each sends its last 60,000 bytes, refused
        // room, and falls silent: they wait holding room with nothing unread, and go together,
        // not one grace after another. (A socket's first message, of no announced length, cannot
        // be told from theirs: it waits among them.)
        {"twenty 60 MiB messages begun with 6.7 MiB each that go silent waiting for room, beside 8 MiB and 20 MiB in fragments", 64 * MiB,
         {hostile("silent holders", 20,
                  [](SimSocket& socket) {
                      gap(socket, Ms(1000));
                      socket.actions_.push_back({Action::Write, frameHeader(0x02, 60 * MiB), 6700 * KiB});
                      gap(socket, Ms(2000));
                      socket.actions_.push_back({Action::Write, {}, 60000});
                  },
                  100000),
          Group {"8 MiB in fragments", 2, true,
                 [](SimSocket& socket, std::mt19937_64&) {
                     for (int i = 0; i < 4; ++i)
                         sendMessage(socket, 8 * MiB, 64 * KiB);
                 }},
          Group {"20 MiB in fragments", 2, true,
                 [](SimSocket& socket, std::mt19937_64&) {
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
                      sendUnfinished(socket, 60 * MiB);
                      socket.actions_.push_back({Action::Write, frameHeader(0x88, 0), 0});
                  },
                  100000),
          honestGroup("8 MiB whole", 1, 20, 8 * MiB, 0), honestGroup("200 KB texts", 1, 40, 200000, 0, Ms(0), Ms(0), Ms(100))},
         Ms(40000), runnersRead},
        // The bench's cases of many large messages begun before an honest socket's next, and of
        // turns kept inside or outside the pace: the honest sockets are established (their first
        // messages were heard) when the others begin, so that the length of their next is known.
        {"forty 60 MiB messages begun 2 s in that break (a close frame, a reserved opcode), beside 8 MiB whole and 20 MiB in fragments", 64 * MiB,
         {hostile("broken", 40,
                  [](SimSocket& socket) {
                      gap(socket, Ms(2000));
                      sendUnfinished(socket, 60 * MiB);
                      socket.actions_.push_back({Action::Write, socket.number % 2 ? frameHeader(0x88, 0) : frameHeader(0x83, 1), socket.number % 2 ? 0u : 1u});
                  },
                  100000),
          honestGroup("8 MiB whole", 1, 12, 8 * MiB, 0), honestGroup("20 MiB in fragments", 1, 6, 20 * MiB, 64 * KiB)},
         Ms(30000), runnersRead},
        {"twenty 60 MiB messages begun 2 s in whose servers fall silent, beside 8 MiB whole and 20 MiB in fragments", 64 * MiB,
         {hostile("silent", 20,
                  [](SimSocket& socket) {
                      gap(socket, Ms(2000));
                      sendUnfinished(socket, 60 * MiB);
                  },
                  100000),
          honestGroup("8 MiB whole", 1, 12, 8 * MiB, 0), honestGroup("20 MiB in fragments", 1, 6, 20 * MiB, 64 * KiB)},
         Ms(40000), runnersRead},
    };
    // Messages counted short (their sockets' last was 1,009 bytes) given 4 or 60 MiB 2 s in and
    // then kept at the pace by pongs, or inside it by 64 KiB of data every 7 s, never ended.
    for (const bool data : {false, true})
        for (const uint64_t given : {4 * MiB, 60 * MiB})
            rows.push_back({data ? "messages counted short kept inside the pace by data beside 4 MiB whole messages and 1 MiB in fragments"
                                 : "messages counted short kept at the pace by pongs beside 4 MiB whole messages and 1 MiB in fragments",
                            64 * MiB,
                            {hostile(given == 4 * MiB ? "4 MiB given" : "60 MiB given", 3,
                                     [=](SimSocket& socket) {
                                         gap(socket, Ms(2000));
                                         socket.actions_.push_back({Action::Write, frameHeader(0x82, 1009), 1009});
                                         socket.actions_.push_back({Action::Write, frameHeader(0x02, 0), 0});
                                         for (uint64_t at = 0; at < given; at += 64 * KiB)
                                             socket.actions_.push_back({Action::Write, frameHeader(0x00, 64 * KiB), 64 * KiB});
                                         for (int i = 0; i < 8; ++i) {
                                             gap(socket, Ms(7000));
                                             if (data)
                                                 socket.actions_.push_back({Action::Write, frameHeader(0x00, 64 * KiB), 64 * KiB});
                                             else
                                                 socket.actions_.push_back({Action::Write, pongs(66000), 0});
                                         }
                                     },
                                     100000),
                             Group {"4 MiB whole", 1, true,
                                    [](SimSocket& socket, std::mt19937_64&) {
                                        for (int i = 0; i < 8; ++i)
                                            sendMessage(socket, 4 * MiB, 0);
                                    }},
                             Group {"1 MiB in fragments", 1, true,
                                    [](SimSocket& socket, std::mt19937_64&) {
                                        for (int i = 0; i < 8; ++i)
                                            sendMessage(socket, MiB, 64 * KiB);
                                    }}},
                            Ms(40000)});
    // Large senders inside the pace: messages paused 7.5-7.9 s in their middle, and one given
    // 32 MiB and then 64 KiB every 7 s, never ended.
    rows.push_back({"40 MiB messages paused 7.5-7.9 s and one fed 64 KiB every 7 s, beside 40 MiB whole and 20 MiB in fragments", 64 * MiB,
                    {honestGroup("paused 40 MiB", 2, 3, 40 * MiB, 0, Ms(7500), Ms(7900)),
                     hostile("fed", 1,
                             [](SimSocket& socket) {
                                 socket.actions_.push_back({Action::Write, frameHeader(0x02, 0), 0});
                                 for (uint64_t at = 0; at < 32 * MiB; at += 64 * KiB)
                                     socket.actions_.push_back({Action::Write, frameHeader(0x00, 64 * KiB), 64 * KiB});
                                 for (int i = 0; i < 8; ++i) {
                                     gap(socket, Ms(7000));
                                     socket.actions_.push_back({Action::Write, frameHeader(0x00, 64 * KiB), 64 * KiB});
                                 }
                             },
                             100000),
                     honestGroup("40 MiB whole", 1, 4, 40 * MiB, 0), honestGroup("20 MiB in fragments", 1, 6, 20 * MiB, 64 * KiB)},
                    Ms(40000)});
    // TOLVAN_ROW=TEXT runs the rows whose label has TEXT alone.
    const char* only = std::getenv("TOLVAN_ROW");
    for (const Row& row : rows) {
        if (only && !std::strstr(row.label, only))
            continue;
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
        // It holds so much that the turn cannot pass from it: the others' band has no room for it.
        trickler.actions_.push_back({Action::Write, frameHeader(0x02, 1000 * KiB), 990 * KiB});
        trickler.actions_.push_back({Action::Trickle, {}, 10, Ms(4000)});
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
        gap(whole, Ms(1000));
        sendMessage(whole, MiB - 1, 0);
        while (sim.now - sim.start < Ms(60000) && sim.failure.empty()) {
            sim.step(Ms(16));
        }
        if (!trickler.failed || trickler.endedAt - sim.start >= Ms(16500))
            sim.fail("the trickler was not failed inside its own ask, before the late timer: " + trickler.endedBecause + (std::getenv("TOLVAN_DESCRIBE") ? sim.describe() : ""));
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
