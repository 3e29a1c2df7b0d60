#pragma once
// A set of notification observations that ends with its owner. Each observation is held
// in place and filled by assignment, so none is ever moved once it is registered.

#include "platform/NotificationCenter.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class ChannelObservers {
public:
    void add(const std::string& name, NotificationCenter::Callback callback)
    {
        observers_.push_back(std::make_unique<NotificationCenter::Observer>());
        *observers_.back() = NotificationCenter::defaultCenter().addObserver(name, std::move(callback));
    }
    void clear() { observers_.clear(); }
    size_t size() const { return observers_.size(); }

private:
    std::vector<std::unique_ptr<NotificationCenter::Observer>> observers_;
};

} // namespace tolvan
