/*
 * Reports each change in a socket's bytes to its page as old and new sums, which keeps the pool's
 * total equal to its shares.
 */
#include "runtime/io/websocket/WebSocketPageShare.h"

namespace tolvan {

WebSocketPageShare::WebSocketPageShare(std::shared_ptr<WebSocketPage> page, WebSocketPage::Pool pool)
    : page_(std::move(page)), pool_(pool)
{
}

WebSocketPageShare::~WebSocketPageShare() { set(0, 0); }

void WebSocketPageShare::set(uint64_t bytes, uint64_t aside)
{
    const uint64_t from = bytes_ + aside_;
    if (bytes == bytes_ && aside == aside_)
        return;
    bytes_ = bytes;
    aside_ = aside;
    // Comes after the counts are stored, because a change in Waiting can call back into the
    // sockets.
    page_->change(pool_, from, bytes + aside);
}

bool WebSocketPageShare::fits(uint64_t more) const
{
    const uint64_t bound = page_->bound(pool_);
    const uint64_t held = page_->held(pool_);
    // Testing held first keeps the subtraction from wrapping: with bound 100 and held 130, even 0
    // more is refused.
    return held <= bound && more <= bound - held;
}

} // namespace tolvan
