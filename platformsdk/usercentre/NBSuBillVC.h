#pragma once
// The ledgers of the user centre: the history of platform coins, vouchers or star coins, in
// two tabs (income first, spending second) with their own service paths, paged, each entry a
// row of time, remark and signed amount. The voucher and star-coin ledgers filter by kind
// through a drop-down. The filter sent is always the one the player sees: the shown option's
// position from 1, or 0 (no filter) while no drop-down is shown. A tab switch starts an empty
// list, so no row of one tab is ever drawn with the other tab's sign. Main thread only.

#include "platformsdk/ui/Page.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Box;
class Button;
class Label;
class MenuButton;
} // namespace Gtk

namespace tolvan {

class PagedListPage;

class NBSuBillVC : public Page {
public:
    enum class Ledger { Coin, Voucher, StarCoin };

    explicit NBSuBillVC(Ledger ledger);
    ~NBSuBillVC() override;

    // The tab buttons: 0 income, 1 spending. A tap on the chosen tab does nothing.
    void doTypeBtnClick(int tab);
    // Picks the drop-down's option at `index` (from 0).
    void pickOption(size_t index);

    int selectedTab() const { return tab_; }
    int64_t flag() const { return flag_; }
    const std::string& url() const { return url_; }
    bool isMenuShown() const;
    std::string menuTitle() const;
    const std::vector<std::string>& menuArr() const { return menuArr_; }
    std::string currencyLabel() const;
    PagedListPage& list() { return *list_; }

private:
    void setMenu(bool shown, const std::vector<std::string>& options);
    void loadFirstPage();

    Ledger ledger_;
    int tab_ = 0;
    int64_t flag_ = 0;
    std::string url_;
    std::vector<std::string> menuArr_;
    Gtk::Box* column_ = nullptr;
    Gtk::Button* tabButtons_[2] = {};
    Gtk::MenuButton* menu_ = nullptr;
    Gtk::Box* menuItems_ = nullptr;
    Gtk::Label* showL_ = nullptr;
    std::unique_ptr<PagedListPage> list_;
};

} // namespace tolvan
