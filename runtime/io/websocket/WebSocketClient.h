#pragma once
// One RFC 6455 client connection over libsoup, used only on the main thread: libsoup runs it
// on the main thread's GLib main context and reports through the handlers below, from the
// main loop and never inside a call of this class. Destroying the client drops its later
// reports and closes the connection.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _SoupSession SoupSession;

namespace tolvan {

struct WebSocketClientHandlers {
    std::function<void()> opened;
    std::function<void(std::string)> text;
    std::function<void(std::vector<uint8_t>)> binary;
    // The connection could not be made or broke; the client ends with it.
    std::function<void(std::string)> failed;
    // The closing handshake ended (or the peer went away without one: 1006, not clean).
    std::function<void(int code, std::string reason, bool clean)> closed;
};

class WebSocketClient {
public:
    static constexpr int kAbnormalClosure = 1006;
    // libsoup's own cap is 128 KiB, below what games send (asset bundles, level data).
    static constexpr uint64_t kDefaultMaxMessageBytes = uint64_t(64) << 20;

    // `maxMessageBytes` caps one incoming message; a larger one (or a frame header that
    // announces one) ends the connection before its payload is read or allocated.
    WebSocketClient(SoupSession* session, std::string url, WebSocketClientHandlers handlers,
                    uint64_t maxMessageBytes = kDefaultMaxMessageBytes);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    void open();
    // False while there is no open connection.
    bool sendText(const std::string& text);
    bool sendBinary(const void* bytes, size_t length);
    // Starts the closing handshake; while connecting, gives the attempt up.
    void close(int code, const std::string& reason);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace tolvan
