#include "runtime/io/websocket/NativeWebSocket.h"

#include "base/HandleTable.h"
#include "base/RuntimeOptions.h"
#include "base/RuntimeLog.h"
#include "base/WorkerPool.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/io/websocket/WebSocketBinding.h"
#include "runtime/io/websocket/WebSocketClient.h"
#include "runtime/io/websocket/WebSocketClientSystem.h"
#include "runtime/io/websocket/WebSocketFramer.h"
#include "runtime/io/websocket/WebSocketHandshake.h"
#include "runtime/io/websocket/WebSocketPage.h"
#include "runtime/io/websocket/WebSocketPageShare.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <chrono>
#include <deque>

namespace tolvan {
namespace {

HandleTable& socketHandleTable()
{
    static HandleTable table;
    return table;
}

// Ids are given again; generations never are.
uint64_t nextGeneration = 0;
int liveSockets = 0;
// The sockets from open to their end, against kMaxConnectedSockets.
int connectedSockets = 0;

NativeWebSocket* lookup(uint32_t id) { return handleTableLookupAs<NativeWebSocket>(socketHandleTable(), id); }

// What the page may spend taking socket events in a 60 Hz frame (a later frame gives more), in
// the main thread's own work (FrameTurns' default clock; the machine's load does not spend it):
// a flood is taken over many frames, and what is left waits in its socket's queue (which the
// page's bounds hold).
constexpr auto kDeliverySlice = std::chrono::microseconds(4000);

// How far ahead of the floods a socket that was given little stands: a large message's worth.
constexpr uint64_t kDeliveryCredit = 64 * 1024;

size_t outgoingBytes(const std::variant<std::string, std::vector<uint8_t>>& message)
{
    return std::visit([](const auto& bytes) { return bytes.size(); }, message);
}

// The largest message a socket takes from its server: the option's bytes, or the client's
// default when the option is absent or not a positive number.
uint64_t maxIncomingMessageBytes()
{
    const int64_t bytes = RuntimeOptions::getIntOption("tolvan.webSocketMaxMessageBytes", 0);
    return bytes > 0 ? uint64_t(bytes) : WebSocketClient::kDefaultMaxMessageBytes;
}

// The opening handshake has the limit the game's HTTP requests have: the option
// "defaultTimeout" when it is set, else the client's default.
std::chrono::milliseconds handshakeTimeout()
{
    return std::chrono::milliseconds(std::max<int64_t>(0, RuntimeOptions::getIntOption("defaultTimeout", 0)));
}

} // namespace

NativeWebSocket::NativeWebSocket(const std::string& url) : url_(normaliseUrl(url)), generation_(++nextGeneration)
{
    id_ = handleTableAdd(socketHandleTable(), this);
    ++liveSockets;
}

NativeWebSocket::~NativeWebSocket()
{
    client_.reset();
    if (delivery_)
        delivery_->forget(generation_);
    if (connected_)
        --connectedSockets;
    if (id_)
        handleTableRemove(socketHandleTable(), id_);
    --liveSockets;
}

void NativeWebSocket::ensureJsObject(JSContextRef context)
{
    createJsObject(context, scriptClassRef(webSocketScriptClass()), this);
}

std::string NativeWebSocket::normaliseUrl(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos)
        return url;
    size_t rest = colon + 1;
    while (rest < url.size() && (url[rest] == '/' || url[rest] == '\\'))
        ++rest;
    return url.substr(0, colon) + "://" + url.substr(rest);
}

std::string NativeWebSocket::urlRefusal(const std::string& url)
{
    std::string refusal;
    return WebSocketHandshake::targetOf(normaliseUrl(url), refusal) ? std::string() : refusal;
}

void NativeWebSocket::disconnectAll()
{
    HandleTable& table = socketHandleTable();
    for (uint32_t id = 1; id <= table.length; ++id) {
        if (NativeWebSocket* socket = lookup(id)) {
            // No script hears of it: the runtime stops. The hold goes, so the socket ends
            // with its script object (it may end here).
            socket->client_.reset();
            socket->events_.clear();
            socket->finish();
        }
    }
}

int NativeWebSocket::liveCount() { return liveSockets; }

std::shared_ptr<FrameTurns> NativeWebSocket::newDelivery()
{
    return std::make_shared<FrameTurns>(kDeliverySlice, kDeliveryCredit, false);
}

void NativeWebSocket::takeDelivery(WebSocketClientSystem& system)
{
    if (!delivery_)
        delivery_ = system.delivery();
}

void NativeWebSocket::post(uint32_t id, uint64_t generation, Event event)
{
    NativeWebSocket* socket = lookup(id);
    if (!socket || socket->generation_ != generation)
        return;
    const bool idle = socket->events_.empty();
    socket->events_.push_back(std::move(event));
    if (idle && socket->delivery_)
        socket->delivery_->join(generation, [id, generation] { return deliverNext(id, generation); });
}

// One event a turn, counted by its bytes.
FrameTurns::Took NativeWebSocket::deliverNext(uint32_t id, uint64_t generation)
{
    NativeWebSocket* socket = lookup(id);
    if (!socket || socket->generation_ != generation || socket->events_.empty())
        return {FrameTurns::Turn::Done, 0};
    Event event = std::move(socket->events_.front());
    socket->events_.pop_front();
    // Before the script runs: it may end the socket.
    const bool more = !socket->events_.empty();
    uint64_t work = WebSocketPage::kMessageOverheadBytes;
    if (const auto* text = std::get_if<TextMessage>(&event))
        work += text->text.size();
    else if (const auto* binary = std::get_if<BinaryMessage>(&event))
        work += binary->bytes.size();
    socket->dispatch(event);
    return {more ? FrameTurns::Turn::More : FrameTurns::Turn::Done, work};
}

void NativeWebSocket::open()
{
    WebSocketClientSystem* system = WebSocketClientSystem::current();
    // Once: a socket refused past the cap holds no client, and a closed one never connects.
    if (client_ || holding_ || state_ != Connecting || !system || !id_)
        return;
    takeDelivery(*system);
    const uint32_t id = id_;
    const uint64_t generation = generation_;
    // The connection keeps its script object alive until the script has heard it close.
    NativeObject::retain(this);
    holding_ = true;
    if (connectedSockets >= kMaxConnectedSockets) {
        // As browsers do past their own cap: the socket fails without connecting.
        post(id, generation, Failed {"Too many WebSockets are open", WebSocketFramer::kAbnormalClosure});
        return;
    }
    ++connectedSockets;
    connected_ = true;
    WebSocketClientHandlers handlers;
    handlers.opened = [id, generation] { post(id, generation, Opened {}); };
    handlers.text = [id, generation](GrowingBytes text) { post(id, generation, TextMessage {std::move(text)}); };
    handlers.binary = [id, generation](GrowingBytes bytes) { post(id, generation, BinaryMessage {std::move(bytes)}); };
    handlers.failed = [id, generation](std::string message, int code) { post(id, generation, Failed {std::move(message), code}); };
    handlers.closed = [id, generation](int code, std::string reason, bool clean) {
        post(id, generation, ClosedEvent {code, std::move(reason), clean});
    };
    const uint64_t maxMessageBytes = maxIncomingMessageBytes();
    system->page()->setMaxMessageBytes(maxMessageBytes);
    client_ = std::make_unique<WebSocketClient>(url_, std::move(handlers), system->page(), maxMessageBytes);
    // A browser page's sockets carry the page's origin, as a browser's do; a mini-game has no
    // page, and its sockets send none.
    if (RuntimeOptions::getIntOption("runtime.mode", 0) == 0)
        client_->setOriginOfPage(RuntimeOptions::findOptionValue("Entry").value_or(""));
    client_->setHandshakeTimeout(handshakeTimeout());
    client_->open();
}

void NativeWebSocket::send(JSContextRef context, JSValueRef data)
{
    Outgoing message;
    if (JSValueIsString(context, data)) {
        message = jsValueToStdString(context, data);
    } else if (jsValueIsObject(context, data)) {
        uint8_t* bytes = nullptr;
        size_t length = 0;
        if (!typedArrayBytes(context, JSValueToObject(context, data, nullptr), &bytes, &length))
            return;
        message = std::vector<uint8_t>(bytes, bytes + length);
    } else {
        return;
    }
    if (state_ == Connecting)
        waitForOpen(std::move(message));
    else if (state_ == Open)
        sendNow(message);
}

void NativeWebSocket::waitForOpen(Outgoing message)
{
    WebSocketClientSystem* system = WebSocketClientSystem::current();
    // Nothing will send it: the runtime stopped, or the socket failed already.
    if (!system || (holding_ && !client_))
        return;
    takeDelivery(*system);
    if (!waitingShare_)
        waitingShare_ = std::make_unique<WebSocketPageShare>(system->page(), WebSocketPage::Sending);
    const size_t bytes = outgoingBytes(message);
    if (!waitingShare_->fits(bytes)) {
        failSending();
        return;
    }
    waitingShare_->add(bytes);
    waiting_.push_back(std::move(message));
}

// As a send past the bound fails an open socket (WebSocketClient): the connection is given
// up, and the script hears an error and a close (1006).
void NativeWebSocket::failSending()
{
    waiting_.clear();
    waitingShare_.reset();
    client_.reset();
    // Held until the failure was delivered, so that open() connects no more.
    if (!holding_) {
        NativeObject::retain(this);
        holding_ = true;
    }
    post(id_, generation_, Failed {"The WebSocket's send buffer is full", WebSocketFramer::kAbnormalClosure});
}

void NativeWebSocket::sendNow(const Outgoing& message)
{
    if (!client_)
        return;
    if (const auto* text = std::get_if<std::string>(&message))
        client_->sendText(*text);
    else if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&message))
        client_->sendBinary(bytes->data(), bytes->size());
}

void NativeWebSocket::close(int code, const std::string& reason)
{
    if ((state_ != Connecting && state_ != Open) || reason.size() > kMaxCloseReasonBytes)
        return;
    waiting_.clear();
    waitingShare_.reset();
    if (client_) {
        client_->close(code, reason);
        state_ = Closing;
    } else if (holding_) {
        // Refused past the cap: its failure is on its way, and ends it with the close the
        // page waits for (a page may connect again from onclose).
        state_ = Closing;
    } else {
        // Never opened: nothing more will come.
        finish();
    }
}

void NativeWebSocket::finish()
{
    state_ = Closed;
    waiting_.clear();
    waitingShare_.reset();
    if (connected_) {
        connected_ = false;
        --connectedSockets;
    }
    // Nothing more comes for it: its place in the delivery turns goes.
    if (delivery_)
        delivery_->forget(generation_);
    if (holding_) {
        holding_ = false;
        NativeObject::release(this);
    }
}

void NativeWebSocket::dispatch(Event& event)
{
    // The script calls below may drop the script's last reference.
    NativeObject::addRef(this);
    if (std::holds_alternative<Opened>(event)) {
        if (state_ == Connecting) {
            state_ = Open;
            // Each goes from the page's count of what waits for the open to the client's.
            const std::vector<Outgoing> messages = std::move(waiting_);
            waiting_.clear();
            waitingShare_.reset();
            for (const Outgoing& message : messages)
                sendNow(message);
            callJsMethodByIndex(this, ResultType::Ignore, JsStringIndex::OnOpen, 0, nullptr);
        }
    } else if (auto* text = std::get_if<TextMessage>(&event)) {
        if (client_)
            client_->messageTaken(text->text.size());
        if ((state_ == Open || state_ == Closing) && jsObject) {
            const std::string_view utf8(reinterpret_cast<const char*>(text->text.data()), text->text.size());
            ScriptValue argument = ScriptValue::fromRaw(jsMakeString(jsContext, utf8));
            callJsMethodByIndex(this, ResultType::Ignore, JsStringIndex::OnMessageEvent, 1, &argument);
        }
    } else if (auto* binary = std::get_if<BinaryMessage>(&event)) {
        if (client_)
            client_->messageTaken(binary->bytes.size());
        if ((state_ == Open || state_ == Closing) && jsObject) {
            // The page's ArrayBuffer is the message's own storage, handed over without a copy.
            JSObjectRef buffer = adoptJsArrayBuffer(jsContext, std::move(binary->bytes));
            ScriptValue argument = ScriptValue::fromRaw(buffer ? JSValueRef(buffer) : JSValueMakeUndefined(jsContext));
            callJsMethodByIndex(this, ResultType::Ignore, JsStringIndex::OnMessageEvent, 1, &argument);
        }
    } else if (auto* failed = std::get_if<Failed>(&event)) {
        if (state_ != Closed) {
            // After close() the script asked for the end: it hears the close, not an error.
            const bool heardError = state_ != Closing;
            finish();
            if (heardError) {
                ScriptValue argument = ScriptValue::fromStringView(failed->message);
                callJsMethodByIndex(this, ResultType::Ignore, JsStringIndex::OnErrorEvent, 1, &argument);
            }
            ScriptValue arguments[] = {ScriptValue::fromInt(failed->code), ScriptValue::fromCStringView(""),
                                       ScriptValue::fromBool(false)};
            callJsMethodByIndex(this, ResultType::Ignore, JsStringIndex::OnCloseEvent, 3, arguments);
        }
    } else if (auto* closed = std::get_if<ClosedEvent>(&event)) {
        if (state_ != Closed) {
            finish();
            ScriptValue arguments[] = {ScriptValue::fromInt(closed->code), ScriptValue::fromStringView(closed->reason),
                                       ScriptValue::fromBool(closed->clean)};
            callJsMethodByIndex(this, ResultType::Ignore, JsStringIndex::OnCloseEvent, 3, arguments);
        }
    }
    NativeObject::unref(this);
}

} // namespace tolvan
