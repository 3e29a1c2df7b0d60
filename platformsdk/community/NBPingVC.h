#pragma once
// The comments page, the second page of the guides container: players' comments on the game
// by popularity or by time, a page at a time, each liked in its row; a tap on a row opens its
// replies. The banner opens the comment rules, and the emoji input bar at the bottom posts a
// comment (empty ones are not posted). It asks for nothing until start().

#include "platformsdk/ui/Page.h"

#include <memory>
#include <string>

namespace tolvan {

class NBInputView;
class NBPingRows;
class PagedListPage;

class NBPingVC : public Page {
public:
    static constexpr const char* kRulesPage = "Agreement/yz";
    static constexpr const char* kRulesName = "评论规则";
    static constexpr int kByTime = 0;
    static constexpr int kByPopularity = 1;

    NBPingVC();
    ~NBPingVC() override;

    // The page whose stack this page pushes onto when it is shown inside another page.
    void setOwner(Page* owner) { owner_ = owner; }
    // Loads the first page (once the page is first shown).
    void start();

    // The sort: option 0 "按时间", 1 "按热度"; choosing reloads page 1 in that order.
    void selectSort(int option);
    int flag() const { return flag_; }
    std::string menuTitle() const;
    // The banner's tap.
    void goToRoleVC();
    // A tap on row `index`.
    void openReplies(int index);

    PagedListPage& list() { return *list_; }
    NBInputView& inputView() { return *inputView_; }

private:
    struct Widgets;
    NavController* stack() const;
    void post();

    Page* owner_ = nullptr;
    int flag_ = kByPopularity;
    std::unique_ptr<Widgets> widgets_;
    std::unique_ptr<NBPingRows> rows_;
    std::unique_ptr<PagedListPage> list_;
    std::unique_ptr<NBInputView> inputView_;
};

} // namespace tolvan
