#pragma once
// The gift codes of the welfare tab: the game's gift packs of one category at a time. A pack
// not claimed yet shows its description, its expiry date and "领取", which asks the service
// for a code and reloads the category; a claimed pack shows its code and content and
// "复制", which puts the code on the clipboard. Service texts are plain text.

#include "platform/PlistValue.h"
#include "platformsdk/ui/Page.h"
#include "platformsdk/ui/RequestHold.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class SegmentBar;

class NBGiftVC : public Page {
public:
    static constexpr int kRowHeight = 120;
    // What a category without packs says.
    static constexpr const char* kEmptyText = "暂无此类礼包，敬请期待哦~";

    // The category buttons: caption and the category number the service knows ("lx").
    struct Category {
        const char* title;
        int number;
    };
    static const std::vector<Category>& categories();

    NBGiftVC();
    ~NBGiftVC() override;

    // The list of the chosen category.
    void loadData();
    // A tap on a category button; nothing for the chosen one.
    void doBtnClick(int index);
    // The row's button: copy a claimed pack's code, or claim the pack. A press while the row's
    // claim is out, or while its copy's toast stands, does nothing.
    void pressButton(size_t row);

    int category() const;
    const std::vector<PlistValue>& packs() const { return dataSource_; }
    int tableHeight() const { return tableViewH_; }
    // Whether the chosen category's packs are being asked for, or the asking failed.
    LoadStateView::State listState() const;
    // The service has no packs for the chosen category, and the page says so.
    bool isEmptyShown() const;
    SegmentBar& categoryBar();

private:
    struct Widgets;
    void showPacks(std::vector<PlistValue> packs);
    void claim(const PlistValue& pack, const RequestHold& hold);

    std::unique_ptr<Widgets> widgets_;
    std::vector<PlistValue> dataSource_;
    // One per row: a claim holds its row until the reloaded list replaces it.
    std::vector<RequestHold> holds_;
    int tableViewH_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace tolvan
