#pragma once
// The server openings of the welfare tab: the game's servers, paged, with their opening day
// and hour and whether each is open yet. When the service says servers open dynamically, an
// explanation stands above the list.

#include "platform/PlistValue.h"
#include "platformsdk/ui/Page.h"

#include <memory>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class PagedListPage;

class NBServerVC : public Page {
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kHeadHeight = 80;

    NBServerVC();
    ~NBServerVC() override;

    PagedListPage& list();
    bool isHeadShown() const;
    // The row of one server (managed).
    static Gtk::Widget* buildCell(const PlistValue& server);

private:
    struct Widgets;
    std::unique_ptr<Widgets> widgets_;
    std::unique_ptr<PagedListPage> list_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace tolvan
