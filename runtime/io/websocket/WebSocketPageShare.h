#pragma once
// One socket's part of a pool of its page (WebSocketPage): it counts the socket's bytes in
// the pool and gives them back when it goes. Main thread only.

#include "runtime/io/websocket/WebSocketPage.h"

#include <cstdint>
#include <memory>

namespace tolvan {

class WebSocketPageShare {
public:
    // `owner` names the socket to the page (for the gathering pool, to its policy).
    WebSocketPageShare(std::shared_ptr<WebSocketPage> page, WebSocketPage::Pool pool, uint64_t owner = 0);
    ~WebSocketPageShare();
    WebSocketPageShare(const WebSocketPageShare&) = delete;
    WebSocketPageShare& operator=(const WebSocketPageShare&) = delete;

    uint64_t bytes() const { return bytes_ + aside_; }
    void set(uint64_t bytes) { set(bytes, small_, aside_); }
    // For the gathering pool: `bytes` of the message gathered, `small` when it is known to end
    // within GatheringPolicy::kSmallMessageBytes, and the bytes read and kept `aside` until the
    // page has room for them. The pool counts both; the page's policy decides on the first.
    void set(uint64_t bytes, bool small, uint64_t aside);
    bool small() const { return small_; }
    void add(uint64_t bytes) { set(bytes_ + bytes); }
    void remove(uint64_t bytes) { set(bytes_ - (bytes < bytes_ ? bytes : bytes_)); }
    // What of the message gathered the page's policy knows of.
    uint64_t gathered() const { return bytes_; }
    // Whether `more` bytes fit in the pool within its bound.
    bool fits(uint64_t more) const;
    WebSocketPage& page() const { return *page_; }
    uint64_t owner() const { return owner_; }

private:
    std::shared_ptr<WebSocketPage> page_;
    WebSocketPage::Pool pool_;
    uint64_t owner_;
    uint64_t bytes_ = 0;
    bool small_ = false;
    uint64_t aside_ = 0;
};

} // namespace tolvan
