#pragma once
// The writing side of one connection: the frames this end sends, whole, one after another,
// written as the connection takes them, and the pongs that answer the server's pings. What
// waits to be written is counted in the page's sending pool. RFC 6455, 5.5.2 and 5.5.3: every
// ping is answered while pongs can be written. The pongs of one read wait together and go out
// once it is handled, ahead of the frames not yet begun; while the connection takes nothing
// more (a server that pings and never reads), a ping's payload replaces that of the pong
// still waiting, so that such a server holds one pong here, not one per ping. Main thread
// only.

#include "runtime/io/websocket/WebSocketFramer.h"
#include "runtime/io/websocket/WebSocketPageShare.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class WebSocketStream;

class WebSocketWriter {
public:
    // `owner` holds the stream and this writer: a wait for room keeps it. `broke` hears a
    // write that failed; `drained` that nothing waits any more.
    WebSocketWriter(const std::shared_ptr<WebSocketPage>& page, WebSocketStream& stream, std::weak_ptr<void> owner,
                    std::function<void(const std::string&)> broke, std::function<void()> drained);

    // Whether a message of `length` payload bytes fits what the page may queue.
    bool fits(size_t length) const;
    // Bytes as they are (the opening request).
    void enqueue(std::vector<uint8_t> bytes);
    // One frame of this end, masked with a fresh key.
    void send(WebSocketFramer::Opcode opcode, const void* payload, size_t length);
    // The pong goes out once the read that brought the ping is handled (flush).
    void answerPing(const GrowingBytes& payload);
    // Writes what the connection takes now.
    void flush();
    bool unwritten() const { return !pongs_.empty() || !outbox_.empty(); }
    // Drops what waits to be written: the stream closes, so a frame cut short does no harm.
    void drop();

private:
    WebSocketStream& stream_;
    std::weak_ptr<void> owner_;
    std::function<void(const std::string&)> broke_;
    std::function<void()> drained_;
    WebSocketPageShare share_;
    // Frames to write, whole; the first may be partly written.
    std::deque<std::vector<uint8_t>> outbox_;
    size_t frontWritten_ = 0;
    std::vector<uint8_t> pongs_;
    size_t lastPongAt_ = 0;
};

} // namespace tolvan
