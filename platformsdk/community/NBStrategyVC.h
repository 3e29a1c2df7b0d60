#pragma once
// The guides list, the first page of the guides container: the game's guide articles a page
// at a time, each a card with its picture, title and publishing date; a tap opens the
// article in the user-centre web page. A game without guides shows the empty view.

#include "platformsdk/ui/Page.h"
#include "platformsdk/ui/PagedList.h"

#include <memory>

namespace tolvan {

class PagedListPage;

class NBStrategyVC : public Page {
public:
    static constexpr const char* kPath = "Sdkdetail/gonglue";
    static constexpr const char* kEmptyText = "此游戏暂无攻略，敬请期待哦~";

    NBStrategyVC();
    ~NBStrategyVC() override;

    // The page whose stack articles are pushed onto when this page is shown inside another.
    void setOwner(Page* owner) { owner_ = owner; }
    // Loads the first page.
    void start();
    PagedListPage& list() { return *list_; }

    // The request of a page. The reply has no status: whatever dictionary comes back is a
    // page of articles ("lists", "now_page", "total_page"), an empty one without "lists".
    static PagedList::Loader loader();

private:
    NavController* stack() const;

    Page* owner_ = nullptr;
    std::unique_ptr<PagedListPage> list_;
};

} // namespace tolvan
