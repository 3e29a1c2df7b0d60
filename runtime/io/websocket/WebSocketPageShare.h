#pragma once
// One socket's part of a pool of its page (WebSocketPage): it counts the socket's bytes in
// the pool and gives them back when it goes. Main thread only.

#include "runtime/io/websocket/WebSocketPage.h"

#include <cstdint>
#include <memory>

namespace tolvan {

class WebSocketPageShare {
public:
    WebSocketPageShare(std::shared_ptr<WebSocketPage> page, WebSocketPage::Pool pool);
    ~WebSocketPageShare();
    WebSocketPageShare(const WebSocketPageShare&) = delete;
    WebSocketPageShare& operator=(const WebSocketPageShare&) = delete;

    uint64_t bytes() const { return bytes_ + aside_; }
    void set(uint64_t bytes) { set(bytes, aside_); }
    // For the gathering pool: `bytes` of the message gathered, and the bytes read and kept
    // `aside` until the page has room for them. The pool counts both.
    void set(uint64_t bytes, uint64_t aside);
    void add(uint64_t bytes) { set(bytes_ + bytes); }
    void remove(uint64_t bytes) { set(bytes_ - (bytes < bytes_ ? bytes : bytes_)); }
    // Whether `more` bytes fit in the pool within its bound.
    bool fits(uint64_t more) const;
    WebSocketPage& page() const { return *page_; }
    const std::shared_ptr<WebSocketPage>& sharedPage() const { return page_; }

private:
    std::shared_ptr<WebSocketPage> page_;
    WebSocketPage::Pool pool_;
    uint64_t bytes_ = 0;
    uint64_t aside_ = 0;
};

} // namespace tolvan
