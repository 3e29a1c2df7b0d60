#pragma once
// Named notifications with a property-list payload. Observers always run on the main
// thread: a post from the main thread reaches them at once, a post from another thread at
// the main loop's next iteration.

#include "platform/PlistValue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvan {

struct Notification {
    std::string name;
    PlistValue userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    // Keeps an observer registered for as long as it lives.
    class Observer {
    public:
        Observer() = default;
        Observer(Observer&& other) noexcept : center_(other.center_), id_(other.id_)
        {
            other.center_ = nullptr;
            other.id_ = 0;
        }
        Observer& operator=(Observer&&) noexcept;
        ~Observer();
        void reset();

    private:
        friend class NotificationCenter;
        Observer(NotificationCenter* center, uint64_t id) : center_(center), id_(id) {}
        NotificationCenter* center_ = nullptr;
        uint64_t id_ = 0;
    };

    static NotificationCenter& defaultCenter();

    [[nodiscard]] Observer addObserver(std::string name, Callback callback);
    void post(std::string name, PlistValue userInfo = {});

private:
    struct Entry {
        uint64_t id;
        std::string name;
        std::shared_ptr<Callback> callback;
    };
    void remove(uint64_t id);
    void deliver(const Notification& notification);

    std::mutex mutex_;
    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
};

} // namespace tolvan
