#pragma once
// The frames of one RFC 6455 client connection without extensions: it reads the server's
// frames as their bytes arrive, in any split, into whole messages and control frames, and
// writes this end's frames (masked, as a client must). A message is counted frame by frame
// against its cap, so no more than the cap is ever held for one message, however the server
// fragments it. Reading stops at the first close frame or the first fault.

#include "base/GrowingBytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvan {

class WebSocketFramer {
public:
    enum Opcode : uint8_t { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };
    // RFC 6455, 7.4.1.
    static constexpr int kNormalClosure = 1000;
    static constexpr int kGoingAway = 1001;
    static constexpr int kProtocolError = 1002;
    static constexpr int kNoStatus = 1005;
    static constexpr int kAbnormalClosure = 1006;
    static constexpr int kInvalidPayload = 1007;
    static constexpr int kMessageTooBig = 1009;

    struct Incoming {
        // Text or Binary for a whole message, Close or Ping for a control frame.
        Opcode kind;
        GrowingBytes payload;
        // A close frame's code (kNoStatus when it carried none) and reason.
        int code = 0;
        std::string reason;
    };
    using Receiver = std::function<void(Incoming)>;
    // Asked before the message being gathered keeps `bytes` more that stay past the bytes in
    // hand (a message that ends within them asks for nothing: it is handed on at once),
    // with the message's whole size where its final frame announced it. False stops the read
    // before the payload that needs the room (see waitsForRoom): what holds the message may
    // be bounded beyond this socket.
    using RoomCheck = std::function<bool(uint64_t bytes, std::optional<uint64_t> messageBytes)>;

    explicit WebSocketFramer(uint64_t maxMessageBytes);

    // Hands each message or control frame that the bytes complete to `receiver`, in order.
    // False once the server broke the protocol or passed the cap: faultCode() then names the
    // close code this end answers with, and later bytes are not read. `taken` is set to the
    // bytes read: fewer than `length` when the room check refused room (waitsForRoom), and
    // the rest is to be read again, from where it stopped, once there is room.
    bool read(const uint8_t* bytes, size_t length, const Receiver& receiver, size_t* taken = nullptr);
    // The last read stopped because the growth check refused room for the message.
    bool waitsForRoom() const { return waitsForRoom_; }
    int faultCode() const { return faultCode_; }
    const std::string& faultText() const { return faultText_; }
    // A close frame was read; what follows it is not.
    bool closeRead() const { return closeRead_; }
    // What the message being gathered holds: the bytes of it that came; nothing once it was
    // handed on, nor after a fault, stop() or discardMessages().
    size_t gatheredBytes() const { return message_.size(); }
    // The payload bytes of messages it kept so far, all messages together: a message's own
    // bytes, not its frames' headers nor the control frames between them.
    uint64_t messageBytesRead() const { return messageBytesRead_; }
    // The storage it keeps for what it reads: none once it stopped or faulted.
    size_t storageBytes() const { return message_.capacity() + control_.capacity(); }
    // Keeps no more messages (the page closed the socket and hears none): their frames are
    // still read, for the close frame that may follow, and what was gathered is let go.
    void discardMessages();
    // Reads no more: what was being gathered is let go (also from inside `receiver` or the
    // room check, which may then grant nothing more).
    void stop();
    void setRoomCheck(RoomCheck check) { roomCheck_ = std::move(check); }

    // One final frame of this end. `mask` is the masking key, which a client must draw anew
    // for every frame.
    static std::vector<uint8_t> clientFrame(Opcode opcode, const void* payload, size_t length, uint32_t mask);
    // The same frame at the end of `frames`.
    static void appendClientFrame(std::vector<uint8_t>& frames, Opcode opcode, const void* payload, size_t length, uint32_t mask);
    // A close frame's payload: the code (none for kNoStatus) and the reason.
    static std::vector<uint8_t> closePayload(int code, const std::string& reason);

private:
    bool fault(int code, std::string text);
    bool readFrom(const uint8_t* bytes, size_t length, const Receiver& receiver, size_t& at);
    // Gives back what was being gathered.
    void letGo();
    // Whether the message being gathered ends within `bytes`, which follow the payload read so far.
    bool messageEndsWithin(const uint8_t* bytes, size_t length) const;
    bool startFrame();
    bool endFrame(const Receiver& receiver);
    bool endControlFrame(const Receiver& receiver);
    // Makes room for `length` more bytes of the message, which stay past the bytes in hand
    // unless they end it; false when the room check refused it.
    bool makeRoom(size_t length, bool endsMessage);
    // The storage for a message that needs `needed` bytes, of `whole` bytes when that is known.
    uint64_t storageFor(uint64_t needed, std::optional<uint64_t> whole) const;
    // Checks the text that came since the last check; false at the first invalid sequence.
    bool checkText();

    // A message's storage grows past its first 256 KiB by this share of what came, and an ended
    // message keeps spare storage of up to this share of its size.
    static constexpr size_t kSpareShare = 8;

    uint64_t maxMessageBytes_;
    // The header being read: 2 to 14 bytes, of which headerNeeded_ are known to be needed.
    uint8_t header_[14] = {};
    size_t headerRead_ = 0;
    size_t headerNeeded_ = 2;
    bool inPayload_ = false;
    Opcode opcode_ = Continuation;
    bool final_ = false;
    uint64_t payloadLeft_ = 0;
    std::vector<uint8_t> control_;
    // The message being gathered from its fragments.
    bool inMessage_ = false;
    Opcode messageKind_ = Binary;
    GrowingBytes message_;
    uint64_t messageBytesRead_ = 0;
    // The text message's bytes up to here are UTF-8; a sequence cut short may follow.
    size_t textChecked_ = 0;
    int faultCode_ = 0;
    std::string faultText_;
    bool closeRead_ = false;
    bool stopped_ = false;
    bool waitsForRoom_ = false;
    bool discarding_ = false;
    RoomCheck roomCheck_;
};

} // namespace tolvan
