#pragma once
// The welfare tab of the user centre: a rounded bar of four segments ("福利", "活动", "礼包",
// "开服") over an area that shows one page at a time and slides between them. A page is made
// the first time its segment is shown and then kept as it was left. A tap on a segment slides
// the area; a horizontal swipe on the area moves the choice in the bar.

#include "platformsdk/ui/Page.h"

#include <array>
#include <functional>
#include <memory>

namespace tolvan {

class NBActivityVC;
class NBGiftVC;
class NBServerVC;
class NBWelfareVC;
class SegmentBar;

class NBSuWelfareVC : public Page {
public:
    enum Segment { Welfare = 0, Activities = 1, Gifts = 2, Servers = 3 };
    static constexpr int kSegmentCount = 4;
    // The user centre's customer-service tab, where the rebate button leads.
    static constexpr int kServiceTab = 4;
    static constexpr int kSlideMs = 250;

    NBSuWelfareVC();
    ~NBSuWelfareVC() override;

    // How the rebate button switches the user centre's tab (the tab bar sets it).
    void setSelectTab(std::function<void(int tab)> selectTab) { selectTab_ = std::move(selectTab); }

    // A tap on a segment; nothing for the chosen one.
    void doBtnClick(int index);
    // The end of a swipe: +1 to the next page, -1 to the previous one.
    void swipe(int direction);

    int shownIndex() const;
    bool isPageMade(int index) const;
    SegmentBar& segments();

    // The pages once made (null before).
    NBWelfareVC* welfarePage() const;
    NBActivityVC* activityPage() const;
    NBGiftVC* giftPage() const;
    NBServerVC* serverPage() const;

private:
    struct Widgets;
    // Shows the page of the index, making it first when it is new.
    void showPage(int index);

    std::unique_ptr<Widgets> widgets_;
    std::array<std::unique_ptr<Page>, kSegmentCount> pages_;
    std::function<void(int)> selectTab_;
};

} // namespace tolvan
