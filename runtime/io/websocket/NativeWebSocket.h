#pragma once
// The native side of a script WebSocket: its state (0 connecting, 1 open, 2 closing,
// 3 closed), its client connection and the events it hands to the script object ("onopen",
// "$onmsg", "$onerror", "$onclose"). Client reports are addressed by id and generation, so a
// report for a socket that is gone, or for an earlier socket whose id was given again, is
// dropped; they wait in the socket's own queue, and frames deliver the queues in the page's
// turns (base/FrameTurns), one event a turn, for a slice of each frame: a socket whose queue
// was empty is served ahead of those that flood. Main thread only.

#include "base/FrameTurns.h"
#include "base/GrowingBytes.h"
#include "runtime/core/NativeObject.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tolvan {

class WebSocketClient;
class WebSocketClientSystem;
class WebSocketPageShare;

class NativeWebSocket : public NativeObject {
public:
    enum State : int32_t { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };
    // A close frame's payload is at most 125 bytes, two of them the code.
    static constexpr size_t kMaxCloseReasonBytes = 123;
    // Sockets of the page from open to their end; one opened past it fails with an error
    // and a close (1006), as in browsers.
    static constexpr int kMaxConnectedSockets = 200;

    explicit NativeWebSocket(const std::string& url);
    ~NativeWebSocket() override;

    static NativeWebSocket* create(const std::string& url) { return new NativeWebSocket(url); }
    void ensureJsObject(JSContextRef context) override;
    // The scheme's colon and the run of '/' and '\' after it become "://".
    static std::string normaliseUrl(const std::string& url);
    // Why no socket can be opened to `url` (normalised first): a URL that is not ws or wss, or
    // whose host could not stand in a request; empty when it can be tried.
    static std::string urlRefusal(const std::string& url);
    // Every socket loses its connection, its later reports and its hold (the runtime stops).
    static void disconnectAll();
    // Sockets alive, for tests.
    static int liveCount();
    // The turns in which a page's sockets deliver their events (WebSocketClientSystem).
    static std::shared_ptr<FrameTurns> newDelivery();

    // Connects once; the socket then holds itself until its close event was delivered.
    void open();
    // Text for a string, a binary message for an ArrayBuffer or a typed array; other values
    // are ignored. While connecting, messages wait and go out at open; they count with what
    // the page's sockets queue to send, and one that would pass its bound fails the socket.
    void send(JSContextRef context, JSValueRef data);
    // A reason longer than kMaxCloseReasonBytes is refused: nothing changes.
    void close(int code, const std::string& reason);
    int32_t readyState() const { return state_; }
    const std::string& url() const { return url_; }

private:
    struct Opened {};
    struct TextMessage {
        // UTF-8: the page's string is made as it is delivered.
        GrowingBytes text;
    };
    struct BinaryMessage {
        GrowingBytes bytes;
    };
    struct Failed {
        std::string message;
        int code;
    };
    struct ClosedEvent {
        int code;
        std::string reason;
        bool clean;
    };
    using Event = std::variant<Opened, TextMessage, BinaryMessage, Failed, ClosedEvent>;
    using Outgoing = std::variant<std::string, std::vector<uint8_t>>;

    // Queues the event for the page; frames deliver the queues in turn (deliverNext).
    static void post(uint32_t id, uint64_t generation, Event event);
    static FrameTurns::Took deliverNext(uint32_t id, uint64_t generation);
    void takeDelivery(WebSocketClientSystem& system);
    void dispatch(Event& event);
    void finish();
    void waitForOpen(Outgoing message);
    void failSending();
    void sendNow(const Outgoing& message);

    std::string url_;
    int32_t state_ = Connecting;
    uint32_t id_ = 0;
    uint64_t generation_ = 0;
    bool holding_ = false;
    // Counted against kMaxConnectedSockets.
    bool connected_ = false;
    std::unique_ptr<WebSocketClient> client_;
    // Its page's delivery turns, from the first event it may post; the socket is forgotten
    // there when it ends.
    std::shared_ptr<FrameTurns> delivery_;
    // Sent while connecting, and their count in the page's sending pool.
    std::vector<Outgoing> waiting_;
    std::unique_ptr<WebSocketPageShare> waitingShare_;
    // Reported and not yet delivered to the script.
    std::deque<Event> events_;
};

} // namespace tolvan
