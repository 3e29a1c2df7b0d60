#pragma once
// The user centre's guides tab: a rounded switch of two segments, 攻略 and 评论, over a
// pager holding the guides list and the comments page. Swiping the pager or tapping a
// segment moves both; the comments page asks for nothing until it is first shown. Back
// closes the whole user centre and brings the floating button back unless the player hid
// it.

#include "platformsdk/ui/Page.h"

#include <memory>

namespace tolvan {

class NBPingVC;
class NBStrategyVC;
class NBTab;

class NBSuStrategyVC : public Page {
public:
    static constexpr int kGuides = 0;
    static constexpr int kComments = 1;

    NBSuStrategyVC();
    ~NBSuStrategyVC() override;

    // A segment tap (0 攻略, 1 评论); the chosen segment again does nothing.
    void doBtnClick(int index);
    // The pager coming to rest on a page, as a swipe ends: the page is shown and its segment
    // chosen.
    void scrollToPage(int index);
    int currentPage() const { return page_; }
    int selectedSegment() const;

    NBStrategyVC& guides() { return *guides_; }
    NBPingVC& comments() { return *comments_; }
    NBTab& segments() { return *topView_; }

    void popAction() override;

private:
    struct Widgets;
    void showPage(int index);

    int page_ = kGuides;
    bool commentsStarted_ = false;
    std::unique_ptr<Widgets> widgets_;
    std::unique_ptr<NBTab> topView_;
    std::unique_ptr<NBStrategyVC> guides_;
    std::unique_ptr<NBPingVC> comments_;
};

} // namespace tolvan
