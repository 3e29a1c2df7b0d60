#include "runtime/io/websocket/WebSocketPageShare.h"

namespace tolvan {

WebSocketPageShare::WebSocketPageShare(std::shared_ptr<WebSocketPage> page, WebSocketPage::Pool pool, uint64_t owner)
    : page_(std::move(page)), pool_(pool), owner_(owner)
{
}

WebSocketPageShare::~WebSocketPageShare() { set(0, false, 0); }

void WebSocketPageShare::set(uint64_t bytes, bool small, uint64_t aside)
{
    const uint64_t from = bytes_ + aside_;
    if (bytes == bytes_ && small == small_ && aside == aside_)
        return;
    bytes_ = bytes;
    small_ = small;
    aside_ = aside;
    page_->change(pool_, from, bytes + aside, this);
}

bool WebSocketPageShare::fits(uint64_t more) const
{
    const uint64_t bound = page_->bound(pool_);
    const uint64_t held = page_->held(pool_);
    return held <= bound && more <= bound - held;
}

} // namespace tolvan
