/*
 * Wraps a GIO connection in calls that return at once: connect() fills stream_, read() and write()
 * move what can be moved now, and whenReadable() and whenWritable() call back once when another
 * try is worthwhile. Until stream_ is there, and again once closed_ is set, reads find nothing,
 * writes report a broken connection and no watch is set up. Each direction has its own source and
 * its own cancellable, so reading can be given up while writes go on. A close() that comes during
 * the connecting is finished by the connect callback.
 */
#include "runtime/io/websocket/WebSocketStream.h"

#include <gio/gio.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <memory>

namespace tolvan {
namespace {

using Callback = std::function<void()>;

struct Connecting {
    std::function<void(const std::string*)> done;
    GIOStream** stream;
};

} // namespace

// The watches go first, because their closures call back into this object. The cancel must come
// before the references are dropped: a connect still running holds its own reference to the
// cancellable, so clearing the pointer alone would not stop it.
WebSocketStream::~WebSocketStream()
{
    unwatch(readSource_);
    unwatch(writeSource_);
    if (readCancellable_)
        g_cancellable_cancel(readCancellable_);
    g_clear_object(&stream_);
    g_clear_object(&connector_);
    g_clear_object(&readCancellable_);
    g_clear_object(&writeCancellable_);
}

void WebSocketStream::connect(const WebSocketHandshake::Target& target, std::function<void(const std::string*)> done)
{
    connector_ = g_socket_client_new();
    g_socket_client_set_tls(connector_, target.tls);
    WebSocketHandshake::chooseProxy(connector_, target);
    // The connecting and the later reads share this one, which is why cancelReads() ends either.
    readCancellable_ = g_cancellable_new();
    writeCancellable_ = g_cancellable_new();
    // The callback's closure holds the owner; the stream is the owner's, alive while it is.
    auto* pending = new std::function<void(GSocketConnection*, const GError*)>(
        [this, done = std::move(done)](GSocketConnection* connection, const GError* error) {
            if (!connection) {
                if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    const std::string text = error->message ? error->message : "WebSocket connection failed";
                    done(&text);
                }
                return;
            }
            // Takes over the reference that the finish call returned; the destructor drops it.
            stream_ = G_IO_STREAM(connection);
            // Small frames (input, pongs) go out at once rather than wait for the peer's ACK.
            g_socket_set_option(g_socket_connection_get_socket(connection), IPPROTO_TCP, TCP_NODELAY, TRUE, nullptr);
            if (closed_) {
                // close() returns at once while the flag is set, so it is lowered for the call to
                // reach the new stream and set the flag again. `done` is not called on this path.
                closed_ = false;
                close();
                return;
            }
            // Reads and writes wait for the kernel without holding a buffer.
            GInputStream* input = g_io_stream_get_input_stream(stream_);
            GOutputStream* output = g_io_stream_get_output_stream(stream_);
            if (!G_IS_POLLABLE_INPUT_STREAM(input) || !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(input))
                || !G_IS_POLLABLE_OUTPUT_STREAM(output) || !g_pollable_output_stream_can_poll(G_POLLABLE_OUTPUT_STREAM(output))) {
                const std::string text = "The WebSocket connection cannot be read or written without blocking";
                done(&text);
                return;
            }
            done(nullptr);
        });
    // The port is only the default: a wss target without one goes to 443, while a URI that names
    // 8080 goes there.
    g_socket_client_connect_to_uri_async(
        connector_, target.uri.c_str(), target.tls ? 443 : 80, readCancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the closure allocated above, so that it is freed after its single call,
            // whatever the outcome.
            std::unique_ptr<std::function<void(GSocketConnection*, const GError*)>> callback(
                static_cast<std::function<void(GSocketConnection*, const GError*)>*>(data));
            GError* error = nullptr;
            GSocketConnection* connection = g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, &error);
            (*callback)(connection, error);
            if (error)
                g_error_free(error);
        },
        pending);
}

// `most` must be above zero, since a count of 0 is taken as the server's end.
WebSocketReader::Peer::Read WebSocketStream::read(uint8_t* into, size_t most)
{
    using Read = WebSocketReader::Peer::Read;
    if (!stream_ || closed_)
        return {Read::Nothing};
    GError* error = nullptr;
    GPollableInputStream* input = G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(stream_));
    const gssize count = g_pollable_input_stream_read_nonblocking(input, into, most, readCancellable_, &error);
    if (count > 0)
        return {Read::Bytes, size_t(count)};
    if (count == 0)
        return {Read::End};
    Read read {Read::Broken, 0, error->message ? error->message : "WebSocket connection failed"};
    // Nothing there yet; or the reading was given up by whoever reported the end already.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK) || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        read = {Read::Nothing};
    // The text was copied into `read`, so the error can go.
    g_error_free(error);
    return read;
}

bool WebSocketStream::hasBytes() const
{
    return stream_ && !closed_ && g_pollable_input_stream_is_readable(G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(stream_)));
}

// GIO's generic pollable source makes the call, with the stream's own source as its child: a
// wss stream's source is GIO's TLS module's, and what the module calls itself runs on the
// module's frames, which the ThreadSanitizer rules pass over (scripts/tsan.supp).
GSource* WebSocketStream::watch(GObject* stream, GSource* streamSource, Callback callback)
{
    GSource* source = g_pollable_source_new_full(stream, streamSource, nullptr);
    // The new source holds its child by a reference of its own. The caller keeps the one to the
    // returned source, which unwatch() gives back.
    g_source_unref(streamSource);
    g_source_set_callback(
        source,
        G_SOURCE_FUNC(+[](GObject*, gpointer data) -> gboolean {
            // The call may end the watch, and with it the closure: it runs from a copy.
            const Callback callback = *static_cast<Callback*>(data);
            callback();
            return G_SOURCE_REMOVE;
        }),
        new Callback(std::move(callback)), [](gpointer data) { delete static_cast<Callback*>(data); });
    g_source_attach(source, g_main_context_default());
    return source;
}

void WebSocketStream::unwatch(GSource*& source)
{
    if (!source)
        return;
    // Destroying detaches the source from the main context and frees its closure; the unref then
    // drops the reference that watch() returned.
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
}

void WebSocketStream::whenReadable(Callback callback)
{
    // One watch at a time: while one stands, a second call is ignored and its callback dropped.
    if (!stream_ || closed_ || readSource_)
        return;
    GInputStream* input = g_io_stream_get_input_stream(stream_);
    readSource_ = watch(G_OBJECT(input), g_pollable_input_stream_create_source(G_POLLABLE_INPUT_STREAM(input), nullptr),
                        [this, callback = std::move(callback)] {
                            // Cleared before the call, so that the callback can watch again; with
                            // readSource_ still set, whenReadable() would ignore it.
                            unwatch(readSource_);
                            callback();
                        });
}

void WebSocketStream::stopWatchingReads() { unwatch(readSource_); }

// May take only a part: if 1000 of 4096 bytes go, it returns Bytes with 1000, and the caller must
// offer the other 3096 again. Full means nothing was taken and whenWritable() is the way on.
WebSocketStream::Written WebSocketStream::write(const uint8_t* bytes, size_t count)
{
    if (!stream_ || closed_)
        return {Written::Broken, 0, "The WebSocket connection is closed"};
    GError* error = nullptr;
    GPollableOutputStream* output = G_POLLABLE_OUTPUT_STREAM(g_io_stream_get_output_stream(stream_));
    const gssize written = g_pollable_output_stream_write_nonblocking(output, bytes, count, writeCancellable_, &error);
    if (written >= 0)
        return {Written::Bytes, size_t(written)};
    Written result {Written::Broken, 0, error->message ? error->message : "WebSocket connection failed"};
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK))
        result = {Written::Full};
    g_error_free(error);
    return result;
}

void WebSocketStream::whenWritable(Callback callback)
{
    if (!stream_ || closed_ || writeSource_)
        return;
    GOutputStream* output = g_io_stream_get_output_stream(stream_);
    writeSource_ = watch(G_OBJECT(output), g_pollable_output_stream_create_source(G_POLLABLE_OUTPUT_STREAM(output), nullptr),
                         [this, callback = std::move(callback)] {
                             // Must come before the call: WebSocketWriter::flush() returns without
                             // writing while watchingWrites() is true.
                             unwatch(writeSource_);
                             callback();
                         });
}

void WebSocketStream::stopWatchingWrites() { unwatch(writeSource_); }

void WebSocketStream::cancelReads()
{
    // The source was made without the cancellable, so cancelling would not end the watch.
    unwatch(readSource_);
    if (readCancellable_)
        g_cancellable_cancel(readCancellable_);
}

void WebSocketStream::close()
{
    if (closed_)
        return;
    closed_ = true;
    // Frees the closures too, and with them any hold they have on the owner.
    unwatch(readSource_);
    unwatch(writeSource_);
    // A stream still being made is closed when it comes (see connect).
    if (!stream_)
        return;
    // The extra reference keeps the stream until the closing is done, even if this object goes
    // first; the callback drops it and ignores any error of the close.
    g_io_stream_close_async(stream_, G_PRIORITY_DEFAULT, nullptr,
                            [](GObject* source, GAsyncResult* result, gpointer data) {
                                g_io_stream_close_finish(G_IO_STREAM(source), result, nullptr);
                                g_object_unref(source);
                            },
                            g_object_ref(stream_));
}

} // namespace tolvan
