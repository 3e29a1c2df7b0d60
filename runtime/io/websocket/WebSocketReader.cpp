#include "runtime/io/websocket/WebSocketReader.h"

#include <utility>

namespace tolvan {
namespace {

// The connections made so far (main thread only).
uint64_t serials = 0;

// The one read buffer of all connections: reads are made and handled whole on the main thread.
uint8_t* sharedReadBuffer()
{
    static auto* buffer = new uint8_t[WebSocketReader::kReadChunk];
    return buffer;
}

} // namespace

WebSocketReader::WebSocketReader(const std::shared_ptr<WebSocketPage>& page, uint64_t maxMessageBytes, Peer& peer, std::weak_ptr<void> owner)
    : serial_(++serials), peer_(peer), owner_(std::move(owner)), framer_(maxMessageBytes), share_(page, WebSocketPage::Gathering),
      maxMessageBytes_(maxMessageBytes)
{
    // The page decides what this connection may keep; refused, the framer stops where the
    // room was needed and the rest of the read waits aside (see readFrames).
    framer_.setRoomCheck([this](uint64_t bytes, std::optional<uint64_t> messageBytes) {
        reportBytes(bytes);
        return share_.page().ask(serial_, bytes, messageBytes);
    });
}

// The peer may be going too: it is not called.
WebSocketReader::~WebSocketReader() { letGo(); }

void WebSocketReader::start()
{
    if (state_ != State::Idle)
        return;
    gathering_ = true;
    share_.page().join(serial_, maxMessageBytes_,
                       {[this, owner = owner_] {
                            const auto held = owner.lock();
                            if (!held)
                                return;
                            // Named within its own read (its ask made others fail, say): it
                            // reads again at once rather than wait for a name already given.
                            if (state_ == State::InLine)
                                namedInTurn_ = true;
                            else if (state_ == State::WaitingForRoom)
                                joinTurns();
                        },
                        [this, owner = owner_] {
                            if (const auto held = owner.lock(); held && state_ != State::Stopped)
                                peer_.mustGiveBackRoom();
                        },
                        [this, owner = owner_] {
                            const auto held = owner.lock();
                            return held && state_ != State::Stopped && peer_.hasBytes();
                        }});
    watch();
}

void WebSocketReader::drained()
{
    // The page may fail this very socket now (a holder found silent): then it stays stopped.
    share_.page().drained(serial_);
    if (state_ != State::Stopped)
        watch();
}

void WebSocketReader::watch()
{
    state_ = State::Watching;
    peer_.watchForBytes();
}

void WebSocketReader::readable()
{
    if (state_ != State::Watching)
        return;
    peer_.stopWatching();
    joinTurns();
}

void WebSocketReader::joinTurns()
{
    state_ = State::InLine;
    share_.page().readTurns().join(serial_, [this, owner = owner_] {
        const auto held = owner.lock();
        return held ? turn() : FrameTurns::Took {FrameTurns::Turn::Done, 0};
    });
}

// One turn of the page's reading: one chunk at most, so that the page's sockets take their
// turns at that grain, each counted by the bytes it read. What the page had no room for goes
// first.
FrameTurns::Took WebSocketReader::turn()
{
    using Turn = FrameTurns::Turn;
    if (state_ != State::InLine)
        return {Turn::Done, 0};
    if (!aside_.empty())
        return readAside();
    uint8_t* buffer = sharedReadBuffer();
    const Peer::Read read = peer_.readSome(buffer, kReadChunk);
    switch (read.kind) {
    case Peer::Read::Nothing:
        drained();
        return {Turn::Done, 0};
    case Peer::Read::End:
        peer_.ended();
        return {Turn::Done, 0};
    case Peer::Read::Broken:
        peer_.broke(read.error);
        return {Turn::Done, 0};
    case Peer::Read::Bytes:
        break;
    }
    const bool reading = feed(buffer, read.count);
    return afterRead(reading, read.count);
}

// Reads again what the page had no room for; while it still has none the socket waits to be
// named again.
FrameTurns::Took WebSocketReader::readAside()
{
    std::vector<uint8_t> bytes = std::move(aside_);
    aside_ = {};
    const size_t count = bytes.size();
    const bool reading = feed(bytes.data(), count, &bytes);
    return afterRead(reading, count - std::min(count, aside_.size()));
}

FrameTurns::Took WebSocketReader::afterRead(bool reading, uint64_t count)
{
    using Turn = FrameTurns::Turn;
    if (state_ != State::Stopped)
        reportBytes();
    counted();
    peer_.readHandled();
    const uint64_t work = std::max<uint64_t>(count, 1);
    const bool named = std::exchange(namedInTurn_, false);
    if (!reading || state_ == State::Stopped)
        return {Turn::Done, work};
    // Refused room, it reads nothing more (and waits for no bytes) until the page names it.
    if (!aside_.empty()) {
        if (named)
            return {Turn::More, work};
        state_ = State::WaitingForRoom;
        return {Turn::Done, work};
    }
    if (peer_.hasBytes())
        return {Turn::More, work};
    drained();
    return {Turn::Done, work};
}

void WebSocketReader::reportBytes(uint64_t more)
{
    // Bytes asked for and refused are told once, not again when they are read from aside.
    const uint64_t seen = framer_.messageBytesRead() + more;
    if (seen <= reported_)
        return;
    const uint64_t bytes = seen - reported_;
    reported_ = seen;
    if (gathering_)
        share_.page().arrived(serial_, bytes);
}

void WebSocketReader::counted() { share_.set(framer_.gatheredBytes(), aside_.capacity()); }

bool WebSocketReader::feed(const uint8_t* bytes, size_t count, std::vector<uint8_t>* kept)
{
    if (framing_)
        return readFrames(bytes, count, kept);
    peer_.answer(bytes, count);
    return state_ != State::Stopped;
}

bool WebSocketReader::startFraming(const uint8_t* early, size_t count)
{
    framing_ = true;
    return count == 0 || readFrames(early, count, nullptr);
}

bool WebSocketReader::readFrames(const uint8_t* bytes, size_t count, std::vector<uint8_t>* kept)
{
    size_t taken = 0;
    if (framer_.read(bytes, count, [this](WebSocketFramer::Incoming incoming) { receive(std::move(incoming)); }, &taken)) {
        if (framer_.waitsForRoom() && state_ != State::Stopped) {
            if (kept && taken == 0)
                aside_ = std::move(*kept);
            else
                aside_.assign(bytes + taken, bytes + count);
        }
        return true;
    }
    peer_.faulted(framer_.faultCode(), framer_.faultText());
    return false;
}

void WebSocketReader::receive(WebSocketFramer::Incoming incoming)
{
    // The message's room is the page's again before anyone hears of it.
    if ((incoming.kind == WebSocketFramer::Text || incoming.kind == WebSocketFramer::Binary) && gathering_) {
        reportBytes();
        share_.page().messageEnded(serial_, incoming.payload.size());
    }
    peer_.received(std::move(incoming));
}

void WebSocketReader::discardMessages()
{
    if (state_ == State::Stopped)
        return;
    framer_.discardMessages();
    if (gathering_) {
        gathering_ = false;
        share_.page().leave(serial_);
    }
    counted();
    // What waited for room needs none now.
    if (state_ == State::WaitingForRoom)
        joinTurns();
}

void WebSocketReader::stop()
{
    if (state_ == State::Watching)
        peer_.stopWatching();
    letGo();
}

void WebSocketReader::letGo()
{
    if (state_ == State::Stopped)
        return;
    state_ = State::Stopped;
    framer_.stop();
    // Its storage too (`= {}` keeps it).
    std::vector<uint8_t>().swap(aside_);
    counted();
    if (gathering_) {
        gathering_ = false;
        share_.page().leave(serial_);
    }
    share_.page().readTurns().forget(serial_);
}

} // namespace tolvan
