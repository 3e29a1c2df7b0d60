/*
 * Keeps a list of named observers and delivers notifications to them on the main thread. An
 * Observer removes its entry when it is reset, overwritten or destroyed; a post either delivers
 * directly or is queued through MainThread. The mutex guarding the list is released before a
 * callback runs, so a callback can add, remove or post without deadlock.
 */
#include "platform/NotificationCenter.h"

#include "platform/MainThread.h"

namespace tolvan {

NotificationCenter::Observer& NotificationCenter::Observer::operator=(Observer&& other) noexcept
{
    if (this != &other) {
        // The registration held so far is removed before the other is taken over; clearing the
        // source then leaves one owner for the entry.
        reset();
        center_ = other.center_;
        id_ = other.id_;
        other.center_ = nullptr;
        other.id_ = 0;
    }
    return *this;
}

NotificationCenter::Observer::~Observer() { reset(); }

void NotificationCenter::Observer::reset()
{
    if (center_)
        center_->remove(id_);
    center_ = nullptr;
    id_ = 0;
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers that other statics hold unregister as the process exits.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Observer NotificationCenter::addObserver(std::string name, Callback callback)
{
    std::lock_guard lock(mutex_);
    // Ids count up and are not reused, so an old id in a delivery's snapshot cannot match a later
    // observer.
    uint64_t id = nextId_++;
    // The callback is shared so that a snapshot keeps it alive even if its entry is erased while
    // it runs.
    entries_.push_back({id, std::move(name), std::make_shared<Callback>(std::move(callback))});
    return Observer(this, id);
}

void NotificationCenter::remove(uint64_t id)
{
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void NotificationCenter::post(std::string name, PlistValue userInfo)
{
    Notification notification{std::move(name), std::move(userInfo)};
    if (MainThread::isCurrent()) {
        deliver(notification);
        return;
    }
    MainThread::post([this, notification = std::move(notification)] { deliver(notification); });
}

void NotificationCenter::deliver(const Notification& notification)
{
    // Observers may add or remove observers while they run: deliver to a snapshot, and skip
    // those removed meanwhile.
    std::vector<std::pair<uint64_t, std::shared_ptr<Callback>>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_)
            if (entry.name == notification.name)
                targets.emplace_back(entry.id, entry.callback);
    }
    for (const auto& [id, callback] : targets) {
        bool stillRegistered = false;
        {
            std::lock_guard lock(mutex_);
            for (const auto& entry : entries_)
                stillRegistered |= entry.id == id;
        }
        if (stillRegistered)
            (*callback)(notification);
    }
}

} // namespace tolvan
