#pragma once
// One coupon of the voucher chooser: its name, value, least order amount, validity and kind,
// and a take button that works only for a coupon usable on this order.

#include "platformsdk/checkout/NBCouponsModel.h"

#include <functional>
#include <string>

namespace Gtk {
class Button;
class Label;
class Widget;
} // namespace Gtk

namespace tolvan {

class NBCouponsCell {
public:
    using CouponsBlock = std::function<void(const NBCouponsModel&)>;

    NBCouponsCell();
    NBCouponsCell(const NBCouponsCell&) = delete;
    NBCouponsCell& operator=(const NBCouponsCell&) = delete;

    // The row widget (managed: the list owns it).
    Gtk::Widget& widget() { return *root_; }

    void setModel(const NBCouponsModel& model);
    const NBCouponsModel& model() const { return model_; }
    void setCouponsBlock(CouponsBlock block) { couponsBlock_ = std::move(block); }

    // The take button: hands the coupon on when it may be used.
    void btnClick();
    bool isEnabled() const;
    // The texts shown: name, value, least amount, validity, kind.
    std::string nameText() const;
    std::string couponsText() const;
    std::string moneyText() const;
    std::string timeText() const;
    std::string showText() const;

private:
    NBCouponsModel model_;
    CouponsBlock couponsBlock_;
    Gtk::Widget* root_ = nullptr;
    Gtk::Label* nameL_ = nullptr;
    Gtk::Label* couponsL_ = nullptr;
    Gtk::Label* moneyL_ = nullptr;
    Gtk::Label* timeL_ = nullptr;
    Gtk::Label* showL_ = nullptr;
    Gtk::Button* btn_ = nullptr;
};

} // namespace tolvan
