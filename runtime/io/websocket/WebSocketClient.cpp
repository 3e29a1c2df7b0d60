#include "runtime/io/websocket/WebSocketClient.h"

#include "platform/SecureRandom.h"
#include "runtime/io/websocket/GatheringPolicy.h"
#include "runtime/io/websocket/WebSocketFramer.h"
#include "runtime/io/websocket/WebSocketHandshake.h"
#include "runtime/io/websocket/WebSocketPageShare.h"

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

// What one turn of reading takes at most: the turns of a page's sockets alternate at this
// grain.
constexpr size_t kReadChunk = GatheringPolicy::kReadBytes;
// A frame's header beside its payload, at most.
constexpr size_t kMaxFrameHeader = 14;
// How long this end waits for the server's part of the closing handshake, or for its own last
// frames to go out, before it drops the connection.
constexpr guint kCloseWaitSeconds = 5;

// The connections made so far (main thread only).
uint64_t serials = 0;

// The one read buffer of all connections: reads are made and handled whole on the main thread.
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
        : framer(maxMessageBytes), waiting(page, WebSocketPage::Waiting), gathering(page, WebSocketPage::Gathering, serial),
          sending(page, WebSocketPage::Sending)
    {
        // The page's policy decides what this connection may hold; refused, the framer stops
        // where the room was needed and the rest of the read waits (see readFrames).
        framer.setGrowthCheck([this](uint64_t wanted, uint64_t least, bool whole) {
            return gathering.page().mayHold(serial, wanted, least, whole, whole && wanted <= GatheringPolicy::kSmallMessageBytes);
        });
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
    WebSocketHandshake handshake;
    std::string origin;
    std::chrono::milliseconds handshakeTimeout = kDefaultHandshakeTimeout;
    guint handshakeTimer = 0;
    // Set while the connection waits for bytes to read.
    GSource* readSource = nullptr;
    // In the page's reading turns (or waiting there while a bound holds the page back).
    bool readTurnAsked = false;
    // The read being handled ended a message.
    bool endedMessage = false;
    // Bytes read before the page had room for the message they belong to: they are read again
    // first once the page names this connection to ask again, and nothing more is read before.
    std::vector<uint8_t> unread;
    // The messages handed to the page and not yet taken, each with its overhead; the message
    // being gathered; what waits to be written. Each is counted in its pool of the page.
    WebSocketPageShare waiting;
    WebSocketPageShare gathering;
    WebSocketPageShare sending;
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
        gathering.page().join(
            serial,
            [weak = weak_from_this()] {
                if (const Hold held = weak.lock(); held && !held->stopped && held->stream)
                    held->joinReadTurns();
            },
            [weak = weak_from_this()] {
                if (const Hold held = weak.lock())
                    held->giveBackRoom();
            },
            [weak = weak_from_this()] {
                const Hold held = weak.lock();
                return held && held->stream && !held->stopped
                    && g_pollable_input_stream_is_readable(G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(held->stream)));
            });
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

    // Waits for the kernel's bytes; when they come, the connection joins the page's reading
    // turns (see readTurn).
    void readMore()
    {
        if (stopped || !stream || readSource || readTurnAsked)
            return;
        GInputStream* input = g_io_stream_get_input_stream(stream);
        readSource = attach(G_OBJECT(input), g_pollable_input_stream_create_source(G_POLLABLE_INPUT_STREAM(input), nullptr),
                            &State::onReadable);
    }

    void stopReading() { detachSource(readSource); }

    // Calls `callback` with a hold on this state whenever `streamSource`, the stream's own
    // pollable source, is ready, until it is detached. GIO's generic pollable source makes the
    // call, with the stream's source as its child: a wss stream's source is GIO's TLS module's,
    // and what the module calls itself runs on the module's frames, which the ThreadSanitizer
    // rules pass over (scripts/tsan.supp).
    GSource* attach(GObject* stream, GSource* streamSource, gboolean (*callback)(GObject*, gpointer))
    {
        GSource* source = g_pollable_source_new_full(stream, streamSource, nullptr);
        g_source_unref(streamSource);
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
        state->gathering.page().readable(state->serial);
        state->joinReadTurns();
        return G_SOURCE_REMOVE;
    }

    void joinReadTurns()
    {
        gathering.page().readTurns().join(serial, [weak = weak_from_this()] {
            const Hold held = weak.lock();
            return held ? held->readTurn() : FrameTurns::Took {FrameTurns::Turn::Done, 0};
        });
    }

    // One turn of the page's reading: one chunk at most, so that the page's sockets take
    // their turns at that grain, each counted by the bytes it read. What the page had no room
    // for goes first.
    FrameTurns::Took readTurn()
    {
        using Turn = FrameTurns::Turn;
        if (stopped) {
            readTurnAsked = false;
            return {Turn::Done, 0};
        }
        if (!unread.empty())
            return readUnread();
        // Waiting for its turn, it stays asked for a turn until the page names it.
        if (!gathering.page().mayRead(serial))
            return {Turn::Done, 1};
        readTurnAsked = false;
        uint8_t* buffer = sharedReadBuffer();
        GError* error = nullptr;
        GPollableInputStream* input = G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(stream));
        const gssize count = g_pollable_input_stream_read_nonblocking(input, buffer, kReadChunk, readCancellable, &error);
        if (count < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
            g_error_free(error);
            gathering.page().didRead(serial, 0, false, true);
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
        endedMessage = false;
        const bool reading = handshakeDone ? readFrames(buffer, size_t(count)) : readAnswer(buffer, size_t(count));
        // A chunk that came whole may have more behind it; a shorter one emptied the kernel's.
        const bool more = size_t(count) == kReadChunk;
        return afterRead(reading, uint64_t(count), more);
    }

    // Reads again what the page had no room for; while it still has none the connection
    // waits to be named again.
    FrameTurns::Took readUnread()
    {
        std::vector<uint8_t> bytes = std::move(unread);
        unread = {};
        endedMessage = false;
        const size_t count = bytes.size();
        const bool reading = readFrames(bytes.data(), count, &bytes);
        return afterRead(reading, count - std::min(count, unread.size()), true);
    }

    FrameTurns::Took afterRead(bool reading, uint64_t count, bool more)
    {
        using Turn = FrameTurns::Turn;
        gathering.set(framer.gatheredBytes(), gatheringSmall(), unread.capacity());
        const bool waits = !unread.empty();
        gathering.page().didRead(serial, count, endedMessage, !more && !waits);
        if (!pongs.empty())
            writeNext();
        const uint64_t work = std::max<uint64_t>(count, 1);
        if (!reading || stopped) {
            readTurnAsked = false;
            return {Turn::Done, work};
        }
        // Waiting for room, it stays asked for a turn (so that it waits for no bytes) until
        // the page names it.
        readTurnAsked = true;
        if (waits)
            return {Turn::Done, work};
        if (more)
            return {Turn::More, work};
        readTurnAsked = false;
        readMore();
        return {Turn::Done, work};
    }

    // The page's policy found this connection holding part of a message that its server
    // stopped sending, and needs the room: it fails as a message past its cap does, and
    // what it gathered is let go.
    void giveBackRoom()
    {
        if (stopped)
            return;
        if (handshakeDone && !closeSent)
            sendClose(Framer::kMessageTooBig, {});
        reportFailed("The page needs the room this socket's unfinished message holds, and its server has sent none of it for a while",
                     Framer::kMessageTooBig);
        shutDown();
    }

    bool gatheringSmall() const { return framer.messageEndsWithin(GatheringPolicy::kSmallMessageBytes); }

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

    // `kept`, when the bytes are the ones kept aside, keeps what is still not read, without a
    // copy when nothing was.
    bool readFrames(const uint8_t* bytes, size_t length, std::vector<uint8_t>* kept = nullptr)
    {
        size_t taken = 0;
        if (framer.read(bytes, length, [this](Framer::Incoming incoming) { receive(std::move(incoming)); }, &taken)) {
            if (framer.waitsForRoom() && !stopped && kept && taken == 0)
                unread = std::move(*kept);
            else if (framer.waitsForRoom() && !stopped)
                unread.assign(bytes + taken, bytes + length);
            return true;
        }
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
        if (incoming.kind == Framer::Text || incoming.kind == Framer::Binary)
            endedMessage = true;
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
        writeSource = attach(G_OBJECT(output), g_pollable_output_stream_create_source(output, nullptr), &State::onWritable);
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
        unread = {};
        gathering.set(0, false, 0);
        gathering.page().leave(serial);
        gathering.page().readTurns().forget(serial);
    }

    // Reads no more; the stream closes once what waits to be written went out, or after a
    // while if it cannot go out. Before the handshake is done nothing is worth sending.
    void shutDown()
    {
        if (stopped)
            return;
        readNoMore();
        stopHandshakeTimer();
        if (stream && handshakeDone && unwritten())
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

    // What waits to be written goes, with or without a stream. A stream that is still being
    // made is closed when it comes (see onConnected).
    void closeStream()
    {
        Hold keep = shared_from_this();
        if (closeTimer) {
            g_source_remove(closeTimer);
            closeTimer = 0;
        }
        stopWriting();
        dropUnwritten();
        if (!stream || streamClosed)
            return;
        streamClosed = true;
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
