#pragma once
// The replies page: one comment in full at the top (liked there as in its row, on the same
// record), then its replies a page at a time, and the emoji input bar that posts a reply to
// it (empty ones are not posted). The comments page pushes it with the tapped row's record.

#include "platformsdk/community/NBPingModel.h"
#include "platformsdk/ui/Page.h"

#include <memory>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NBInputView;
class NBPingCell;
class NBPingRows;
class PagedListPage;

class NBPingTwoVC : public Page {
public:
    // `headModel` is the comments page's own record of the comment, not a copy. The first
    // page of replies is asked for at once.
    explicit NBPingTwoVC(std::shared_ptr<NBPingModel> headModel);
    ~NBPingTwoVC() override;

    const std::shared_ptr<NBPingModel>& headModel() const { return headModel_; }
    NBPingCell& headView() { return *headCell_; }
    int headHeight() const;
    PagedListPage& list() { return *list_; }
    NBInputView& inputView() { return *inputView_; }

private:
    struct Widgets;
    void post();

    std::shared_ptr<NBPingModel> headModel_;
    std::unique_ptr<Widgets> widgets_;
    NBPingCell* headCell_ = nullptr;
    std::unique_ptr<NBPingRows> rows_;
    std::unique_ptr<PagedListPage> list_;
    std::unique_ptr<NBInputView> inputView_;
};

} // namespace tolvan
