#include "runtime/graphics/displaylist/FrameCallbackList.h"

#include <algorithm>

namespace tolvan {

uint64_t FrameCallbackList::add(Callback callback)
{
    const uint64_t token = nextToken_++;
    entries_.push_back({token, std::move(callback)});
    return token;
}

void FrameCallbackList::remove(uint64_t token)
{
    std::erase_if(entries_, [&](const Entry& entry) { return entry.token == token; });
}

bool FrameCallbackList::contains(uint64_t token) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.token == token; });
}

void FrameCallbackList::run(float elapsedMs)
{
    std::vector<uint64_t> snapshot;
    snapshot.reserve(entries_.size());
    for (const Entry& entry : entries_)
        snapshot.push_back(entry.token);
    for (uint64_t token : snapshot) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.token == token; });
        if (it == entries_.end())
            continue;
        // A copy: the callback may remove its own entry while it runs.
        Callback callback = it->callback;
        callback(elapsedMs);
    }
}

} // namespace tolvan
