#pragma once
// The message centre: the platform's messages to the player, paged, with a dot on each
// unread one. A tap opens the message's web page and, for an unread message, tells the
// service it was read; once the service agrees the dot goes and the opener hears of it (to
// lower its unread count). Main thread only.

#include "platformsdk/ui/Page.h"

#include "platform/PlistValue.h"

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace tolvan {

class PagedListPage;

class NBUserMsgVC : public Page {
public:
    NBUserMsgVC();
    ~NBUserMsgVC() override;

    // Run each time a message has been marked read.
    void setRefreshBlock(std::function<void()> block) { refreshBlock_ = std::move(block); }
    // The row tap: the message's page, and the mark-read request for an unread message.
    void openMessage(const PlistValue& message);
    void readNewsWithModel(const PlistValue& message);
    PagedListPage& list() { return *list_; }

private:
    bool isRead(const PlistValue& message) const;

    std::unique_ptr<PagedListPage> list_;
    std::function<void()> refreshBlock_;
    // Messages the service agreed were read since the list loaded them.
    std::set<std::string> readIds_;
    sigc::signal<void, std::string> markedRead_;
    std::shared_ptr<NBUserMsgVC*> alive_;
};

} // namespace tolvan
