#include "runtime/io/websocket/WebSocketClient.h"

#include "base/Base64.h"
#include "platform/ProxyChoice.h"
#include "platform/SecureRandom.h"
#include "runtime/io/websocket/WebSocketFramer.h"
#include "runtime/io/websocket/WebSocketPageShare.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <gio/gio.h>
#include <string_view>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

namespace tolvan {
namespace {

using Framer = WebSocketFramer;

// RFC 6455, 1.3: the server proves it read the key by hashing it with this.
constexpr const char* kAcceptSuffix = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// What one turn of reading takes at most: the turns of a page's sockets alternate at this
// grain.
constexpr size_t kReadChunk = 64 * 1024;
// A frame's header beside its payload, at most.
constexpr size_t kMaxFrameHeader = 14;
constexpr size_t kMaxHandshakeAnswer = 64 * 1024;
// How long this end waits for the server's part of the closing handshake, or for its own last
// frames to go out, before it drops the connection.
constexpr guint kCloseWaitSeconds = 5;

using Checksum = std::unique_ptr<GChecksum, decltype(&g_checksum_free)>;
using Headers = std::unique_ptr<SoupMessageHeaders, decltype(&soup_message_headers_unref)>;
using Text = std::unique_ptr<char, decltype(&g_free)>;

std::string acceptKeyFor(const std::string& key)
{
    const std::string text = key + kAcceptSuffix;
    Checksum checksum {g_checksum_new(G_CHECKSUM_SHA1), &g_checksum_free};
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()), gssize(text.size()));
    guint8 digest[20];
    gsize size = sizeof digest;
    g_checksum_get_digest(checksum.get(), digest, &size);
    return base64EncodeString(digest, size);
}

// Whether `line` is an HTTP status line ("HTTP/" 1*DIGIT "." 1*DIGIT SP 3DIGIT [SP reason]),
// or, while the line has not all come (`whole` false), could still become one.
bool fitsStatusLine(std::string_view line, bool whole)
{
    if (whole && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    constexpr std::string_view kName = "HTTP/";
    const size_t named = std::min(line.size(), kName.size());
    if (line.substr(0, named) != kName.substr(0, named))
        return false;
    if (named < kName.size())
        return !whole;
    size_t at = named;
    const auto digits = [&] {
        const size_t start = at;
        while (at < line.size() && g_ascii_isdigit(line[at]))
            ++at;
        return at - start;
    };
    // The version's two numbers, each followed by its separator.
    for (const char separator : {'.', ' '}) {
        if (digits() == 0 || at == line.size())
            return at == line.size() && !whole;
        if (line[at++] != separator)
            return false;
    }
    const size_t code = digits();
    if (at == line.size())
        return whole ? code == 3 : code <= 3;
    return code == 3 && line[at] == ' ';
}

// An origin as RFC 6454 serialises it: scheme "://" host [":" port] for an http or https page,
// "null" for any other (a local file has no origin another host could trust).
std::string serialisedOrigin(const std::string& pageUrl)
{
    GUri* uri = g_uri_parse(pageUrl.c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!uri)
        return "null";
    std::unique_ptr<GUri, decltype(&g_uri_unref)> owned {uri, &g_uri_unref};
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool http = scheme && g_ascii_strcasecmp(scheme, "http") == 0;
    const bool https = scheme && g_ascii_strcasecmp(scheme, "https") == 0;
    if ((!http && !https) || !host || !*host)
        return "null";
    Text lowerHost {g_ascii_strdown(host, -1), &g_free};
    std::string origin = std::string(https ? "https" : "http") + "://";
    origin += std::strchr(lowerHost.get(), ':') ? "[" + std::string(lowerHost.get()) + "]" : std::string(lowerHost.get());
    const int port = g_uri_get_port(uri);
    if (port > 0 && port != (https ? 443 : 80))
        origin += ":" + std::to_string(port);
    return origin;
}

// GIO's name for the protocol of a proxy that libcurl's rules chose: socks5h (names resolved
// by the proxy) is GIO's socks5, which always sends the name.
std::string gioProxyUri(const std::string& proxy)
{
    constexpr std::string_view kSocks5h = "socks5h://";
    if (g_ascii_strncasecmp(proxy.c_str(), kSocks5h.data(), kSocks5h.size()) == 0)
        return "socks5://" + proxy.substr(kSocks5h.size());
    return proxy;
}

// Past the blank line that ends the answer's header block, or npos while it has not all come.
size_t headerBlockEnd(const std::string& answer)
{
    for (size_t at = answer.find('\n'); at != std::string::npos; at = answer.find('\n', at + 1)) {
        if (at + 1 < answer.size() && answer[at + 1] == '\n')
            return at + 2;
        if (at + 2 < answer.size() && answer[at + 1] == '\r' && answer[at + 2] == '\n')
            return at + 3;
    }
    return std::string::npos;
}

// The one read buffer of all connections: reads are made and handled whole on the main thread.
// The connections made so far (main thread only).
uint64_t serials = 0;

uint8_t* sharedReadBuffer()
{
    static auto* buffer = new uint8_t[kReadChunk];
    return buffer;
}

} // namespace

struct WebSocketClient::State : std::enable_shared_from_this<WebSocketClient::State> {
    // What an asynchronous operation holds until its callback ran: the buffers it reads into
    // and writes from live here.
    using Hold = std::shared_ptr<State>;

    State(const std::shared_ptr<WebSocketPage>& page, uint64_t maxMessageBytes)
        : framer(maxMessageBytes), waiting(page, WebSocketPage::Waiting), gathering(page, WebSocketPage::Gathering),
          sending(page, WebSocketPage::Sending)
    {
    }

    // Names the connection in its page's reading turns.
    const uint64_t serial = ++serials;
    std::string url;
    WebSocketClientHandlers handlers;
    Framer framer;
    GSocketClient* connector = nullptr;
    GIOStream* stream = nullptr;
    // Stops the connecting and the reading; writes have their own, so that a last close frame
    // still goes out.
    GCancellable* readCancellable = nullptr;
    GCancellable* writeCancellable = nullptr;
    std::string acceptKey;
    std::string origin;
    std::chrono::milliseconds handshakeTimeout = kDefaultHandshakeTimeout;
    guint handshakeTimer = 0;
    std::string answer;
    // Set while the connection waits for bytes to read.
    GSource* readSource = nullptr;
    // In the page's reading turns (or waiting there while a bound holds the page back).
    bool readTurnAsked = false;
    // The messages handed to the page and not yet taken, each with its overhead; the message
    // being gathered; what waits to be written. Each is counted in its pool of the page.
    WebSocketPageShare waiting;
    WebSocketPageShare gathering;
    WebSocketPageShare sending;
    bool statusLineSeen = false;
    // Frames to write, whole (or, for pongs, several whole frames); the first may be partly
    // written.
    std::deque<std::vector<uint8_t>> outbox;
    size_t frontWritten = 0;
    // RFC 6455, 5.5.2 and 5.5.3: every ping is answered while pongs can be written. The pongs
    // of one read wait here, one after another, and go out together once it is read, ahead
    // of the frames not yet begun. While the connection takes nothing more (a server that
    // pings and never reads), a ping's payload replaces that of the last pong here, so that
    // such a server holds one pong here, not one per ping.
    std::vector<uint8_t> pongs;
    size_t lastPongAt = 0;
    // Set while the writes wait for room in the connection.
    GSource* writeSource = nullptr;
    guint closeTimer = 0;
    bool started = false;
    bool handshakeDone = false;
    bool closeSent = false;
    // No more reading; the stream closes once the outbox is written.
    bool stopped = false;
    bool streamClosed = false;
    // The last report went out (or the client went away): nothing more is reported.
    bool ended = false;

    ~State()
    {
        stopReading();
        stopWriting();
        g_clear_object(&stream);
        g_clear_object(&connector);
        g_clear_object(&readCancellable);
        g_clear_object(&writeCancellable);
    }

    gpointer hold() { return new Hold(shared_from_this()); }
    static Hold take(gpointer data)
    {
        std::unique_ptr<Hold> held(static_cast<Hold*>(data));
        return *held;
    }

    // Reports from the main loop, never from inside a call of the client.
    void reportLater(std::function<void(State&)> report)
    {
        struct Pending {
            std::weak_ptr<State> state;
            std::function<void(State&)> report;
        };
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            if (auto state = pending->state.lock())
                pending->report(*state);
            return G_SOURCE_REMOVE;
        }, new Pending {weak_from_this(), std::move(report)}, [](gpointer data) { delete static_cast<Pending*>(data); });
    }

    void reportFailed(const std::string& message, int code)
    {
        if (ended)
            return;
        ended = true;
        if (handlers.failed)
            handlers.failed(message, code);
    }

    void reportClosed(int code, const std::string& reason, bool clean)
    {
        if (ended)
            return;
        ended = true;
        if (handlers.closed)
            handlers.closed(code, reason, clean);
    }

    // The client goes away: no later report, and an open connection is told so. What waited
    // for the page and what was being gathered are no longer the page's.
    void detach()
    {
        ended = true;
        waiting.set(0);
        if (handshakeDone && !stopped && !closeSent)
            sendClose(Framer::kGoingAway, {});
        shutDown();
    }

    void connect(GUri* uri, bool tls)
    {
        const std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
        const int port = g_uri_get_port(uri);
        std::string path = g_uri_get_path(uri);
        if (path.empty())
            path = "/";
        if (const char* query = g_uri_get_query(uri))
            path += std::string("?") + query;
        std::string authority = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        if (port > 0 && port != (tls ? 443 : 80))
            authority += ":" + std::to_string(port);
        // RFC 6455, 4.1 and 10.3: the nonce, like every masking key, comes from a generator
        // no page can predict or steer.
        guint8 nonce[16];
        secureRandomBytes(nonce, sizeof nonce);
        const std::string key = base64EncodeString(nonce, sizeof nonce);
        acceptKey = acceptKeyFor(key);
        // RFC 6455, 4.1. No extension and no subprotocol is offered.
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + authority
            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key + "\r\n";
        if (!origin.empty())
            request += "Origin: " + origin + "\r\n";
        request += "Sec-WebSocket-Version: 13\r\n\r\n";
        enqueue(std::vector<uint8_t>(request.begin(), request.end()));

        connector = g_socket_client_new();
        // A wss peer must show a certificate the system trusts (GIO checks it all by default).
        g_socket_client_set_tls(connector, tls);
        // The way out is the one an http: or https: request to the same host takes.
        const std::string proxy = proxyForHost(tls ? "https" : "http", host);
        if (proxy.empty()) {
            g_socket_client_set_enable_proxy(connector, FALSE);
        } else {
            GProxyResolver* resolver = g_simple_proxy_resolver_new(gioProxyUri(proxy).c_str(), nullptr);
            g_socket_client_set_proxy_resolver(connector, resolver);
            g_object_unref(resolver);
        }
        startHandshakeTimer();
        readCancellable = g_cancellable_new();
        writeCancellable = g_cancellable_new();
        Text uriText {g_uri_to_string(uri), &g_free};
        g_socket_client_connect_to_uri_async(connector, uriText.get(), tls ? 443 : 80, readCancellable, &State::onConnected, hold());
    }

    static void onConnected(GObject* source, GAsyncResult* result, gpointer data)
    {
        Hold state = take(data);
        GError* error = nullptr;
        GSocketConnection* connection = g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, &error);
        if (!connection) {
            state->connectionBroke(error);
            g_error_free(error);
            return;
        }
        state->stream = G_IO_STREAM(connection);
        // Small frames (input, pongs) go out at once rather than wait for the peer's ACK.
        g_socket_set_option(g_socket_connection_get_socket(connection), IPPROTO_TCP, TCP_NODELAY, TRUE, nullptr);
        if (state->stopped) {
            state->closeStream();
            return;
        }
        // Reads wait for the kernel's bytes without holding a buffer (see readMore).
        GInputStream* input = g_io_stream_get_input_stream(state->stream);
        if (!G_IS_POLLABLE_INPUT_STREAM(input) || !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(input))) {
            state->reportFailed("The WebSocket connection cannot be read without blocking", Framer::kAbnormalClosure);
            state->shutDown();
            return;
        }
        state->writeNext();
        state->readMore();
    }

    // The connection, the proxy's tunnel, TLS and the server's answer all come within the limit.
    void startHandshakeTimer()
    {
        handshakeTimer = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::clamp<int64_t>(handshakeTimeout.count(), 1, G_MAXUINT)),
                                            [](gpointer data) -> gboolean {
            const Hold& state = *static_cast<Hold*>(data);
            state->handshakeTimer = 0;
            if (!state->handshakeDone && !state->stopped) {
                state->reportFailed("The WebSocket handshake did not complete within "
                                        + std::to_string(state->handshakeTimeout.count()) + " ms",
                                    Framer::kAbnormalClosure);
                state->shutDown();
            }
            return G_SOURCE_REMOVE;
        }, hold(), [](gpointer data) { delete static_cast<Hold*>(data); });
    }

    void stopHandshakeTimer()
    {
        // The timer's hold may be the last one.
        Hold keep = shared_from_this();
        if (handshakeTimer) {
            g_source_remove(handshakeTimer);
            handshakeTimer = 0;
        }
    }

    void connectionBroke(const GError* error)
    {
        // Whoever cancelled has reported the end already.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return;
        reportFailed(error->message ? error->message : "WebSocket connection failed", Framer::kAbnormalClosure);
        shutDown();
    }

    // Waits for the kernel's bytes; when they come, the connection joins the page's reading
    // turns (see readTurn).
    void readMore()
    {
        if (stopped || !stream || readSource || readTurnAsked)
            return;
        GInputStream* input = g_io_stream_get_input_stream(stream);
        readSource = attach(g_pollable_input_stream_create_source(G_POLLABLE_INPUT_STREAM(input), nullptr), &State::onReadable);
    }

    void stopReading() { detachSource(readSource); }

    // The source calls `callback` with a hold on this state, until it is detached.
    GSource* attach(GSource* source, gboolean (*callback)(GObject*, gpointer))
    {
        g_source_set_callback(source, G_SOURCE_FUNC(callback), hold(), [](gpointer data) { delete static_cast<Hold*>(data); });
        g_source_attach(source, g_main_context_default());
        return source;
    }

    static void detachSource(GSource*& source)
    {
        if (!source)
            return;
        g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }

    static gboolean onReadable(GObject*, gpointer data)
    {
        const Hold state = *static_cast<Hold*>(data);
        state->stopReading();
        state->readTurnAsked = true;
        state->gathering.page().readTurns().join(state->serial, [weak = std::weak_ptr<State>(state)] {
            const Hold held = weak.lock();
            return held ? held->readTurn() : FrameTurns::Took {FrameTurns::Turn::Done, 0};
        });
        return G_SOURCE_REMOVE;
    }

    // One turn of the page's reading: one chunk at most, so that the page's sockets take
    // their turns at that grain, each counted by the bytes it read.
    FrameTurns::Took readTurn()
    {
        using Turn = FrameTurns::Turn;
        if (stopped) {
            readTurnAsked = false;
            return {Turn::Done, 0};
        }
        if (!gathering.page().mayRead(gathering))
            return {Turn::Wait, 0};
        readTurnAsked = false;
        uint8_t* buffer = sharedReadBuffer();
        GError* error = nullptr;
        GPollableInputStream* input = G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(stream));
        const gssize count = g_pollable_input_stream_read_nonblocking(input, buffer, kReadChunk, readCancellable, &error);
        if (count < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
            g_error_free(error);
            readMore();
            return {Turn::Done, 0};
        }
        if (count < 0) {
            connectionBroke(error);
            g_error_free(error);
            return {Turn::Done, 0};
        }
        if (count == 0) {
            // The peer went away without a closing handshake.
            if (handshakeDone)
                reportClosed(Framer::kAbnormalClosure, {}, false);
            else
                reportFailed("The server closed the connection before it answered the WebSocket handshake", Framer::kAbnormalClosure);
            shutDown();
            return {Turn::Done, 0};
        }
        const bool reading = handshakeDone ? readFrames(buffer, size_t(count)) : readAnswer(buffer, size_t(count));
        gathering.set(framer.gatheredBytes());
        if (!pongs.empty())
            writeNext();
        if (!reading || stopped)
            return {Turn::Done, uint64_t(count)};
        // A chunk that came whole may have more behind it; a shorter one emptied the kernel's.
        if (size_t(count) == kReadChunk) {
            readTurnAsked = true;
            return {Turn::More, uint64_t(count)};
        }
        readMore();
        return {Turn::Done, uint64_t(count)};
    }

    bool readAnswer(const uint8_t* bytes, size_t count)
    {
        answer.append(reinterpret_cast<const char*>(bytes), count);
        // An answer that is not HTTP is refused as soon as its first line shows it, not when
        // the peer gives up.
        if (!statusLineSeen) {
            const size_t lineEnd = answer.find('\n');
            const std::string_view line = std::string_view(answer).substr(0, lineEnd);
            if (!fitsStatusLine(line, lineEnd != std::string::npos)) {
                reportFailed("The server's WebSocket handshake answer is not HTTP", Framer::kAbnormalClosure);
                shutDown();
                return false;
            }
            statusLineSeen = lineEnd != std::string::npos;
        }
        const size_t end = headerBlockEnd(answer);
        if (end == std::string::npos && answer.size() <= kMaxHandshakeAnswer)
            return true;
        const std::string refusal = end == std::string::npos ? "The server's WebSocket handshake answer is too long"
                                                              : checkAnswer(answer.substr(0, end));
        if (!refusal.empty()) {
            reportFailed(refusal, Framer::kAbnormalClosure);
            shutDown();
            return false;
        }
        handshakeDone = true;
        stopHandshakeTimer();
        // Frames may have come in the same read as the answer.
        const std::string early = answer.substr(end);
        answer = {};
        if (!ended && handlers.opened)
            handlers.opened();
        return early.empty() || readFrames(reinterpret_cast<const uint8_t*>(early.data()), early.size());
    }

    // RFC 6455, 4.1: what a client must see before the connection counts as open. Answers
    // why not, or nothing.
    std::string checkAnswer(const std::string& head) const
    {
        Headers headers {soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE), &soup_message_headers_unref};
        guint status = 0;
        char* reasonPhrase = nullptr;
        // The parser takes the block without its blank line.
        const size_t blank = head.size() >= 2 && head[head.size() - 2] == '\r' ? 2 : 1;
        const bool parsed = soup_headers_parse_response(head.data(), int(head.size() - blank), headers.get(), nullptr, &status,
                                                        &reasonPhrase);
        Text reason {reasonPhrase, &g_free};
        if (!parsed)
            return "The server's WebSocket handshake answer is not HTTP";
        if (status != 101)
            return "The server refused the WebSocket handshake: " + std::to_string(status) + " " + (reason ? reason.get() : "");
        const char* accept = soup_message_headers_get_one(headers.get(), "Sec-WebSocket-Accept");
        if (!soup_message_headers_header_contains(headers.get(), "Upgrade", "websocket")
            || !soup_message_headers_header_contains(headers.get(), "Connection", "upgrade") || !accept
            || acceptKey != accept)
            return "The server's WebSocket handshake answer is not valid";
        if (soup_message_headers_get_one(headers.get(), "Sec-WebSocket-Extensions")
            || soup_message_headers_get_one(headers.get(), "Sec-WebSocket-Protocol"))
            return "The server chose a WebSocket extension or subprotocol that was not offered";
        return {};
    }

    bool readFrames(const uint8_t* bytes, size_t length)
    {
        if (framer.read(bytes, length, [this](Framer::Incoming incoming) { receive(std::move(incoming)); }))
            return true;
        // RFC 6455, 7.1.7: this end fails the connection with the fault's code and reads no more.
        const int code = framer.faultCode();
        if (!closeSent)
            sendClose(code, {});
        // Scripts hear that the cap ended the connection; other faults read as a broken one.
        reportFailed(framer.faultText(), code == Framer::kMessageTooBig ? code : Framer::kAbnormalClosure);
        shutDown();
        return false;
    }

    void receive(Framer::Incoming incoming)
    {
        switch (incoming.kind) {
        case Framer::Text:
            if (!ended && handlers.text) {
                waiting.add(incoming.payload.size() + WebSocketPage::kMessageOverheadBytes);
                handlers.text(std::move(incoming.payload));
            }
            break;
        case Framer::Binary:
            if (!ended && handlers.binary) {
                waiting.add(incoming.payload.size() + WebSocketPage::kMessageOverheadBytes);
                handlers.binary(std::move(incoming.payload));
            }
            break;
        case Framer::Ping:
            if (!closeSent)
                answerPing(incoming.payload);
            break;
        case Framer::Close:
            // RFC 6455, 5.5.1: the answer echoes the server's code.
            if (!closeSent)
                sendClose(incoming.code, {});
            reportClosed(incoming.code, incoming.reason, true);
            shutDown();
            break;
        default:
            break;
        }
    }

    void sendClose(int code, const std::string& reason)
    {
        closeSent = true;
        queueFrame(Framer::Close, Framer::closePayload(code, reason));
    }

    void queueFrame(Framer::Opcode opcode, const std::vector<uint8_t>& payload) { queueFrame(opcode, payload.data(), payload.size()); }

    void queueFrame(Framer::Opcode opcode, const void* payload, size_t length)
    {
        // RFC 6455, 5.3: a fresh key for each frame, which a page cannot predict.
        enqueue(Framer::clientFrame(opcode, payload, length, secureRandomUint32()));
        writeNext();
    }

    void enqueue(std::vector<uint8_t> frame)
    {
        sending.add(frame.size());
        outbox.push_back(std::move(frame));
    }

    // Its pong is written once the read that brought the ping is done (see readTurn).
    void answerPing(const std::vector<uint8_t>& payload)
    {
        if (writeSource && !pongs.empty()) {
            sending.remove(pongs.size() - lastPongAt);
            pongs.resize(lastPongAt);
        }
        lastPongAt = pongs.size();
        Framer::appendClientFrame(pongs, Framer::Pong, payload.data(), payload.size(), secureRandomUint32());
        sending.add(pongs.size() - lastPongAt);
    }

    bool unwritten() const { return !pongs.empty() || !outbox.empty(); }

    // Drops what waits to be written: the stream closes, so a frame cut short does no harm.
    void dropUnwritten()
    {
        pongs.clear();
        lastPongAt = 0;
        outbox.clear();
        frontWritten = 0;
        sending.set(0);
    }

    bool sendMessage(Framer::Opcode opcode, const void* data, size_t length)
    {
        if (!handshakeDone || closeSent || stopped)
            return false;
        if (!sending.fits(uint64_t(length) + kMaxFrameHeader)) {
            failSending();
            return false;
        }
        queueFrame(opcode, data, length);
        return true;
    }

    // A send would take what waits to be written past the page's bound: the connection fails
    // at once, without waiting for a server that does not read.
    void failSending()
    {
        reportLater([](State& later) {
            later.reportFailed("The WebSocket's send buffer is full", Framer::kAbnormalClosure);
        });
        readNoMore();
        closeStream();
    }

    // Writes what the connection takes now, frame after frame, and waits for room when it takes
    // no more; the waiting pongs go first at a frame's border.
    void writeNext()
    {
        if (!stream || writeSource)
            return;
        if (streamClosed) {
            dropUnwritten();
            return;
        }
        GOutputStream* plain = g_io_stream_get_output_stream(stream);
        if (!G_IS_POLLABLE_OUTPUT_STREAM(plain) || !g_pollable_output_stream_can_poll(G_POLLABLE_OUTPUT_STREAM(plain))) {
            dropUnwritten();
            reportFailed("The WebSocket connection cannot be written without blocking", Framer::kAbnormalClosure);
            shutDown();
            return;
        }
        GPollableOutputStream* output = G_POLLABLE_OUTPUT_STREAM(plain);
        while (unwritten()) {
            // The pongs stay where a later ping may change them until they are begun.
            const bool pongsNext = frontWritten == 0 && !pongs.empty();
            std::vector<uint8_t>& frame = pongsNext ? pongs : outbox.front();
            GError* error = nullptr;
            const gssize count = g_pollable_output_stream_write_nonblocking(output, frame.data() + frontWritten, frame.size() - frontWritten,
                                                                           writeCancellable, &error);
            if (count < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
                g_error_free(error);
                waitForRoom(output);
                return;
            }
            if (count < 0) {
                dropUnwritten();
                connectionBroke(error);
                g_error_free(error);
                closeStream();
                return;
            }
            sending.remove(uint64_t(count));
            frontWritten += size_t(count);
            const bool whole = frontWritten == frame.size();
            if (whole)
                frontWritten = 0;
            if (pongsNext) {
                if (!whole)
                    outbox.push_front(std::move(pongs));
                pongs = {};
                lastPongAt = 0;
            } else if (whole) {
                outbox.pop_front();
            }
        }
        if (stopped)
            closeStream();
    }

    void waitForRoom(GPollableOutputStream* output)
    {
        writeSource = attach(g_pollable_output_stream_create_source(output, nullptr), &State::onWritable);
    }

    void stopWriting() { detachSource(writeSource); }

    static gboolean onWritable(GObject*, gpointer data)
    {
        const Hold state = *static_cast<Hold*>(data);
        state->stopWriting();
        state->writeNext();
        return G_SOURCE_REMOVE;
    }

    // The connection reads nothing more: what was being gathered is let go.
    void readNoMore()
    {
        stopped = true;
        stopReading();
        if (readCancellable)
            g_cancellable_cancel(readCancellable);
        framer.stop();
        gathering.set(0);
    }

    // Reads no more; the stream closes once what waits to be written went out, or after a
    // while if it cannot go out.
    void shutDown()
    {
        if (stopped)
            return;
        readNoMore();
        stopHandshakeTimer();
        if (stream && unwritten())
            waitForClose();
        else
            closeStream();
    }

    void waitForClose()
    {
        if (closeTimer)
            return;
        closeTimer = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kCloseWaitSeconds, [](gpointer data) -> gboolean {
            const Hold& state = *static_cast<Hold*>(data);
            state->closeTimer = 0;
            state->reportClosed(Framer::kAbnormalClosure, {}, false);
            state->readNoMore();
            state->closeStream();
            return G_SOURCE_REMOVE;
        }, hold(), [](gpointer data) { delete static_cast<Hold*>(data); });
    }

    // A stream that is still being made is closed when it comes (see onConnected).
    void closeStream()
    {
        Hold keep = shared_from_this();
        if (closeTimer) {
            g_source_remove(closeTimer);
            closeTimer = 0;
        }
        stopWriting();
        if (!stream || streamClosed)
            return;
        streamClosed = true;
        dropUnwritten();
        g_io_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            take(data);
            g_io_stream_close_finish(G_IO_STREAM(source), result, nullptr);
        }, hold());
    }
};

WebSocketClient::WebSocketClient(std::string url, WebSocketClientHandlers handlers, const std::shared_ptr<WebSocketPage>& page,
                                 uint64_t maxMessageBytes)
    : state_(std::make_shared<State>(page, maxMessageBytes > 0 ? maxMessageBytes : 1))
{
    state_->url = std::move(url);
    state_->handlers = std::move(handlers);
}

WebSocketClient::~WebSocketClient() { state_->detach(); }

void WebSocketClient::setOriginOfPage(const std::string& pageUrl) { state_->origin = serialisedOrigin(pageUrl); }

void WebSocketClient::setHandshakeTimeout(std::chrono::milliseconds timeout)
{
    state_->handshakeTimeout = timeout.count() > 0 ? timeout : kDefaultHandshakeTimeout;
}

void WebSocketClient::open()
{
    State& state = *state_;
    if (state.started)
        return;
    state.started = true;
    // Characters a URL may not hold are escaped as UTF-8; escapes already there stay.
    Text escaped {g_uri_escape_string(state.url.c_str(), "!#$&'()*+,/:;=?@[]~%", FALSE), &g_free};
    GError* error = nullptr;
    GUri* uri = g_uri_parse(escaped.get(), GUriFlags(SOUP_HTTP_URI_FLAGS), &error);
    const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
    const bool socketScheme = scheme && (g_ascii_strcasecmp(scheme, "ws") == 0 || g_ascii_strcasecmp(scheme, "wss") == 0);
    if (!uri || !socketScheme || !g_uri_get_host(uri) || !*g_uri_get_host(uri)) {
        std::string message = error ? error->message : "The URL must be ws or wss with a host: " + state.url;
        g_clear_error(&error);
        if (uri)
            g_uri_unref(uri);
        state.stopped = true;
        state.reportLater([message](State& later) { later.reportFailed(message, Framer::kAbnormalClosure); });
        return;
    }
    state.connect(uri, g_ascii_strcasecmp(scheme, "wss") == 0);
    g_uri_unref(uri);
}

bool WebSocketClient::sendText(const std::string& text) { return state_->sendMessage(Framer::Text, text.data(), text.size()); }

bool WebSocketClient::sendBinary(const void* data, size_t length) { return state_->sendMessage(Framer::Binary, data, length); }

void WebSocketClient::messageTaken(size_t payloadBytes)
{
    state_->waiting.remove(uint64_t(payloadBytes) + WebSocketPage::kMessageOverheadBytes);
}

void WebSocketClient::close(int code, const std::string& reason)
{
    State& state = *state_;
    if (!state.started || state.stopped || state.closeSent)
        return;
    if (!state.handshakeDone) {
        // Still connecting: the attempt ends and reports its close.
        state.shutDown();
        state.reportLater([](State& later) { later.reportClosed(Framer::kAbnormalClosure, {}, false); });
        return;
    }
    state.sendClose(code > 0 ? code : Framer::kNoStatus, reason);
    // The server has a while to answer with its close frame.
    state.waitForClose();
}

} // namespace tolvan
