#pragma once
// Game reservations: the games of the platform that can be reserved ("游戏预约") and the
// player's own reservations ("我的预约"), paged. A row shows the game's icon, name, a line of
// welfare, size and players, up to three welfare tags and the box app's discount; a tap on
// any row hands over to the box app, where reserving happens. The first page's bar button
// opens the second. Main thread only.

#include "platformsdk/ui/Page.h"

#include "platform/PlistValue.h"

#include <memory>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class PagedListPage;

class NBSuOrderVC : public Page {
public:
    enum class Kind { Reservable, Mine };

    explicit NBSuOrderVC(Kind kind = Kind::Reservable);
    ~NBSuOrderVC() override;

    // The bar button "我的预约" of the first page.
    void goToMyOrderVc();
    PagedListPage& list() { return *list_; }
    Kind kind() const { return kind_; }

    // One game's row (the cell of both pages).
    static Gtk::Widget* buildRow(const PlistValue& game);

private:
    Kind kind_;
    std::unique_ptr<PagedListPage> list_;
};

} // namespace tolvan
