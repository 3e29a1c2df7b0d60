#pragma once
// One RFC 6455 client connection, used only on the main thread: GIO carries it (TCP, TLS for
// wss, and the proxy an http: or https: request to the host would take) on the main thread's
// GLib main context, and WebSocketFramer reads and writes its frames, so that a message is
// capped as its fragments arrive. It reports through the handlers below, from the main loop
// and never inside a call of this class. Destroying the client drops its later reports and
// closes the connection.
// A connection reads in its page's turns (WebSocketPage): when the kernel has bytes for it, it
// reads a chunk at a time, in turn with the page's other sockets, into one buffer shared by
// all, and the page's bounds hold what it keeps for the page. A flood cannot hold the main
// loop: the turns take a slice of each frame at most.

#include "base/GrowingBytes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class WebSocketPage;

struct WebSocketClientHandlers {
    std::function<void()> opened;
    // A text message's UTF-8, checked as it came.
    std::function<void(GrowingBytes)> text;
    std::function<void(GrowingBytes)> binary;
    // The connection could not be made, broke, or the server broke the protocol; the client
    // ends with it. `code` is the close code scripts hear: 1009 when a message passed the
    // cap (this end closed with it), 1006 otherwise.
    std::function<void(std::string message, int code)> failed;
    // The closing handshake ended (or the peer went away without one: 1006, not clean).
    std::function<void(int code, std::string reason, bool clean)> closed;
};

class WebSocketClient {
public:
    // Large enough for what games send (asset bundles, level data).
    static constexpr uint64_t kDefaultMaxMessageBytes = uint64_t(64) << 20;
    // The limit of the service requests' own connect and answer time.
    static constexpr std::chrono::milliseconds kDefaultHandshakeTimeout {60000};

    // `maxMessageBytes` caps one incoming message, counted over its fragments: the frame
    // header that would pass it ends the connection (close 1009) before its payload is read
    // or allocated. The messages handed to `text` and `binary` wait for the page until it
    // takes them (messageTaken), counted with what the connection gathers and queues to send
    // against the bounds of `page`.
    WebSocketClient(std::string url, WebSocketClientHandlers handlers, const std::shared_ptr<WebSocketPage>& page,
                    uint64_t maxMessageBytes = kDefaultMaxMessageBytes);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Before open(). The handshake sends the origin of the page at `pageUrl` as browsers
    // do (RFC 6455, 4.1); without a call it sends none, as a client that is no browser.
    void setOriginOfPage(const std::string& pageUrl);
    // Before open(). A handshake (connection, proxy, TLS and answer) that has not completed
    // within `timeout` fails (close 1006); zero or less keeps the default.
    void setHandshakeTimeout(std::chrono::milliseconds timeout);
    void open();
    // False while there is no open connection. A message that would take what the page has
    // waiting to be written past its bound is refused and fails the connection (reported
    // later).
    bool sendText(const std::string& text);
    bool sendBinary(const void* bytes, size_t length);
    // The page took a message of `payloadBytes` that a handler was given.
    void messageTaken(size_t payloadBytes);
    // Starts the closing handshake; while connecting, gives the attempt up.
    void close(int code, const std::string& reason);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace tolvan
