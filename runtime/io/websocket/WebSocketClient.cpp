#include "runtime/io/websocket/WebSocketClient.h"

#include "runtime/io/websocket/WebSocketFramer.h"
#include "runtime/io/websocket/WebSocketHandshake.h"
#include "runtime/io/websocket/WebSocketPageShare.h"
#include "runtime/io/websocket/WebSocketReader.h"
#include "runtime/io/websocket/WebSocketStream.h"
#include "runtime/io/websocket/WebSocketWriter.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace tolvan {
namespace {

using Framer = WebSocketFramer;

// How long this end waits for the server's part of the closing handshake, or for its own last
// frames to go out, before it drops the connection.
constexpr guint kCloseWaitSeconds = 5;

} // namespace

// The life of one connection: it opens (the stream, the handshake within its time limit),
// runs (the reader and the writer), closes (the closing handshake within its wait) and
// reports each end once, to the handlers, from the main loop.
struct WebSocketClient::State : std::enable_shared_from_this<WebSocketClient::State>, WebSocketReader::Peer {
    // What an asynchronous operation holds until its callback ran.
    using Hold = std::shared_ptr<State>;

    static Hold make(const std::shared_ptr<WebSocketPage>& page, uint64_t maxMessageBytes)
    {
        Hold state = std::make_shared<State>(page);
        state->reader.emplace(page, maxMessageBytes, *state, state);
        state->writer.emplace(
            page, state->stream, state,
            [raw = state.get()](const std::string& error) {
                raw->reportFailed(error, Framer::kAbnormalClosure);
                raw->shutDown();
                raw->closeStream();
            },
            [raw = state.get()] {
                if (raw->stopped)
                    raw->closeStream();
            });
        return state;
    }

    explicit State(const std::shared_ptr<WebSocketPage>& page) : waiting(page, WebSocketPage::Waiting) {}

    ~State() { stopHandshakeTimer(); }

    std::string url;
    WebSocketClientHandlers handlers;
    WebSocketHandshake handshake;
    std::string origin;
    std::chrono::milliseconds handshakeTimeout = kDefaultHandshakeTimeout;
    guint handshakeTimer = 0;
    guint closeTimer = 0;
    WebSocketStream stream;
    std::optional<WebSocketReader> reader;
    std::optional<WebSocketWriter> writer;
    // The messages handed to the page and not yet taken, each with its overhead.
    WebSocketPageShare waiting;
    bool started = false;
    bool handshakeDone = false;
    bool closeSent = false;
    // No more reading; the stream closes once what waits to be written went out.
    bool stopped = false;
    // The last report went out (or the client went away): nothing more is reported.
    bool reported = false;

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
        if (reported)
            return;
        reported = true;
        if (handlers.failed)
            handlers.failed(message, code);
    }

    void reportClosed(int code, const std::string& reason, bool clean)
    {
        if (reported)
            return;
        reported = true;
        if (handlers.closed)
            handlers.closed(code, reason, clean);
    }

    // The client goes away: no later report, and an open connection is told so. What waited
    // for the page is no longer the page's.
    void detach()
    {
        reported = true;
        waiting.set(0);
        if (handshakeDone && !stopped && !closeSent)
            sendClose(Framer::kGoingAway, {});
        shutDown();
    }

    void connect(const WebSocketHandshake::Target& target)
    {
        const std::string request = handshake.request(target, origin);
        writer->enqueue(std::vector<uint8_t>(request.begin(), request.end()));
        startHandshakeTimer();
        stream.connect(target, [held = shared_from_this()](const std::string* error) {
            if (error) {
                held->reportFailed(*error, Framer::kAbnormalClosure);
                held->shutDown();
                return;
            }
            if (held->stopped) {
                held->closeStream();
                return;
            }
            held->reader->start();
            held->writer->flush();
        });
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
        }, new Hold(shared_from_this()), [](gpointer data) { delete static_cast<Hold*>(data); });
    }

    void stopHandshakeTimer()
    {
        if (handshakeTimer) {
            // The timer's hold may be the last one.
            const guint timer = std::exchange(handshakeTimer, 0);
            g_source_remove(timer);
        }
    }

    // The reader's peer.
    Read readSome(uint8_t* into, size_t most) override { return stream.read(into, most); }
    void watchForBytes() override
    {
        stream.whenReadable([held = shared_from_this()] { held->reader->readable(); });
    }
    void stopWatching() override { stream.stopWatchingReads(); }
    bool hasBytes() override { return stream.hasBytes(); }

    void answer(const uint8_t* bytes, size_t count) override
    {
        switch (handshake.read(bytes, count)) {
        case WebSocketHandshake::Answer::Incomplete:
            return;
        case WebSocketHandshake::Answer::Refused:
            reportFailed(handshake.refusal(), Framer::kAbnormalClosure);
            shutDown();
            return;
        case WebSocketHandshake::Answer::Accepted:
            break;
        }
        handshakeDone = true;
        stopHandshakeTimer();
        // Frames may have come in the same read as the answer.
        const std::string early = handshake.takeRest();
        if (!reported && handlers.opened)
            handlers.opened();
        reader->startFraming(reinterpret_cast<const uint8_t*>(early.data()), early.size());
    }

    void received(Framer::Incoming incoming) override
    {
        switch (incoming.kind) {
        case Framer::Text:
        case Framer::Binary:
            if (!reported) {
                waiting.add(incoming.payload.size() + WebSocketPage::kMessageOverheadBytes);
                const auto& handler = incoming.kind == Framer::Text ? handlers.text : handlers.binary;
                if (handler)
                    handler(std::move(incoming.payload));
            }
            break;
        case Framer::Ping:
            if (!closeSent)
                writer->answerPing(incoming.payload);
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

    void faulted(int code, const std::string& text) override
    {
        // RFC 6455, 7.1.7: this end fails the connection with the fault's code and reads no more.
        if (!closeSent)
            sendClose(code, {});
        // Scripts hear that the cap ended the connection; other faults read as a broken one.
        reportFailed(text, code == Framer::kMessageTooBig ? code : Framer::kAbnormalClosure);
        shutDown();
    }

    // The page's policy found this connection's server breaking the pace of an honest one
    // while it holds part of a message, and needs the room: it fails as a message past its cap
    // does, and what it gathered is let go.
    void mustGiveBackRoom() override
    {
        if (stopped)
            return;
        if (handshakeDone && !closeSent)
            sendClose(Framer::kMessageTooBig, {});
        reportFailed("The page needs the room this socket's unfinished message holds, and its server sends it too slowly",
                     Framer::kMessageTooBig);
        shutDown();
    }

    void ended() override
    {
        // The peer went away without a closing handshake.
        if (handshakeDone)
            reportClosed(Framer::kAbnormalClosure, {}, false);
        else
            reportFailed("The server closed the connection before it answered the WebSocket handshake", Framer::kAbnormalClosure);
        shutDown();
    }

    void broke(const std::string& error) override
    {
        reportFailed(error, Framer::kAbnormalClosure);
        shutDown();
    }

    void readHandled() override { writer->flush(); }

    void sendClose(int code, const std::string& reason)
    {
        closeSent = true;
        const std::vector<uint8_t> payload = Framer::closePayload(code, reason);
        writer->send(Framer::Close, payload.data(), payload.size());
    }

    bool sendMessage(Framer::Opcode opcode, const void* data, size_t length)
    {
        if (!handshakeDone || closeSent || stopped)
            return false;
        if (!writer->fits(length)) {
            failSending();
            return false;
        }
        writer->send(opcode, data, length);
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

    // The connection reads nothing more: what was being gathered is let go.
    void readNoMore()
    {
        stopped = true;
        stream.cancelReads();
        reader->stop();
    }

    // Reads no more; the stream closes once what waits to be written went out, or after a
    // while if it cannot go out. Before the handshake is done nothing is worth sending.
    void shutDown()
    {
        if (stopped)
            return;
        readNoMore();
        stopHandshakeTimer();
        if (stream.connected() && handshakeDone && writer->unwritten())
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
        }, new Hold(shared_from_this()), [](gpointer data) { delete static_cast<Hold*>(data); });
    }

    // What waits to be written goes, with or without a stream.
    void closeStream()
    {
        const Hold keep = shared_from_this();
        if (closeTimer) {
            g_source_remove(closeTimer);
            closeTimer = 0;
        }
        writer->drop();
        stream.close();
    }
};

WebSocketClient::WebSocketClient(std::string url, WebSocketClientHandlers handlers, const std::shared_ptr<WebSocketPage>& page,
                                 uint64_t maxMessageBytes)
    : state_(State::make(page, maxMessageBytes > 0 ? maxMessageBytes : 1))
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
    // The page hears no more messages: what the socket gathered is the page's again at once,
    // and it reads on only for the server's close frame, which it has a while to send.
    state.reader->discardMessages();
    state.waitForClose();
}

} // namespace tolvan
