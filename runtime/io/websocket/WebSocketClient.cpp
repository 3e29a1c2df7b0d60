#include "runtime/io/websocket/WebSocketClient.h"

#include <libsoup/soup.h>

namespace tolvan {

struct WebSocketClient::State : std::enable_shared_from_this<WebSocketClient::State> {
    SoupSession* session = nullptr;
    std::string url;
    WebSocketClientHandlers handlers;
    GCancellable* cancellable = nullptr;
    SoupWebsocketConnection* connection = nullptr;
    std::string errorText;
    uint64_t maxMessageBytes = WebSocketClient::kDefaultMaxMessageBytes;
    bool started = false;
    bool giveUp = false;

    ~State() { detach(); }

    // Stops every later report; an open connection is told that this end goes away.
    void detach()
    {
        if (cancellable) {
            g_cancellable_cancel(cancellable);
            g_clear_object(&cancellable);
        }
        dropConnection(SOUP_WEBSOCKET_CLOSE_GOING_AWAY);
    }

    void dropConnection(int closeCode)
    {
        if (!connection)
            return;
        g_signal_handlers_disconnect_by_data(connection, this);
        if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(connection, gushort(closeCode), nullptr);
        g_clear_object(&connection);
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

    void fail(const std::string& message)
    {
        dropConnection(SOUP_WEBSOCKET_CLOSE_NO_STATUS);
        if (handlers.failed)
            handlers.failed(message);
    }

    static void onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        gsize size = 0;
        const auto* bytes = static_cast<const uint8_t*>(g_bytes_get_data(message, &size));
        // libsoup caps each frame, not the message its fragments make together.
        if (size > state->maxMessageBytes) {
            if (state->errorText.empty())
                state->errorText = "The message (" + std::to_string(size) + " bytes) is larger than the largest one taken ("
                    + std::to_string(state->maxMessageBytes) + " bytes)";
            soup_websocket_connection_close(state->connection, SOUP_WEBSOCKET_CLOSE_TOO_BIG, nullptr);
            return;
        }
        if (type == SOUP_WEBSOCKET_DATA_TEXT) {
            if (state->handlers.text)
                state->handlers.text(std::string(reinterpret_cast<const char*>(bytes), size));
        } else if (state->handlers.binary) {
            state->handlers.binary(std::vector<uint8_t>(bytes, bytes + size));
        }
    }

    static void onError(SoupWebsocketConnection*, GError* error, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        if (state->errorText.empty())
            state->errorText = error && error->message ? error->message : "WebSocket error";
    }

    static void onClosed(SoupWebsocketConnection* connection, gpointer data)
    {
        auto keep = static_cast<State*>(data)->shared_from_this();
        int code = soup_websocket_connection_get_close_code(connection);
        const char* reason = soup_websocket_connection_get_close_data(connection);
        std::string text = reason ? reason : "";
        keep->dropConnection(SOUP_WEBSOCKET_CLOSE_NO_STATUS);
        if (!keep->errorText.empty()) {
            if (keep->handlers.failed)
                keep->handlers.failed(keep->errorText);
            return;
        }
        // No close frame came: the peer went away.
        bool clean = code != 0;
        if (keep->handlers.closed)
            keep->handlers.closed(clean ? code : kAbnormalClosure, clean ? text : std::string(), clean);
    }

    static void onConnected(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
        GError* error = nullptr;
        SoupWebsocketConnection* connection = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
        std::shared_ptr<State> state = weak->lock();
        if (!state || state->giveUp) {
            if (connection) {
                soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
                g_object_unref(connection);
            }
            g_clear_error(&error);
            if (state && state->handlers.closed)
                state->handlers.closed(kAbnormalClosure, {}, false);
            return;
        }
        g_clear_object(&state->cancellable);
        if (!connection) {
            std::string message = error && error->message ? error->message : "WebSocket connection failed";
            g_clear_error(&error);
            state->fail(message);
            return;
        }
        state->connection = connection;
        // libsoup refuses a frame longer than its cap from the header alone.
        soup_websocket_connection_set_max_incoming_payload_size(connection, state->maxMessageBytes);
        g_signal_connect(connection, "message", G_CALLBACK(onMessage), state.get());
        g_signal_connect(connection, "error", G_CALLBACK(onError), state.get());
        g_signal_connect(connection, "closed", G_CALLBACK(onClosed), state.get());
        if (state->handlers.opened)
            state->handlers.opened();
    }
};

WebSocketClient::WebSocketClient(SoupSession* session, std::string url, WebSocketClientHandlers handlers,
                                 uint64_t maxMessageBytes)
    : state_(std::make_shared<State>())
{
    state_->maxMessageBytes = maxMessageBytes > 0 ? maxMessageBytes : 1;
    state_->session = session ? SOUP_SESSION(g_object_ref(session)) : nullptr;
    state_->url = std::move(url);
    state_->handlers = std::move(handlers);
}

WebSocketClient::~WebSocketClient()
{
    state_->detach();
    g_clear_object(&state_->session);
}

void WebSocketClient::open()
{
    State& state = *state_;
    if (state.started)
        return;
    state.started = true;
    // Characters a URL may not hold are escaped as UTF-8; escapes already there stay.
    char* escaped = g_uri_escape_string(state.url.c_str(), "!#$&'()*+,/:;=?@[]~%", FALSE);
    GError* error = nullptr;
    GUri* uri = g_uri_parse(escaped, GUriFlags(SOUP_HTTP_URI_FLAGS), &error);
    g_free(escaped);
    const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
    const bool socketScheme = scheme && (g_ascii_strcasecmp(scheme, "ws") == 0 || g_ascii_strcasecmp(scheme, "wss") == 0);
    if (!uri || !socketScheme || !state.session) {
        std::string message = error ? error->message : "The URL's scheme must be ws or wss: " + state.url;
        g_clear_error(&error);
        if (uri)
            g_uri_unref(uri);
        state.reportLater([message](State& later) { later.fail(message); });
        return;
    }
    SoupMessage* message = soup_message_new_from_uri(SOUP_METHOD_GET, uri);
    g_uri_unref(uri);
    state.cancellable = g_cancellable_new();
    soup_session_websocket_connect_async(state.session, message, nullptr, nullptr, G_PRIORITY_DEFAULT, state.cancellable,
                                         &State::onConnected, new std::weak_ptr<State>(state_));
    g_object_unref(message);
}

bool WebSocketClient::sendText(const std::string& text)
{
    SoupWebsocketConnection* connection = state_->connection;
    if (!connection || soup_websocket_connection_get_state(connection) != SOUP_WEBSOCKET_STATE_OPEN)
        return false;
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    soup_websocket_connection_send_message(connection, SOUP_WEBSOCKET_DATA_TEXT, bytes);
    g_bytes_unref(bytes);
    return true;
}

bool WebSocketClient::sendBinary(const void* data, size_t length)
{
    SoupWebsocketConnection* connection = state_->connection;
    if (!connection || soup_websocket_connection_get_state(connection) != SOUP_WEBSOCKET_STATE_OPEN)
        return false;
    soup_websocket_connection_send_binary(connection, data, length);
    return true;
}

void WebSocketClient::close(int code, const std::string& reason)
{
    State& state = *state_;
    if (state.cancellable) {
        // Still connecting: the attempt ends and reports its close.
        state.giveUp = true;
        g_cancellable_cancel(state.cancellable);
        return;
    }
    SoupWebsocketConnection* connection = state.connection;
    if (connection && soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(connection, gushort(code > 0 ? code : SOUP_WEBSOCKET_CLOSE_NO_STATUS),
                                        reason.empty() ? nullptr : reason.c_str());
}

} // namespace tolvan
