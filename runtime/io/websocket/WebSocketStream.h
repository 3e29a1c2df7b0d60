#pragma once
// One connection's bytes over GIO, on the main thread's GLib main context: TCP, TLS for wss
// (the peer must show a certificate the system trusts; GIO checks it all by default), and the
// proxy an http: or https: request to the host would take. It reads and writes without
// waiting, and calls back when bytes wait to be read or there is room to write. A callback's
// closure lives until it is called or its watch stops, so that it may hold its owner. Main
// thread only.

#include "runtime/io/websocket/WebSocketHandshake.h"
#include "runtime/io/websocket/WebSocketReader.h"

#include <functional>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _GError GError;
typedef struct _GIOStream GIOStream;
typedef struct _GObject GObject;
typedef struct _GSocketClient GSocketClient;
typedef struct _GSource GSource;

namespace tolvan {

class WebSocketStream {
public:
    WebSocketStream() = default;
    ~WebSocketStream();
    WebSocketStream(const WebSocketStream&) = delete;
    WebSocketStream& operator=(const WebSocketStream&) = delete;

    // Connects to the target; `done` hears an error's text, or none once connected. An attempt
    // given up (cancelReads) calls nothing.
    void connect(const WebSocketHandshake::Target& target, std::function<void(const std::string* error)> done);
    bool connected() const { return stream_ != nullptr; }
    bool closed() const { return closed_; }

    WebSocketReader::Peer::Read read(uint8_t* into, size_t most);
    bool hasBytes() const;
    void whenReadable(std::function<void()> callback);
    void stopWatchingReads();

    struct Written {
        enum Kind { Bytes, Full, Broken } kind = Full;
        size_t count = 0;
        std::string error;
    };
    Written write(const uint8_t* bytes, size_t count);
    void whenWritable(std::function<void()> callback);
    void stopWatchingWrites();
    bool watchingWrites() const { return writeSource_ != nullptr; }

    // Gives up the connecting and the reading; writes have their own, so that a last close
    // frame still goes out.
    void cancelReads();
    // Closes the connection (once), whatever waits to be written.
    void close();

private:
    GSource* watch(GObject* stream, GSource* streamSource, std::function<void()> callback);
    static void unwatch(GSource*& source);

    GSocketClient* connector_ = nullptr;
    GIOStream* stream_ = nullptr;
    GCancellable* readCancellable_ = nullptr;
    GCancellable* writeCancellable_ = nullptr;
    GSource* readSource_ = nullptr;
    GSource* writeSource_ = nullptr;
    bool closed_ = false;
};

} // namespace tolvan
