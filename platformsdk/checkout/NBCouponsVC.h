#pragma once
// The voucher chooser the checkout puts over itself: it asks the service which discount
// coupons the player holds for this game and amount, lists them, and hands a usable one the
// player takes back to the checkout, then closes. It also links to the box app. Main thread
// only.

#include "platformsdk/checkout/NBCouponsCell.h"

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Box;
class ListBox;
class Widget;
} // namespace Gtk

namespace tolvan {

class NBCouponsVC {
public:
    using CouponsBlock = NBCouponsCell::CouponsBlock;

    static constexpr const char* kPath = "payxiao/getcoupons";
    static constexpr int kLeftMargin = 10;

    NBCouponsVC();
    ~NBCouponsVC();
    NBCouponsVC(const NBCouponsVC&) = delete;
    NBCouponsVC& operator=(const NBCouponsVC&) = delete;

    // The panel (managed: whoever shows it owns it).
    Gtk::Widget& widget() { return *root_; }
    // The panel's size on a page of that size: the page's width less the left and right
    // margins, two thirds of its height. Once the panel stands on a page it follows the page's
    // size by itself, so that a window made smaller never leaves its buttons out of reach.
    void fitTo(int pageWidth, int pageHeight);

    void setMoney(const std::string& money) { money_ = money; }
    void setCouponsBlock(CouponsBlock block) { couponsBlock_ = std::move(block); }
    // What closing the panel does (the checkout takes it off).
    void setCloseHandler(std::function<void()> close) { close_ = std::move(close); }

    // Asks for the coupons; the list fills when they arrive.
    void loadData();
    void doCancel();
    // Opens the box-app address of the last login, then closes.
    void goToGameBox();

    size_t rowCount() const { return cells_.size(); }
    NBCouponsCell& cell(size_t row) { return *cells_.at(row); }
    bool hasReply() const { return replied_; }
    int leftMargin() const { return kLeftMargin; }

private:
    void show(const PlistValue& reply);
    void close();
    // Follows the page the panel now stands on (the overlay that holds its cover), or none.
    void followPage();

    std::string money_;
    CouponsBlock couponsBlock_;
    std::function<void()> close_;
    Gtk::Widget* root_ = nullptr;
    Gtk::ListBox* tableView_ = nullptr;
    std::vector<std::unique_ptr<NBCouponsCell>> cells_;
    bool replied_ = false;
    sigc::connection placed_;
    // The page's size changes; the panel's own never drives it.
    sigc::connection pageSize_;
    // Replies hold the panel weakly.
    std::shared_ptr<NBCouponsVC*> self_;
};

} // namespace tolvan
