#include "runtime/io/websocket/WebSocketWriter.h"

#include "platform/SecureRandom.h"
#include "runtime/io/websocket/WebSocketStream.h"

namespace tolvan {
namespace {

// A frame's header beside its payload, at most.
constexpr size_t kMaxFrameHeader = 14;

} // namespace

WebSocketWriter::WebSocketWriter(const std::shared_ptr<WebSocketPage>& page, WebSocketStream& stream, std::weak_ptr<void> owner,
                                 std::function<void(const std::string&)> broke, std::function<void()> drained)
    : stream_(stream), owner_(std::move(owner)), broke_(std::move(broke)), drained_(std::move(drained)),
      share_(page, WebSocketPage::Sending)
{
}

bool WebSocketWriter::fits(size_t length) const { return share_.fits(uint64_t(length) + kMaxFrameHeader); }

void WebSocketWriter::enqueue(std::vector<uint8_t> bytes)
{
    share_.add(bytes.size());
    outbox_.push_back(std::move(bytes));
}

void WebSocketWriter::send(WebSocketFramer::Opcode opcode, const void* payload, size_t length)
{
    // RFC 6455, 5.3: a fresh key for each frame, which a page cannot predict.
    enqueue(WebSocketFramer::clientFrame(opcode, payload, length, secureRandomUint32()));
    flush();
}

void WebSocketWriter::answerPing(const GrowingBytes& payload)
{
    if (stream_.watchingWrites() && !pongs_.empty()) {
        share_.remove(pongs_.size() - lastPongAt_);
        pongs_.resize(lastPongAt_);
    }
    lastPongAt_ = pongs_.size();
    WebSocketFramer::appendClientFrame(pongs_, WebSocketFramer::Pong, payload.data(), payload.size(), secureRandomUint32());
    share_.add(pongs_.size() - lastPongAt_);
}

void WebSocketWriter::drop()
{
    pongs_.clear();
    lastPongAt_ = 0;
    outbox_.clear();
    frontWritten_ = 0;
    share_.set(0);
}

// Writes frame after frame what the connection takes now, and waits for room when it takes no
// more; the waiting pongs go first at a frame's border.
void WebSocketWriter::flush()
{
    if (!stream_.connected() || stream_.watchingWrites())
        return;
    if (stream_.closed()) {
        drop();
        return;
    }
    while (unwritten()) {
        // The pongs stay where a later ping may change them until they are begun.
        const bool pongsNext = frontWritten_ == 0 && !pongs_.empty();
        std::vector<uint8_t>& frame = pongsNext ? pongs_ : outbox_.front();
        const WebSocketStream::Written written = stream_.write(frame.data() + frontWritten_, frame.size() - frontWritten_);
        if (written.kind == WebSocketStream::Written::Full) {
            // The wait holds the owner: what this end sends (its close frame, say) goes out even
            // once nobody else holds the connection.
            stream_.whenWritable([this, held = owner_.lock()] { flush(); });
            return;
        }
        if (written.kind == WebSocketStream::Written::Broken) {
            drop();
            broke_(written.error);
            return;
        }
        share_.remove(written.count);
        frontWritten_ += written.count;
        const bool whole = frontWritten_ == frame.size();
        if (whole)
            frontWritten_ = 0;
        if (pongsNext) {
            if (!whole)
                outbox_.push_front(std::move(pongs_));
            pongs_ = {};
            lastPongAt_ = 0;
        } else if (whole) {
            outbox_.pop_front();
        }
    }
    drained_();
}

} // namespace tolvan
