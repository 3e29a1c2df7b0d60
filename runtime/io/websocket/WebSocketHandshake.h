#pragma once
// The opening handshake of one WebSocket client connection (RFC 6455, 4.1): where a socket
// URL leads, the way out a connection to it takes, the request that opens it and the check of
// the server's answer. One object per connection, which keeps the key it sent until the answer
// has come. Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

typedef struct _GSocketClient GSocketClient;

namespace tolvan {

class WebSocketHandshake {
public:
    // What a socket URL leads to.
    struct Target {
        // In ASCII, without brackets for an IPv6 address.
        std::string host;
        // -1 when the URL names none.
        int port = -1;
        // The path and query the request asks for.
        std::string resource;
        bool tls = false;
        // The URL as GIO connects to it.
        std::string uri;
    };
    enum class Answer { Incomplete, Refused, Accepted };

    // The answer's header block may not be longer than this.
    static constexpr size_t kMaxAnswerBytes = 64 * 1024;

    // The target of a ws: or wss: URL, or none with the reason in `refusal`.
    static std::optional<Target> targetOf(const std::string& url, std::string& refusal);
    // The origin of the page at `pageUrl` as RFC 6454 serialises it.
    static std::string originOfPage(const std::string& pageUrl);
    // Sets the connector's way out to the target's host: the proxy an http: or https:
    // request to the same host takes, or none.
    static void chooseProxy(GSocketClient* connector, const Target& target);

    // The request that opens a connection to `target`, with a fresh key; an empty `origin`
    // sends none.
    std::string request(const Target& target, const std::string& origin);
    // Takes the answer's bytes as they come. Refused: refusal() says why. Accepted: what came
    // past the answer's header block (frames) waits in takeRest().
    Answer read(const uint8_t* bytes, size_t count);
    const std::string& refusal() const { return refusal_; }
    std::string takeRest();

private:
    // The host (an IPv6 address in brackets) and the port unless it is the scheme's own.
    static std::string authority(const Target& target);
    Answer refuse(std::string why);
    std::string checkAnswer(const std::string& head) const;

    std::string acceptKey_;
    std::string answer_;
    bool statusLineSeen_ = false;
    std::string refusal_;
};

} // namespace tolvan
