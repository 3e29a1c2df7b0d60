#pragma once
// One socket's part of a pool of its page (WebSocketPage): it counts the socket's bytes in
// the pool and gives them back when it goes. The page knows it by its address, so it stays
// where it was made. Main thread only.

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

    uint64_t bytes() const { return bytes_; }
    void set(uint64_t bytes) { set(bytes, small_); }
    // For the gathering pool: `small` when the message gathered is known to end within
    // WebSocketPage::kSmallMessageBytes.
    void set(uint64_t bytes, bool small);
    bool small() const { return small_; }
    void add(uint64_t bytes) { set(bytes_ + bytes); }
    void remove(uint64_t bytes) { set(bytes_ - (bytes < bytes_ ? bytes : bytes_)); }
    // Whether `more` bytes fit in the pool within its bound.
    bool fits(uint64_t more) const;
    WebSocketPage& page() const { return *page_; }

private:
    std::shared_ptr<WebSocketPage> page_;
    WebSocketPage::Pool pool_;
    uint64_t bytes_ = 0;
    bool small_ = false;
};

} // namespace tolvan
