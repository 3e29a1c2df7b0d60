#include "runtime/io/websocket/WebSocketClient.h"

#include "base/FrameTasks.h"
#include "platform/SecureRandom.h"
#include "runtime/io/websocket/WebSocketFramer.h"
#include "runtime/io/websocket/WebSocketHandshake.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <gio/gio.h>
#include <optional>
#include <netinet/in.h>
#include <netinet/tcp.h>

namespace tolvan {
namespace {

using Framer = WebSocketFramer;
using Clock = std::chrono::steady_clock;

constexpr size_t kReadChunk = 64 * 1024;
// What all connections together may spend reading in one frame before the loop draws again.
constexpr auto kReadSlice = std::chrono::microseconds(3000);
// A slice is renewed by the next frame, or after a frame's time when none asked for one.
constexpr auto kFramePeriod = std::chrono::microseconds(16667);
// A cap below this would stop reading between every two small messages.
constexpr uint64_t kMinWaitingBytes = uint64_t(1) << 20;
// How long this end waits for the server's part of the closing handshake, or for its own last
// frames to go out, before it drops the connection.
constexpr guint kCloseWaitSeconds = 5;

// The one read buffer of all connections: reads are made and handled whole on the main thread.
uint8_t* sharedReadBuffer()
{
    static auto* buffer = new uint8_t[kReadChunk];
    return buffer;
}

// The main thread's reading time in the current frame, and the connections that spent it and
// wait for the next frame.
struct ReadSlice {
    Clock::time_point start = Clock::now();
    Clock::duration spent {};
    bool nextFrameAsked = false;
    std::vector<std::weak_ptr<WebSocketClient::State>> waiting;

    static ReadSlice& current()
    {
        static auto* slice = new ReadSlice;
        return *slice;
    }
    void renew(Clock::time_point now)
    {
        start = now;
        spent = {};
    }
    bool spentAt(Clock::time_point now)
    {
        if (now - start >= kFramePeriod)
            renew(now);
        return spent >= kReadSlice;
    }
};

} // namespace

struct WebSocketClient::State : std::enable_shared_from_this<WebSocketClient::State> {
    // What an asynchronous operation holds until its callback ran: the buffers it reads into
    // and writes from live here.
    using Hold = std::shared_ptr<State>;

    explicit State(uint64_t maxMessageBytes) : framer(maxMessageBytes), waitingBound(std::max(maxMessageBytes, kMinWaitingBytes)) {}

    std::string url;
    WebSocketClientHandlers handlers;
    Framer framer;
    GSocketClient* connector = nullptr;
    GIOStream* stream = nullptr;
    // Stops the connecting and the reading; writes have their own, so that a last close frame
    // still goes out.
    GCancellable* readCancellable = nullptr;
    GCancellable* writeCancellable = nullptr;
    WebSocketHandshake handshake;
    std::string origin;
    std::chrono::milliseconds handshakeTimeout = kDefaultHandshakeTimeout;
    guint handshakeTimer = 0;
    // Set while the connection waits for bytes to read.
    GSource* readSource = nullptr;
    // The messages handed to the page and not yet taken, each with its overhead.
    uint64_t waitingBytes = 0;
    uint64_t waitingBound;
    // Reading spent the frame's slice and goes on at the next frame.
    bool waitingForFrame = false;
    std::deque<std::vector<uint8_t>> outbox;
    uint64_t outboxBytes = 0;
    // RFC 6455, 5.5.3: only the latest ping needs its pong; its payload waits here until the
    // pong can be written.
    std::vector<uint8_t> pongPayload;
    bool pongWaiting = false;
    guint closeTimer = 0;
    bool started = false;
    bool handshakeDone = false;
    bool closeSent = false;
    // No more reading; the stream closes once the outbox is written.
    bool stopped = false;
    bool writing = false;
    bool streamClosed = false;
    // The last report went out (or the client went away): nothing more is reported.
    bool ended = false;

    ~State()
    {
        stopReading();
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

    // The client goes away: no later report, and an open connection is told so.
    void detach()
    {
        ended = true;
        if (handshakeDone && !stopped && !closeSent)
            sendClose(Framer::kGoingAway, {});
        shutDown();
    }

    void connect(const WebSocketHandshake::Target& target)
    {
        const std::string request = handshake.request(target, origin);
        enqueue(std::vector<uint8_t>(request.begin(), request.end()));

        connector = g_socket_client_new();
        // A wss peer must show a certificate the system trusts (GIO checks it all by default).
        g_socket_client_set_tls(connector, target.tls);
        WebSocketHandshake::chooseProxy(connector, target);
        startHandshakeTimer();
        readCancellable = g_cancellable_new();
        writeCancellable = g_cancellable_new();
        g_socket_client_connect_to_uri_async(connector, target.uri.c_str(), target.tls ? 443 : 80, readCancellable,
                                             &State::onConnected, hold());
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

    // Waits for bytes unless the page has enough waiting or this frame's slice is spent.
    void readMore()
    {
        if (stopped || !stream || readSource || waitingForFrame || waitingBytes > waitingBound)
            return;
        GInputStream* input = g_io_stream_get_input_stream(stream);
        readSource = g_pollable_input_stream_create_source(G_POLLABLE_INPUT_STREAM(input), nullptr);
        g_source_set_callback(readSource, G_SOURCE_FUNC(&State::onReadable), hold(),
                              [](gpointer data) { delete static_cast<Hold*>(data); });
        g_source_attach(readSource, g_main_context_default());
    }

    void stopReading()
    {
        if (!readSource)
            return;
        g_source_destroy(readSource);
        g_source_unref(readSource);
        readSource = nullptr;
    }

    static gboolean onReadable(GObject*, gpointer data)
    {
        const Hold state = *static_cast<Hold*>(data);
        state->readAvailable();
        // readAvailable removed the source whenever reading should not go on.
        return state->readSource ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }

    // Reads what the kernel has, chunk by chunk, until it has no more, the page has enough
    // waiting or the frame's slice is spent.
    void readAvailable()
    {
        ReadSlice& slice = ReadSlice::current();
        const Clock::time_point start = Clock::now();
        GPollableInputStream* input = G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(stream));
        for (;;) {
            if (stopped || waitingBytes > waitingBound) {
                stopReading();
                break;
            }
            if (slice.spentAt(start) || slice.spent + (Clock::now() - start) >= kReadSlice) {
                waitForNextFrame();
                break;
            }
            uint8_t* buffer = sharedReadBuffer();
            GError* error = nullptr;
            const gssize count = g_pollable_input_stream_read_nonblocking(input, buffer, kReadChunk, readCancellable, &error);
            if (count < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
                g_error_free(error);
                break;
            }
            if (count < 0) {
                stopReading();
                connectionBroke(error);
                g_error_free(error);
                break;
            }
            if (count == 0) {
                stopReading();
                // The peer went away without a closing handshake.
                if (handshakeDone)
                    reportClosed(Framer::kAbnormalClosure, {}, false);
                else
                    reportFailed("The server closed the connection before it answered the WebSocket handshake",
                                 Framer::kAbnormalClosure);
                shutDown();
                break;
            }
            const bool reading = handshakeDone ? readFrames(buffer, size_t(count)) : readAnswer(buffer, size_t(count));
            if (!reading) {
                stopReading();
                break;
            }
        }
        slice.spent += Clock::now() - start;
    }

    // The frame's slice is spent: every connection that reads waits for the next frame, which
    // renews the slice.
    void waitForNextFrame()
    {
        stopReading();
        waitingForFrame = true;
        ReadSlice& slice = ReadSlice::current();
        slice.waiting.push_back(weak_from_this());
        if (slice.nextFrameAsked)
            return;
        slice.nextFrameAsked = true;
        // The task may be dropped unrun (the queue closes when the runtime stops): its guard
        // lets the next connection that spends a slice ask again.
        struct Guard {
            bool ran = false;
            ~Guard()
            {
                if (!ran)
                    ReadSlice::current().nextFrameAsked = false;
            }
        };
        auto guard = std::make_shared<Guard>();
        postFrameTask([guard] {
            guard->ran = true;
            ReadSlice& next = ReadSlice::current();
            next.nextFrameAsked = false;
            next.renew(Clock::now());
            const auto waiting = std::move(next.waiting);
            next.waiting.clear();
            for (const auto& weak : waiting) {
                if (auto state = weak.lock()) {
                    state->waitingForFrame = false;
                    state->readMore();
                }
            }
        });
    }

    bool readAnswer(const uint8_t* bytes, size_t count)
    {
        switch (handshake.read(bytes, count)) {
        case WebSocketHandshake::Answer::Incomplete:
            return true;
        case WebSocketHandshake::Answer::Refused:
            reportFailed(handshake.refusal(), Framer::kAbnormalClosure);
            shutDown();
            return false;
        case WebSocketHandshake::Answer::Accepted:
            break;
        }
        handshakeDone = true;
        stopHandshakeTimer();
        // Frames may have come in the same read as the answer.
        const std::string early = handshake.takeRest();
        if (!ended && handlers.opened)
            handlers.opened();
        return early.empty() || readFrames(reinterpret_cast<const uint8_t*>(early.data()), early.size());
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
                waitingBytes += incoming.payload.size() + kMessageOverheadBytes;
                handlers.text(std::string(incoming.payload.begin(), incoming.payload.end()));
            }
            break;
        case Framer::Binary:
            if (!ended && handlers.binary) {
                waitingBytes += incoming.payload.size() + kMessageOverheadBytes;
                handlers.binary(std::move(incoming.payload));
            }
            break;
        case Framer::Ping:
            // An unsent pong gives way to this one: a server that pings and never reads
            // holds one pong here, not one per ping.
            if (!closeSent) {
                pongPayload.assign(incoming.payload.begin(), incoming.payload.end());
                pongWaiting = true;
                if (!writing)
                    writeNext();
            }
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
        if (!writing)
            writeNext();
    }

    void enqueue(std::vector<uint8_t> frame)
    {
        outboxBytes += frame.size();
        outbox.push_back(std::move(frame));
    }

    // Drops what waits to be written; the frame being written stays until its write ends.
    void dropUnwritten()
    {
        pongWaiting = false;
        while (outbox.size() > (writing ? 1 : 0)) {
            outboxBytes -= outbox.back().size();
            outbox.pop_back();
        }
    }

    // A send would take what waits to be written past its cap: the connection fails at once,
    // without waiting for a server that does not read.
    void failSending()
    {
        reportLater([](State& later) {
            later.reportFailed("The WebSocket's send buffer is full", Framer::kAbnormalClosure);
        });
        stopped = true;
        stopReading();
        g_cancellable_cancel(readCancellable);
        dropUnwritten();
        if (writing)
            g_cancellable_cancel(writeCancellable);
        else
            closeStream();
    }

    void writeNext()
    {
        if (pongWaiting && !streamClosed) {
            pongWaiting = false;
            std::vector<uint8_t> pong = Framer::clientFrame(Framer::Pong, pongPayload.data(), pongPayload.size(), secureRandomUint32());
            outboxBytes += pong.size();
            outbox.push_front(std::move(pong));
        }
        if (streamClosed || outbox.empty()) {
            writing = false;
            dropUnwritten();
            if (stopped)
                closeStream();
            return;
        }
        writing = true;
        g_output_stream_write_all_async(g_io_stream_get_output_stream(stream), outbox.front().data(), outbox.front().size(),
                                        G_PRIORITY_DEFAULT, writeCancellable, &State::onWritten, hold());
    }

    static void onWritten(GObject* source, GAsyncResult* result, gpointer data)
    {
        Hold state = take(data);
        GError* error = nullptr;
        const bool written = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
        state->outboxBytes -= state->outbox.front().size();
        state->outbox.pop_front();
        if (!written) {
            state->writing = false;
            state->dropUnwritten();
            state->connectionBroke(error);
            g_error_free(error);
            state->closeStream();
            return;
        }
        state->writeNext();
    }

    // Reads no more; the stream closes once what waits to be written went out, or after a
    // while if it cannot go out.
    void shutDown()
    {
        if (stopped)
            return;
        stopped = true;
        stopReading();
        stopHandshakeTimer();
        if (readCancellable)
            g_cancellable_cancel(readCancellable);
        if (writing)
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
            state->stopped = true;
            state->stopReading();
            g_cancellable_cancel(state->readCancellable);
            g_cancellable_cancel(state->writeCancellable);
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
        if (!stream || streamClosed)
            return;
        streamClosed = true;
        g_io_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            take(data);
            g_io_stream_close_finish(G_IO_STREAM(source), result, nullptr);
        }, hold());
    }
};

WebSocketClient::WebSocketClient(std::string url, WebSocketClientHandlers handlers, uint64_t maxMessageBytes)
    : state_(std::make_shared<State>(maxMessageBytes > 0 ? maxMessageBytes : 1))
{
    state_->url = std::move(url);
    state_->handlers = std::move(handlers);
}

WebSocketClient::~WebSocketClient() { state_->detach(); }

void WebSocketClient::setOriginOfPage(const std::string& pageUrl) { state_->origin = WebSocketHandshake::originOfPage(pageUrl); }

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
    std::string refusal;
    const std::optional<WebSocketHandshake::Target> target = WebSocketHandshake::targetOf(state.url, refusal);
    if (!target) {
        state.stopped = true;
        state.reportLater([refusal](State& later) { later.reportFailed(refusal, Framer::kAbnormalClosure); });
        return;
    }
    state.connect(*target);
}

bool WebSocketClient::sendText(const std::string& text)
{
    State& state = *state_;
    if (!state.handshakeDone || state.closeSent || state.stopped)
        return false;
    if (state.outboxBytes + text.size() > kMaxQueuedSendBytes) {
        state.failSending();
        return false;
    }
    state.queueFrame(Framer::Text, text.data(), text.size());
    return true;
}

bool WebSocketClient::sendBinary(const void* data, size_t length)
{
    State& state = *state_;
    if (!state.handshakeDone || state.closeSent || state.stopped)
        return false;
    if (state.outboxBytes + length > kMaxQueuedSendBytes) {
        state.failSending();
        return false;
    }
    state.queueFrame(Framer::Binary, data, length);
    return true;
}

void WebSocketClient::messageTaken(size_t payloadBytes)
{
    State& state = *state_;
    state.waitingBytes -= std::min<uint64_t>(state.waitingBytes, payloadBytes + kMessageOverheadBytes);
    state.readMore();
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
