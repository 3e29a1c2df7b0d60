#include "runtime/io/websocket/WebSocketFramer.h"

#include "base/TextDecoding.h"
#include "base/Utf8.h"

#include <algorithm>
#include <cstring>

namespace tolvan {
namespace {

constexpr uint8_t kFinal = 0x80;
constexpr uint8_t kReservedBits = 0x70;
constexpr uint8_t kOpcodeBits = 0x0F;
constexpr uint8_t kMasked = 0x80;
constexpr uint8_t kLengthBits = 0x7F;
constexpr uint8_t kLength16 = 126;
constexpr uint8_t kLength64 = 127;
constexpr size_t kMaxControlPayload = 125;

bool isControl(uint8_t opcode) { return opcode & 0x8; }

// A frame header's size, by its 7-bit length (RFC 6455, 5.2).
size_t headerSize(uint8_t length7) { return length7 == kLength16 ? 4 : length7 == kLength64 ? 10 : 2; }

// The payload length a whole header announces.
uint64_t payloadLength(const uint8_t* header, size_t size)
{
    uint64_t length = header[1] & kLengthBits;
    if (size > 2) {
        length = 0;
        for (size_t i = 2; i < size; ++i)
            length = (length << 8) | header[i];
    }
    return length;
}

// RFC 6455, 7.4: codes an endpoint may send, with those registered since (1012 to 1014).
bool isSendableCloseCode(int code)
{
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// How far from `at` the bytes are UTF-8 (RFC 3629, 4): the end, or the start of a sequence
// that the bytes cut short but that more bytes could still complete. `invalid` is set at the
// first byte that no continuation can make valid, and the answer is then where its
// sequence began.
size_t utf8ValidUpTo(const uint8_t* bytes, size_t length, size_t at, bool& invalid)
{
    invalid = false;
    // Before this, a block was found to hold more than ASCII.
    size_t mixedUntil = 0;
    while (at < length) {
        if (at >= mixedUntil) {
            // ASCII passes a block at a time.
            at = utf8AsciiBlocksEnd(bytes, length, at, [](size_t) {});
            mixedUntil = at + kUtf8AsciiBlock;
            if (at == length)
                break;
        }
        const uint8_t lead = bytes[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        size_t count;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2;
            // No overlong form, no encoded surrogate.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3;
            // No overlong form, nothing past U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            invalid = true;
            return at;
        }
        for (size_t i = 1; i <= count; ++i) {
            if (at + i == length)
                return at;
            const uint8_t next = bytes[at + i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
                invalid = true;
                return at;
            }
        }
        at += count + 1;
    }
    return at;
}

// Empties `bytes` and gives its storage back (clear() and `= {}` keep it).
void release(std::vector<uint8_t>& bytes) { std::vector<uint8_t>().swap(bytes); }

std::string_view asText(const std::vector<uint8_t>& bytes, size_t from = 0)
{
    return {reinterpret_cast<const char*>(bytes.data()) + from, bytes.size() - from};
}

} // namespace

WebSocketFramer::WebSocketFramer(uint64_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

bool WebSocketFramer::fault(int code, std::string text)
{
    faultCode_ = code;
    faultText_ = std::move(text);
    letGo();
    return false;
}

void WebSocketFramer::stop()
{
    stopped_ = true;
    letGo();
}

void WebSocketFramer::letGo()
{
    message_.release();
    release(control_);
    textChecked_ = 0;
}

void WebSocketFramer::discardMessages()
{
    discarding_ = true;
    message_.release();
    textChecked_ = 0;
}

bool WebSocketFramer::read(const uint8_t* bytes, size_t length, const Receiver& receiver, size_t* taken)
{
    size_t at = 0;
    waitsForRoom_ = false;
    const bool read = readFrom(bytes, length, receiver, at);
    if (taken)
        *taken = at;
    return read;
}

bool WebSocketFramer::readFrom(const uint8_t* bytes, size_t length, const Receiver& receiver, size_t& at)
{
    if (faultCode_ || closeRead_ || stopped_) {
        at = length;
        return !faultCode_;
    }
    // Whether the message being gathered ends within these bytes: looked for once a message.
    enum class InHand : uint8_t { Unknown, Ends, GoesOn };
    InHand inHand = InHand::Unknown;
    while (at < length && !closeRead_ && !stopped_) {
        if (!inPayload_) {
            const size_t take = std::min(headerNeeded_ - headerRead_, length - at);
            std::memcpy(header_ + headerRead_, bytes + at, take);
            headerRead_ += take;
            at += take;
            if (headerRead_ < headerNeeded_)
                break;
            if (headerNeeded_ == 2) {
                // RFC 6455, 5.1: a client fails the connection on a masked frame.
                if (header_[1] & kMasked)
                    return fault(kProtocolError, "The server sent a masked frame");
                const uint8_t length7 = header_[1] & kLengthBits;
                headerNeeded_ = headerSize(length7);
                if (headerRead_ < headerNeeded_)
                    continue;
            }
            if (!startFrame())
                return false;
        } else {
            const size_t take = size_t(std::min<uint64_t>(payloadLeft_, length - at));
            if (isControl(opcode_)) {
                control_.insert(control_.end(), bytes + at, bytes + at + take);
            } else if (!discarding_) {
                bool ends = final_ && take == payloadLeft_;
                if (!ends && roomCheck_) {
                    if (inHand == InHand::Unknown)
                        inHand = messageEndsWithin(bytes + at, length - at) ? InHand::Ends : InHand::GoesOn;
                    ends = inHand == InHand::Ends;
                }
                if (!makeRoom(take, ends)) {
                    // The check may have stopped this end (its page failed it from inside its
                    // own ask): then nothing more is kept, nor waits.
                    waitsForRoom_ = !stopped_;
                    return true;
                }
                message_.append(bytes + at, take);
                messageBytesRead_ += take;
            }
            at += take;
            // RFC 6455, 8.1: invalid text fails the connection as soon as it comes, not when
            // its message ends.
            if (!isControl(opcode_) && !discarding_ && messageKind_ == Text && !checkText())
                return fault(kInvalidPayload, "The server sent a text message that is not UTF-8");
            payloadLeft_ -= take;
        }
        if (inPayload_ && payloadLeft_ == 0) {
            const bool gathering = inMessage_;
            if (!endFrame(receiver))
                return false;
            if (gathering && !inMessage_)
                inHand = InHand::Unknown;
        }
    }
    return true;
}

bool WebSocketFramer::messageEndsWithin(const uint8_t* bytes, size_t length) const
{
    // The rest of this frame, then the frames that follow it: fragments of the message and the
    // control frames between them, up to a final fragment. A close frame stops the reading, and
    // a header in doubt is left to the read, which fails it.
    bool final = final_;
    uint64_t payload = payloadLeft_;
    size_t at = 0;
    for (;;) {
        if (payload > length - at)
            return false;
        at += size_t(payload);
        if (final)
            return true;
        if (length - at < 2 || (bytes[at + 1] & kMasked))
            return false;
        const uint8_t opcode = bytes[at] & kOpcodeBits;
        const size_t header = headerSize(bytes[at + 1] & kLengthBits);
        if (length - at < header || (opcode != Continuation && opcode != Ping && opcode != Pong))
            return false;
        final = !isControl(opcode) && (bytes[at] & kFinal);
        payload = payloadLength(bytes + at, header);
        at += header;
    }
}

bool WebSocketFramer::startFrame()
{
    const uint8_t opcode = header_[0] & kOpcodeBits;
    final_ = header_[0] & kFinal;
    const uint64_t length = payloadLength(header_, headerNeeded_);
    // No extension was agreed, so no reserved bit has a meaning (RFC 6455, 5.2).
    if (header_[0] & kReservedBits)
        return fault(kProtocolError, "The server set a reserved bit of a frame");
    if (headerNeeded_ == 10 && (length >> 63))
        return fault(kProtocolError, "The server announced a frame length past 2^63 - 1");
    if (isControl(opcode)) {
        if (opcode != Close && opcode != Ping && opcode != Pong)
            return fault(kProtocolError, "The server sent a frame of unknown opcode " + std::to_string(opcode));
        // RFC 6455, 5.5.
        if (!final_ || length > kMaxControlPayload)
            return fault(kProtocolError, "The server sent a fragmented or long control frame");
        control_.clear();
    } else {
        if (opcode != Continuation && opcode != Text && opcode != Binary)
            return fault(kProtocolError, "The server sent a frame of unknown opcode " + std::to_string(opcode));
        // RFC 6455, 5.4: fragments of one message come in a row.
        if ((opcode == Continuation) != inMessage_)
            return fault(kProtocolError, inMessage_ ? "The server began a message before it ended the one before"
                                                    : "The server continued a message it had not begun");
        // Counted from the header alone, before any of the frame's payload is read or held.
        if (length > maxMessageBytes_ - message_.size())
            return fault(kMessageTooBig, "The server's message is larger than the largest one taken (" + std::to_string(maxMessageBytes_)
                                             + " bytes)");
        if (opcode != Continuation) {
            inMessage_ = true;
            messageKind_ = Opcode(opcode);
        }
    }
    opcode_ = Opcode(opcode);
    payloadLeft_ = length;
    inPayload_ = true;
    return true;
}

bool WebSocketFramer::checkText()
{
    bool invalid = false;
    textChecked_ = utf8ValidUpTo(message_.data(), message_.size(), textChecked_, invalid);
    return !invalid;
}

bool WebSocketFramer::makeRoom(size_t length, bool endsMessage)
{
    const size_t needed = message_.size() + length;
    // A final frame's header gave the message's length.
    const std::optional<uint64_t> whole = final_ ? std::optional<uint64_t>(message_.size() + payloadLeft_) : std::nullopt;
    // What ends the message is handed on with it at once; only what stays is asked for.
    if (!endsMessage && roomCheck_ && (!roomCheck_(length, whole) || stopped_))
        return false;
    if (needed > message_.capacity())
        message_.reserve(size_t(storageFor(needed, whole)));
    return true;
}

uint64_t WebSocketFramer::storageFor(uint64_t needed, std::optional<uint64_t> whole) const
{
    // The storage grows with what came, never past the message's announced length nor its cap:
    // a length announced reserves nothing. On the heap it doubles, up to where pages of its own
    // take over; these grow without a copy, by an eighth of what came, so that they hold little
    // more than that (where every growth is a copy, they double as well).
    const uint64_t mappedFrom = GrowingBytes::kMappedFrom;
    const uint64_t doubled = std::max<uint64_t>(needed, uint64_t(message_.capacity()) * 2);
    const uint64_t grown = needed <= mappedFrom         ? std::min(doubled, mappedFrom)
                           : GrowingBytes::kGrowsInPlace ? needed + needed / kSpareShare
                                                         : doubled;
    return std::min(grown, whole ? *whole : maxMessageBytes_);
}

bool WebSocketFramer::endFrame(const Receiver& receiver)
{
    inPayload_ = false;
    headerRead_ = 0;
    headerNeeded_ = 2;
    if (isControl(opcode_))
        return endControlFrame(receiver);
    if (!final_)
        return true;
    if (discarding_) {
        inMessage_ = false;
        return true;
    }
    // The text was checked as it came; a sequence may not stay cut short at its end.
    if (messageKind_ == Text && textChecked_ != message_.size())
        return fault(kInvalidPayload, "The server sent a text message that is not UTF-8");
    // The message gives back what its growth held beyond it past a small share of it (on the
    // heap, where that is worth a copy); a little more is handed on with it.
    if (message_.capacity() - message_.size() > message_.size() / kSpareShare)
        message_.shrinkToFit();
    Incoming incoming {messageKind_, std::move(message_)};
    textChecked_ = 0;
    inMessage_ = false;
    receiver(std::move(incoming));
    return true;
}

bool WebSocketFramer::endControlFrame(const Receiver& receiver)
{
    if (opcode_ == Ping) {
        receiver(Incoming {Ping, GrowingBytes(control_.data(), control_.size())});
    } else if (opcode_ == Close) {
        Incoming incoming {Close, {}, kNoStatus};
        if (control_.size() == 1)
            return fault(kProtocolError, "The server sent a close frame of one byte");
        if (control_.size() >= 2) {
            incoming.code = (control_[0] << 8) | control_[1];
            if (!isSendableCloseCode(incoming.code))
                return fault(kProtocolError, "The server closed with code " + std::to_string(incoming.code));
            if (!isValidUtf8(asText(control_, 2)))
                return fault(kInvalidPayload, "The server's close reason is not UTF-8");
            incoming.reason.assign(asText(control_, 2));
        }
        closeRead_ = true;
        release(control_);
        receiver(std::move(incoming));
    }
    // A pong's payload is not kept.
    release(control_);
    return true;
}

std::vector<uint8_t> WebSocketFramer::clientFrame(Opcode opcode, const void* payload, size_t length, uint32_t mask)
{
    std::vector<uint8_t> frame;
    appendClientFrame(frame, opcode, payload, length, mask);
    return frame;
}

void WebSocketFramer::appendClientFrame(std::vector<uint8_t>& frame, Opcode opcode, const void* payload, size_t length, uint32_t mask)
{
    // Frames added one after another grow the buffer by doubling.
    const size_t needed = frame.size() + length + 14;
    if (needed > frame.capacity())
        frame.reserve(std::max(needed, frame.capacity() * 2));
    frame.push_back(kFinal | opcode);
    if (length < kLength16) {
        frame.push_back(kMasked | uint8_t(length));
    } else if (length <= 0xFFFF) {
        frame.push_back(kMasked | kLength16);
        frame.push_back(uint8_t(length >> 8));
        frame.push_back(uint8_t(length));
    } else {
        frame.push_back(kMasked | kLength64);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(uint8_t(uint64_t(length) >> shift));
    }
    const uint8_t key[4] = {uint8_t(mask >> 24), uint8_t(mask >> 16), uint8_t(mask >> 8), uint8_t(mask)};
    frame.insert(frame.end(), key, key + 4);
    const auto* bytes = static_cast<const uint8_t*>(payload);
    for (size_t i = 0; i < length; ++i)
        frame.push_back(bytes[i] ^ key[i & 3]);
}

std::vector<uint8_t> WebSocketFramer::closePayload(int code, const std::string& reason)
{
    if (code == kNoStatus)
        return {};
    std::vector<uint8_t> payload {uint8_t(code >> 8), uint8_t(code)};
    payload.insert(payload.end(), reason.begin(), reason.end());
    return payload;
}

} // namespace tolvan
