#pragma once
// The reading side of one connection. It reads in its page's turns (WebSocketPage): when its
// peer has bytes, it reads a chunk at a time, in turn with the page's other sockets, into one
// buffer that all connections share, and hands them to its framer. It reports to the page
// what its server sent, what its message keeps past a read and when a message ends; where the
// page has no room for what a message keeps, the read stops there, the rest of the chunk
// waits aside (one read at most), and nothing more is read until the page names the socket
// to ask again, so that TCP slows its server. What it gathers and keeps aside is counted in
// the page's gathering pool. It knows nothing of GIO: it reads and reports through its Peer,
// so that a simulation can drive it. Main thread only.

#include "runtime/io/websocket/WebSocketFramer.h"
#include "runtime/io/websocket/WebSocketPageShare.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class WebSocketReader {
public:
    class Peer {
    public:
        struct Read {
            enum Kind { Bytes, Nothing, End, Broken } kind = Nothing;
            size_t count = 0;
            std::string error;
        };
        // Reads what is there, `most` bytes at most, without waiting.
        virtual Read readSome(uint8_t* into, size_t most) = 0;
        // Calls readable() once bytes wait (or the end, or an error); stops with stopWatching().
        virtual void watchForBytes() = 0;
        virtual void stopWatching() = 0;
        // Whether bytes wait unread.
        virtual bool hasBytes() = 0;
        // Before framing starts: the bytes of the handshake's answer.
        virtual void answer(const uint8_t* bytes, size_t count) = 0;
        // A message or a control frame came whole.
        virtual void received(WebSocketFramer::Incoming incoming) = 0;
        // The server broke the protocol or passed the cap; the reader reads no more.
        virtual void faulted(int code, const std::string& text) = 0;
        // The page needs the room this socket's unfinished message holds: it is to fail.
        virtual void mustGiveBackRoom() = 0;
        // The server went away, or the connection broke.
        virtual void ended() = 0;
        virtual void broke(const std::string& error) = 0;
        // A read was handled (pongs may wait to go out).
        virtual void readHandled() = 0;

    protected:
        ~Peer() = default;
    };

    // What one read takes at most: the page's sockets take turns at this grain.
    static constexpr size_t kReadChunk = GatheringPolicy::kReadBytes;

    // `owner` holds the peer and this reader: a turn keeps it while it runs.
    WebSocketReader(const std::shared_ptr<WebSocketPage>& page, uint64_t maxMessageBytes, Peer& peer, std::weak_ptr<void> owner);
    ~WebSocketReader();
    WebSocketReader(const WebSocketReader&) = delete;
    WebSocketReader& operator=(const WebSocketReader&) = delete;

    // Names the socket in its page's turns and gathering.
    uint64_t serial() const { return serial_; }
    // Joins the page's gathering and waits for bytes.
    void start();
    // The peer's bytes wait: the reader joins the page's turns.
    void readable();
    // The handshake's answer was accepted: frames follow, the first of them in `early`, which
    // came with the answer. False when they broke the protocol (the peer heard why).
    bool startFraming(const uint8_t* early, size_t count);
    // The page closed the socket and hears no more messages: nothing more is kept, and what
    // was is given back at once; frames are still read, for the server's close.
    void discardMessages();
    // Reads no more: what it gathered and keeps aside is let go.
    void stop();

    bool stopped() const { return state_ == State::Stopped; }
    bool waitsForRoom() const { return state_ == State::WaitingForRoom; }
    // It stands in the page's turns to read.
    bool inLine() const { return state_ == State::InLine; }
    uint64_t gathered() const { return framer_.gatheredBytes(); }
    uint64_t aside() const { return aside_.size(); }
    // The storage it keeps for its message and what waits aside.
    uint64_t storage() const { return framer_.storageBytes() + aside_.capacity(); }

private:
    enum class State { Idle, Watching, InLine, WaitingForRoom, Stopped };
    FrameTurns::Took turn();
    FrameTurns::Took readAside();
    FrameTurns::Took afterRead(bool reading, uint64_t count);
    void joinTurns();
    void watch();
    // It read all its server sent: it tells the page, and waits for more.
    void drained();
    // `kept`, when the bytes are the ones kept aside, keeps what is still not read without a
    // copy when nothing was.
    bool feed(const uint8_t* bytes, size_t count, std::vector<uint8_t>* kept = nullptr);
    bool readFrames(const uint8_t* bytes, size_t count, std::vector<uint8_t>* kept);
    void receive(WebSocketFramer::Incoming incoming);
    void counted();
    // Tells the page of the message bytes its server sent since it last did, with `more`
    // about to be kept: its pace counts them, never control frames nor headers.
    void reportBytes(uint64_t more = 0);
    void letGo();

    const uint64_t serial_;
    Peer& peer_;
    std::weak_ptr<void> owner_;
    WebSocketFramer framer_;
    WebSocketPageShare share_;
    uint64_t maxMessageBytes_;
    State state_ = State::Idle;
    bool framing_ = false;
    bool gathering_ = false;
    bool namedInTurn_ = false;
    // The framer's message bytes told to the page so far.
    uint64_t reported_ = 0;
    // Bytes read before the page had room for the message they belong to.
    std::vector<uint8_t> aside_;
};

} // namespace tolvan
